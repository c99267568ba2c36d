/*
 * Flattens a world into plain render data, once per call to Gather. Gather walks the actors, casts
 * each component to a kind it knows and appends a copy of its values to the scene. Geometry takes
 * a detour through two caches keyed by weak pointer, Meshes and InstanceLists, so that unchanged
 * data is handed out as the same shared object frame after frame. Both caches are pruned at the
 * end of a pass. The free functions at the end find the local player's view, which a caller can
 * pass to Gather.
 */
#include "Game/WorldScene.h"

#include "Game/Camera.h"
#include "Game/GameFramework.h"
#include "World/LightComponent.h"
#include "World/PrimitiveComponent.h"
#include "World/SceneLighting.h"
#include "World/World.h"

#include <cmath>

namespace
{
// Order counts: the same boxes in another order are a difference, and make GetMesh rebuild.
bool SameBoxes(const std::vector<FMeshBox>& A, const std::vector<FMeshBox>& B)
{
    if (A.size() != B.size())
    {
        return false;
    }
    for (std::size_t I = 0; I < A.size(); ++I)
    {
        if (!(A[I].Box == B[I].Box) || A[I].MaterialIndex != B[I].MaterialIndex)
        {
            return false;
        }
    }
    return true;
}

// The finite test is needed beside the comparison: infinity would pass "> 0", while NaN fails
// both.
bool IsLit(const ULightComponent& Light)
{
    return Light.ShouldRender() && Light.bAffectsWorld && std::isfinite(Light.Intensity) && Light.Intensity > 0.0f;
}

// An actor without a level counts as visible; only a level with its flag off hides its actors.
bool IsInVisibleLevel(const AActor& Actor)
{
    const ULevel* Level = Actor.GetLevel();
    return !Level || Level->bIsVisible;
}

// Material slots a draw needs: the component's, and any further slot a box names.
int32 CountSlots(const UStaticMeshComponent& Component, const UStaticMesh& Mesh)
{
    int32 Count = Component.GetNumMaterials();
    for (const FMeshBox& Box : Mesh.GetBoxes())
    {
        // Indices start at 0, so a box naming slot 2 needs 3 slots even when the component reports
        // 1.
        Count = std::max(Count, Box.MaterialIndex + 1);
    }
    return Count;
}
} // namespace

FRenderMaterial FWorldSceneGatherer::ResolveMaterial(const UMaterialInterface* Material)
{
    FRenderMaterial Out;
    if (!Material || Material->IsPendingKill())
    {
        return Out;
    }
    FLinearColor Value;
    // "Color" is asked for only when "BaseColor" is not there. The base material is the last
    // resort, and if it is no UMaterial the default colour stays.
    if (Material->GetVectorParameterValue(FName("BaseColor"), Value) ||
        Material->GetVectorParameterValue(FName("Color"), Value))
    {
        Out.BaseColor = Value;
    }
    else if (const UMaterial* Base = Cast<UMaterial>(Material->GetBaseMaterial()))
    {
        Out.BaseColor = Base->BaseColor;
    }
    // Independent of the base colour: without this parameter the default emissive colour stays.
    if (Material->GetVectorParameterValue(FName("EmissiveColor"), Value))
    {
        Out.EmissiveColor = Value;
    }
    return Out;
}

std::shared_ptr<const FRenderMesh> FWorldSceneGatherer::GetMesh(const UObject* Asset,
                                                                 const std::vector<FMeshBox>& Boxes)
{
    // The lookup adds an empty entry for an asset seen for the first time; its null Mesh then
    // forces the first build.
    FMeshEntry& Entry = Meshes[FWeakObjectPtr(Asset)];
    if (!Entry.Mesh || !SameBoxes(Entry.Boxes, Boxes))
    {
        auto Built = std::make_shared<FRenderMesh>();
        for (const FMeshBox& Box : Boxes)
        {
            Built->AddBox(Box.Box.GetCenter(), Box.Box.GetExtent(), Box.MaterialIndex);
        }
        // A new object, not an edit: the renderer sees a new mesh and uploads it.
        Entry.Mesh = std::move(Built);
        // The copy is what the next call compares with. Without it every call would build, and
        // upload, a new mesh.
        Entry.Boxes = Boxes;
    }
    return Entry.Mesh;
}

