/*
 * Registers the scene-look classes with the object system and names the fields that reflection can
 * reach. The fog and sky light actors each create one component in their constructor and make it
 * their root, so their values live on that component. A post-process volume has no such component
 * here and carries its settings directly.
 */
#include "World/SceneLighting.h"

QUARN_IMPLEMENT_CLASS(UExponentialHeightFogComponent, "EngineWorld");
QUARN_IMPLEMENT_CLASS(AExponentialHeightFog, "EngineWorld");
QUARN_IMPLEMENT_CLASS(USkyLightComponent, "EngineWorld");
QUARN_IMPLEMENT_CLASS(ASkyLight, "EngineWorld");
QUARN_IMPLEMENT_CLASS(APostProcessVolume, "EngineWorld");

void UExponentialHeightFogComponent::RegisterReflection(TClassBuilder<UExponentialHeightFogComponent>& Builder)
{
    Builder.Property("FogDensity", &UExponentialHeightFogComponent::FogDensity, CPF_Edit);
    Builder.Property("FogInscatteringColor", &UExponentialHeightFogComponent::FogInscatteringColor, CPF_Edit);
}

void AExponentialHeightFog::RegisterReflection(TClassBuilder<AExponentialHeightFog>& Builder)
{
    Builder.Property("Component", &AExponentialHeightFog::Component, CPF_Edit);
}

AExponentialHeightFog::AExponentialHeightFog()
{
    // Component and the root are the same object from here on; code that replaces one must replace
    // the other, or GetComponent() and the root drift apart.
    Component = CreateDefaultSubobject<UExponentialHeightFogComponent>("HeightFogComponent0");
    SetRootComponent(Component);
}

USkyLightComponent::USkyLightComponent()
{
    // Intensity is inherited, so its starting value has to be set in the constructor; at 1 the sky
    // adds exactly LightColor.
    Intensity = 1.0f;
}

void ASkyLight::RegisterReflection(TClassBuilder<ASkyLight>& Builder)
{
    Builder.Property("LightComponent", &ASkyLight::LightComponent, CPF_Edit);
}

ASkyLight::ASkyLight()
{
    LightComponent = CreateDefaultSubobject<USkyLightComponent>("SkyLightComponent0");
    SetRootComponent(LightComponent);
}

QUARN_DEFINE_STRUCT(FPostProcessSettings)
{
    Builder.Property("bOverride_AutoExposureBias", &FPostProcessSettings::bOverride_AutoExposureBias);
    Builder.Property("AutoExposureBias", &FPostProcessSettings::AutoExposureBias);
}

void APostProcessVolume::RegisterReflection(TClassBuilder<APostProcessVolume>& Builder)
{
    Builder.Property("Settings", &APostProcessVolume::Settings, CPF_Edit);
    Builder.Property("bEnabled", &APostProcessVolume::bEnabled, CPF_Edit);
    Builder.Property("bUnbound", &APostProcessVolume::bUnbound, CPF_Edit);
}
