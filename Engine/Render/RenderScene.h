#pragma once

#include "Core/Color.h"
#include "Core/CoreTypes.h"
#include "Core/Transform.h"
#include "Core/Vector.h"
#include "Render/RenderResources.h"
#include "Render/SceneView.h"

#include <memory>
#include <vector>

// What the world hands the renderer each frame: the camera, the meshes to draw, the
// lights, fog and exposure, and debug lines. Everything is in the engine frame; colours
// are linear (content that gives sRGB colours converts them with
// FLinearColor::FromSRGBColor first). The scene only points at its meshes, instance
// lists and textures, so building it every frame is cheap.

// The surface of one material slot: lit base colour and unlit emitted colour.
struct FRenderMaterial
{
    FLinearColor BaseColor = FLinearColor(0.5f, 0.5f, 0.5f, 1.0f);
    FLinearColor EmissiveColor = FLinearColor::Black;
};

// One mesh draw: a single mesh at Transform, or, with Instances set, one copy of the
// mesh per instance at instance transform * Transform (an instanced component with its
// component transform). Materials are indexed by the mesh sections' slots; a slot with
// no entry draws with a default grey material.
struct FRenderMeshDraw
{
    std::shared_ptr<const FRenderMesh> Mesh;
    std::shared_ptr<const FRenderInstanceBuffer> Instances;
    FTransform Transform;
    std::vector<FRenderMaterial> Materials;
    bool bHidden = false;
};

// A point light with the inverse-square falloff windowed to zero at AttenuationRadius.
// Intensity is in the content's units (a wall lamp is 5000): the light reaching a
// surface at distance d centimetres is Color * Intensity * 16 / d^2, times the window.
// With MaxDrawDistance above 0 the light fades out as the camera moves away, over
// MaxDrawDistanceFadeRange before that distance.
struct FRenderPointLight
{
    FVector Location = FVector::ZeroVector;
    FLinearColor Color = FLinearColor::White;
    float Intensity = 5000.0f;
    float AttenuationRadius = 1000.0f;
    float MaxDrawDistance = 0.0f;
    float MaxDrawDistanceFadeRange = 0.0f;
    bool bHidden = false;
};

// A light from infinitely far away shining along Direction (a light actor's forward
// vector). Intensity 1 lights a surface facing it with Color.
struct FRenderDirectionalLight
{
    FVector Direction = FVector(0.0f, 0.0f, -1.0f);
    FLinearColor Color = FLinearColor::White;
    float Intensity = 1.0f;
    bool bHidden = false;
};

// Light from every direction alike: Color * Intensity added to every lit surface.
struct FRenderSkyLight
{
    FLinearColor Color = FLinearColor::White;
    float Intensity = 0.0f;
};

// Fog that blends toward InscatteringColor with distance from the camera: the share of
// fog at distance d metres is 1 - exp(-Density * d). The background behind all
// geometry shows the fog colour.
struct FRenderFog
{
    bool bEnabled = false;
    FLinearColor InscatteringColor = FLinearColor(0.02f, 0.025f, 0.035f, 1.0f);
    float Density = 0.02f;
};

// A world-space line, Thickness centimetres wide (at least one pixel), unlit. A
// foreground line is drawn over everything else of the scene; otherwise it is hidden
// behind nearer geometry.
struct FRenderLine
{
    FVector Start = FVector::ZeroVector;
    FVector End = FVector::ZeroVector;
    FLinearColor Color = FLinearColor::White;
    float Thickness = 0.0f;
    bool bForeground = true;
};

struct FRenderScene
{
    FRenderView View;
    std::vector<FRenderMeshDraw> Meshes;
    std::vector<FRenderPointLight> PointLights;
    std::vector<FRenderDirectionalLight> DirectionalLights;
    FRenderSkyLight SkyLight;
    FRenderFog Fog;
    std::vector<FRenderLine> Lines;
    // Colour behind all geometry when there is no fog.
    FLinearColor BackgroundColor = FLinearColor::Black;
    // In stops: the lit image is scaled by 2^ExposureBias before tone mapping.
    float ExposureBias = 0.0f;
};

// A point light as the frame uses it: its intensity after the distance fade.
struct FVisiblePointLight
{
    int32 SceneIndex = 0;
    FVector Location;
    FLinearColor Color;
    float Intensity = 0.0f;
    float Radius = 0.0f;
};

// The most point lights one frame lights with.
inline constexpr int32 MaxFramePointLights = 64;

// The point lights of the scene that can light what the camera sees: not hidden, with a
// positive finite intensity and radius, still present after the distance fade, and
// with a sphere that reaches the view. When more than MaxLights remain, those whose
// sphere comes closest to the camera are kept (ties by scene order). The result is in
// scene order.
std::vector<FVisiblePointLight> GatherVisiblePointLights(const FRenderScene& Scene, const FSceneViewMatrices& View,
                                                         int32 MaxLights = MaxFramePointLights);

// The distance fade of a light for a camera at Distance: 1 without a draw distance,
// falling linearly to 0 over FadeRange before MaxDrawDistance (a step at it when the
// range is 0 or less).
float GetLightDistanceFade(float MaxDrawDistance, float FadeRange, float Distance);