// Unlike a mesh, the list is edited in place: the caller gets the same object each time, so a
// scene still holding it sees the change too.
std::shared_ptr<const FRenderInstanceBuffer> FWorldSceneGatherer::GetInstances(
    const UPrimitiveComponent* Component, const std::vector<FTransform>& Transforms)
{
    std::shared_ptr<FRenderInstanceBuffer>& List = InstanceLists[FWeakObjectPtr(Component)];
    if (!List)
    {
        List = std::make_shared<FRenderInstanceBuffer>();
    }
    const std::vector<FRenderInstance>& Have = List->GetInstances();
    // The build appends in batches: keep what matches and add the rest.
    std::size_t Same = 0;
    // Counts the leading instances that already match, stopping at the first difference or at the
    // shorter end.
    while (Same < Have.size() && Same < Transforms.size() && Have[Same].Transform == Transforms[Same])
    {
        ++Same;
    }
    if (Same == Have.size() && Same == Transforms.size())
    {
        return List;
    }
    // Entries held beyond the match mean a change or a removal, and the list starts over. Holding
    // 5 with 7 wanted and the first 5 equal, Same is 5 and only 2 are added; if the fourth
    // differs, Same is 3, so the list is cleared and all 7 are added.
    if (Same < Have.size())
    {
        List->Clear();
        Same = 0;
    }
    List->Reserve(static_cast<int32>(Transforms.size()));
    for (std::size_t I = Same; I < Transforms.size(); ++I)
    {
        List->Add(Transforms[I]);
    }
    return List;
}

// Taking the iterator from erase keeps the walk valid while entries go. A scene that still shares
// a dropped mesh or list keeps it alive. Entries of living objects stay, even when they were not
// drawn this time.
void FWorldSceneGatherer::Prune()
{
    for (auto It = Meshes.begin(); It != Meshes.end();)
    {
        It = It->first.IsValid() ? std::next(It) : Meshes.erase(It);
    }
    for (auto It = InstanceLists.begin(); It != InstanceLists.end();)
    {
        It = It->first.IsValid() ? std::next(It) : InstanceLists.erase(It);
    }
}

