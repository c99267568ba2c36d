#pragma once

// The scene-wide look of a world: height fog, the sky light and post-process volumes.
// The renderer bridge reads them each frame; nothing else does. Only what the game
// changes is kept: the fog's density and colour, the sky light's intensity and colour
// (ULightComponent), and the exposure bias of a volume's settings.

#include "Core/Color.h"
#include "Object/CoreStructs.h"
#include "World/Actor.h"
#include "World/LightComponent.h"
#include "World/NavigationSystem.h"
#include "World/SceneComponent.h"

// Fog that thickens with distance from the camera (no height falloff here). Density is
// per metre: the share of fog at d metres is 1 - exp(-FogDensity * d).
class UExponentialHeightFogComponent : public USceneComponent
{
    QUARN_CLASS(UExponentialHeightFogComponent, USceneComponent)
public:
    static void RegisterReflection(TClassBuilder<UExponentialHeightFogComponent>& Builder);

    float FogDensity = 0.02f;
    // Linear colour.
    FLinearColor FogInscatteringColor = FLinearColor(0.447f, 0.638f, 1.0f, 1.0f);

    void SetFogDensity(float Value) { FogDensity = Value; }
    void SetFogInscatteringColor(const FLinearColor& Value) { FogInscatteringColor = Value; }
};

class AExponentialHeightFog : public AActor
{
    QUARN_CLASS(AExponentialHeightFog, AActor)
public:
    static void RegisterReflection(TClassBuilder<AExponentialHeightFog>& Builder);
    AExponentialHeightFog();

    UExponentialHeightFogComponent* Component = nullptr;
    UExponentialHeightFogComponent* GetComponent() const { return Component; }
};

// Light from every direction alike: LightColor x Intensity on every lit surface.
class USkyLightComponent : public ULightComponent
{
    QUARN_CLASS(USkyLightComponent, ULightComponent)
public:
    USkyLightComponent();
};

class ASkyLight : public AActor
{
    QUARN_CLASS(ASkyLight, AActor)
public:
    static void RegisterReflection(TClassBuilder<ASkyLight>& Builder);
    ASkyLight();

    USkyLightComponent* LightComponent = nullptr;
    USkyLightComponent* GetLightComponent() const { return LightComponent; }
};

struct FPostProcessSettings
{
    bool bOverride_AutoExposureBias = false;
    // In stops.
    float AutoExposureBias = 0.0f;
};
QUARN_DECLARE_STRUCT(FPostProcessSettings);

// Settings over the whole world (every volume counts as unbound): enabled volumes are
// applied in world order, so a later one's overrides win.
class APostProcessVolume : public AVolume
{
    QUARN_CLASS(APostProcessVolume, AVolume)
public:
    static void RegisterReflection(TClassBuilder<APostProcessVolume>& Builder);

    FPostProcessSettings Settings;
    bool bEnabled = true;
    bool bUnbound = true;
};
