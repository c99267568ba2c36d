#pragma once

// Builds the renderer's scene from a world each frame: what the renderer draws is what
// the world holds now, seen from the local player's camera.
//
// - Meshes: registered static mesh and instanced static mesh components that render
//   (USceneComponent::ShouldRender: visible, and in a game world neither hidden in game
//   nor on a hidden actor) on actors of visible levels, in actor order then component
//   order. A mesh asset becomes one FRenderMesh (its boxes), shared by every component
//   that uses it; an instanced component keeps one instance list that follows its
//   instances (appends are appended, anything else rebuilds it). Components without a
//   mesh, boxes or instances are left out. Skinned meshes have no geometry until
//   animation exists: a skeletal mesh component draws its asset's bounds as one box
//   with its slot 0 material, so characters show in pictures.
// - Materials, per slot: a "BaseColor" or "Color" vector parameter, else the base
//   material's colour; an "EmissiveColor" parameter glows unlit.
// - Lights: rendering point and directional lights that affect the world with a
//   positive intensity (colours are stored as sRGB and decoded); sky lights add up;
//   the first rendering height fog; the exposure bias of enabled post-process volumes
//   that override it (later volumes win).
// - Debug lines: the lines of rendering line batch components (the world's debug-line
//   store: the dungeon's and the room actors' debug drawing), foreground ones on top.
//
// Game thread only. The caches hold the render copies by weak pointer and drop those
// whose objects have gone at the end of each Gather.

#include "Core/CoreTypes.h"
#include "Object/WeakObjectPtr.h"
#include "Render/RenderScene.h"
#include "World/StaticMesh.h"

#include <memory>
#include <unordered_map>
#include <vector>

class APlayerController;
class UMaterialInterface;
class UPrimitiveComponent;
class UWorld;

class FWorldSceneGatherer
{
public:
    // Fills Scene (emptied first) from World, seen from View. A null world gives an
    // empty scene with that view.
    void Gather(const UWorld* World, const FRenderView& View, FRenderScene& OutScene);

    // The component behind each mesh draw of the last scene, in the same order.
    const std::vector<const UPrimitiveComponent*>& GetDrawnComponents() const { return DrawnComponents; }

    int32 GetNumCachedMeshes() const { return static_cast<int32>(Meshes.size()); }
    int32 GetNumCachedInstanceLists() const { return static_cast<int32>(InstanceLists.size()); }

    // The surface a material slot draws with (default grey for none).
    static FRenderMaterial ResolveMaterial(const UMaterialInterface* Material);

private:
    struct FMeshEntry
    {
        std::shared_ptr<FRenderMesh> Mesh;
        std::vector<FMeshBox> Boxes;
    };

    // The render mesh of an asset made of these boxes, rebuilt when they change.
    std::shared_ptr<const FRenderMesh> GetMesh(const UObject* Asset, const std::vector<FMeshBox>& Boxes);
    std::shared_ptr<const FRenderInstanceBuffer> GetInstances(const UPrimitiveComponent* Component,
                                                              const std::vector<FTransform>& Transforms);
    void Prune();

    std::unordered_map<FWeakObjectPtr, FMeshEntry> Meshes;
    std::unordered_map<FWeakObjectPtr, std::shared_ptr<FRenderInstanceBuffer>> InstanceLists;
    std::vector<const UPrimitiveComponent*> DrawnComponents;
};

// The first local player controller of the world; null without one.
APlayerController* FindLocalPlayerController(const UWorld* World);

// The camera of the world's first local player controller (its view target's active
// camera, see APlayerController::CalcCameraView); false, and the default view at the
// origin, without one.
bool GetPlayerRenderView(const UWorld* World, FRenderView& OutView);