void FWorldSceneGatherer::Gather(const UWorld* World, const FRenderView& View, FRenderScene& OutScene)
{
    // A fresh scene also resets the fog flag, which the fog branch below reads to tell whether a
    // fog was already taken.
    OutScene = FRenderScene();
    OutScene.View = View;
    // Cleared before the null world returns, so the list matches the empty scene in that case too.
    DrawnComponents.clear();
    if (!World)
    {
        Prune();
        return;
    }
    FLinearColor SkyColor(0, 0, 0, 1);
    bool bHasSky = false;
    for (const AActor* Actor : World->GetActorList())
    {
        if (!Actor || Actor->IsPendingKillPending() || !IsInVisibleLevel(*Actor))
        {
            continue;
        }
        if (const APostProcessVolume* Volume = Cast<APostProcessVolume>(Actor))
        {
            // A bias that is NaN or infinite is passed over, leaving the value of an earlier
            // volume in place.
            if (Volume->bEnabled && Volume->Settings.bOverride_AutoExposureBias &&
                std::isfinite(Volume->Settings.AutoExposureBias))
            {
                OutScene.ExposureBias = Volume->Settings.AutoExposureBias;
            }
        }
        for (const UActorComponent* Component : Actor->GetComponents())
        {
            if (!Component || Component->IsBeingDestroyed())
            {
                continue;
            }
            if (const UStaticMeshComponent* MeshComponent = Cast<UStaticMeshComponent>(Component))
            {
                const UStaticMesh* Mesh = MeshComponent->GetStaticMesh();
                if (!MeshComponent->ShouldRender() || !Mesh || Mesh->IsPendingKill() || Mesh->GetBoxes().empty())
                {
                    continue;
                }
                FRenderMeshDraw Draw;
                // Instanced components come through the static mesh branch and differ only in
                // carrying an instance list. One with no instances leaves before the draw is
                // added.
                if (const UInstancedStaticMeshComponent* Instanced = Cast<UInstancedStaticMeshComponent>(Component))
                {
                    if (Instanced->GetInstanceCount() == 0)
                    {
                        continue;
                    }
                    Draw.Instances = GetInstances(Instanced, Instanced->GetInstanceTransforms());
                }
                Draw.Mesh = GetMesh(Mesh, Mesh->GetBoxes());
                Draw.Transform = MeshComponent->GetComponentTransform();
                const int32 Slots = CountSlots(*MeshComponent, *Mesh);
                Draw.Materials.reserve(static_cast<std::size_t>(Slots));
                // One material per slot, in slot order, so that a box's MaterialIndex finds its
                // entry in Draw.Materials.
                for (int32 Slot = 0; Slot < Slots; ++Slot)
                {
                    Draw.Materials.push_back(ResolveMaterial(MeshComponent->GetMaterial(Slot)));
                }
                // The two lists must grow together: GetDrawnComponents promises the same order as
                // the scene's draws.
                OutScene.Meshes.push_back(std::move(Draw));
                DrawnComponents.push_back(MeshComponent);
            }
            else if (const USkeletalMeshComponent* Skinned = Cast<USkeletalMeshComponent>(Component))
            {
                const USkeletalMesh* Mesh = Skinned->GetSkeletalMesh();
                if (!Skinned->ShouldRender() || !Mesh || Mesh->IsPendingKill() || !Mesh->Bounds.bIsValid)
                {
                    continue;
                }
                FRenderMeshDraw Draw;
                // A list of one box sends the bounds through the same cache as real geometry. The
                // asset is the key, so components that share it share the box, and changed bounds
                // rebuild it.
                Draw.Mesh = GetMesh(Mesh, {FMeshBox{Mesh->Bounds, 0}});
                Draw.Transform = Skinned->GetComponentTransform();
                Draw.Materials.push_back(ResolveMaterial(Skinned->GetMaterial(0)));
                OutScene.Meshes.push_back(std::move(Draw));
                DrawnComponents.push_back(Skinned);
            }
            else if (const ULineBatchComponent* Lines = Cast<ULineBatchComponent>(Component))
            {
                if (!Lines->ShouldRender())
                {
                    continue;
                }
                for (const FBatchedLine& Line : Lines->GetLines())
                {
                    FRenderLine Out;
                    Out.Start = Line.Start;
                    Out.End = Line.End;
                    Out.Color = Line.Color;
                    Out.Thickness = Line.Thickness;
                    Out.bForeground = Line.DepthPriority == SDPG_Foreground;
                    OutScene.Lines.push_back(Out);
                }
            }
            else if (const UPointLightComponent* Point = Cast<UPointLightComponent>(Component))
            {
                if (!IsLit(*Point))
                {
                    continue;
                }
                FRenderPointLight Out;
                Out.Location = Point->GetComponentLocation();
                Out.Color = Point->GetLightColor();
                Out.Intensity = Point->Intensity;
                Out.AttenuationRadius = Point->AttenuationRadius;
                Out.MaxDrawDistance = Point->MaxDrawDistance;
                Out.MaxDrawDistanceFadeRange = Point->MaxDistanceFadeRange;
                OutScene.PointLights.push_back(Out);
            }
            else if (const UDirectionalLightComponent* Sun = Cast<UDirectionalLightComponent>(Component))
            {
                if (!IsLit(*Sun))
                {
                    continue;
                }
                FRenderDirectionalLight Out;
                Out.Direction = Sun->GetForwardVector();
                Out.Color = Sun->GetLightColor();
                Out.Intensity = Sun->Intensity;
                OutScene.DirectionalLights.push_back(Out);
            }
            else if (const USkyLightComponent* Sky = Cast<USkyLightComponent>(Component))
            {
                if (!IsLit(*Sky))
                {
                    continue;
                }
                // Each light is weighted by its intensity before it is added: a red of 0.5 at
                // intensity 2 and a red of 0.25 at intensity 1 give 1.25.
                SkyColor = SkyColor + Sky->GetLightColor() * Sky->Intensity;
                bHasSky = true;
            }
            else if (const UExponentialHeightFogComponent* Fog = Cast<UExponentialHeightFogComponent>(Component))
            {
                // The first fog accepted sets bEnabled, which shuts out later ones. A fog with a
                // zero, negative or non-finite density does not take the place.
                if (OutScene.Fog.bEnabled || !Fog->ShouldRender() || !std::isfinite(Fog->FogDensity) ||
                    Fog->FogDensity <= 0.0f)
                {
                    continue;
                }
                OutScene.Fog.bEnabled = true;
                OutScene.Fog.InscatteringColor = Fog->FogInscatteringColor;
                OutScene.Fog.Density = Fog->FogDensity;
            }
        }
    }
    if (bHasSky)
    {
        // The intensities are already in the sum, so the combined light gets intensity 1, and
        // alpha is put back to 1 whatever the adding made of it.
        SkyColor.A = 1.0f;
        OutScene.SkyLight.Color = SkyColor;
        OutScene.SkyLight.Intensity = 1.0f;
    }
    Prune();
}

// Takes the first match in the world's controller order, passing over null entries, controllers
// being destroyed and those of remote players.
APlayerController* FindLocalPlayerController(const UWorld* World)
{
    if (!World)
    {
        return nullptr;
    }
    for (APlayerController* Controller : World->GetPlayerControllerIterator())
    {
        if (Controller && !Controller->IsPendingKillPending() && Controller->IsLocalController())
        {
            return Controller;
        }
    }
    return nullptr;
}

bool GetPlayerRenderView(const UWorld* World, FRenderView& OutView)
{
    // Reset before the search, so a false return leaves the default view and not that of an
    // earlier frame.
    OutView = FRenderView();
    const APlayerController* Controller = FindLocalPlayerController(World);
    if (!Controller)
    {
        return false;
    }
    FMinimalViewInfo Info;
    Controller->CalcCameraView(Info);
    OutView.Location = Info.Location;
    OutView.Rotation = Info.Rotation;
    OutView.FOVDegrees = Info.FOV;
    return true;
}
