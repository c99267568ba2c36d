#pragma once

// Light components and the two light actors. The renderer reads them; nothing else.

#include "Core/Color.h"
#include "World/Actor.h"
#include "World/SceneComponent.h"

class ULightComponent : public USceneComponent
{
    QUARN_CLASS(ULightComponent, USceneComponent)
public:
    static void RegisterReflection(TClassBuilder<ULightComponent>& Builder);

    float Intensity = 5000.0f;
    // Stored as 8-bit sRGB, as lights are edited.
    FColor LightColor = FColor(255, 255, 255, 255);
    bool bAffectsWorld = true;
    bool CastShadows = true;
    // 0: no distance limit.
    float MaxDrawDistance = 0.0f;
    float MaxDistanceFadeRange = 0.0f;

    void SetIntensity(float NewIntensity) { Intensity = NewIntensity; }
    // bSRGB: the colour is encoded to sRGB bytes (as an editor colour would be);
    // otherwise its channels are quantised as they are.
    void SetLightColor(const FLinearColor& NewLightColor, bool bSRGB = true);
    // The stored colour decoded from sRGB.
    FLinearColor GetLightColor() const;
    void SetCastShadows(bool bNewValue) { CastShadows = bNewValue; }
    void SetAffectsWorld(bool bNewValue) { bAffectsWorld = bNewValue; }
};

class UPointLightComponent : public ULightComponent
{
    QUARN_CLASS(UPointLightComponent, ULightComponent)
public:
    static void RegisterReflection(TClassBuilder<UPointLightComponent>& Builder);

    float AttenuationRadius = 1000.0f;
    float SourceRadius = 0.0f;

    void SetAttenuationRadius(float NewRadius) { AttenuationRadius = NewRadius; }
    FBox CalcLocalBounds() const override;
};

class UDirectionalLightComponent : public ULightComponent
{
    QUARN_CLASS(UDirectionalLightComponent, ULightComponent)
public:
    UDirectionalLightComponent();
};

class APointLight : public AActor
{
    QUARN_CLASS(APointLight, AActor)
public:
    static void RegisterReflection(TClassBuilder<APointLight>& Builder);
    APointLight();

    UPointLightComponent* PointLightComponent = nullptr;
};

class ADirectionalLight : public AActor
{
    QUARN_CLASS(ADirectionalLight, AActor)
public:
    static void RegisterReflection(TClassBuilder<ADirectionalLight>& Builder);
    ADirectionalLight();

    UDirectionalLightComponent* DirectionalLightComponent = nullptr;
};
