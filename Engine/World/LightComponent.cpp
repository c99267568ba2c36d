/*
 * Supplies the light components' editable properties, colour conversion and bounds, and builds the
 * two light actors around them. Each actor creates its light as a default subobject and makes it
 * the root, so placing the actor places the light.
 */
#include "World/LightComponent.h"

QUARN_IMPLEMENT_CLASS(ULightComponent, "EngineWorld");
QUARN_IMPLEMENT_CLASS(UPointLightComponent, "EngineWorld");
QUARN_IMPLEMENT_CLASS(UDirectionalLightComponent, "EngineWorld");
QUARN_IMPLEMENT_CLASS(APointLight, "EngineWorld");
QUARN_IMPLEMENT_CLASS(ADirectionalLight, "EngineWorld");

void ULightComponent::RegisterReflection(TClassBuilder<ULightComponent>& Builder)
{
    Builder.Property("Intensity", &ULightComponent::Intensity, CPF_Edit);
    Builder.Property("LightColor", &ULightComponent::LightColor, CPF_Edit);
    Builder.Property("bAffectsWorld", &ULightComponent::bAffectsWorld, CPF_Edit);
    Builder.Property("CastShadows", &ULightComponent::CastShadows, CPF_Edit);
    Builder.Property("MaxDrawDistance", &ULightComponent::MaxDrawDistance, CPF_Edit);
    Builder.Property("MaxDistanceFadeRange", &ULightComponent::MaxDistanceFadeRange, CPF_Edit);
}

void ULightComponent::SetLightColor(const FLinearColor& NewLightColor, bool bSRGB)
{
    LightColor = NewLightColor.ToFColor(bSRGB);
}

FLinearColor ULightComponent::GetLightColor() const
{
    // Decodes the bytes as sRGB however they were set, so only a colour set with bSRGB true comes
    // back as given, apart from 8-bit rounding: linear 0.5 is stored as about 188 and read back as
    // about 0.5.
    return FLinearColor::FromSRGBColor(LightColor);
}

void UPointLightComponent::RegisterReflection(TClassBuilder<UPointLightComponent>& Builder)
{
    Builder.Property("AttenuationRadius", &UPointLightComponent::AttenuationRadius, CPF_Edit);
    Builder.Property("SourceRadius", &UPointLightComponent::SourceRadius, CPF_Edit);
}

FBox UPointLightComponent::CalcLocalBounds() const
{
    // The box that encloses the light's sphere of reach: the default radius of 1000 gives -1000 to
    // 1000 on each axis around the component's origin.
    return FBox::BuildAABB(FVector::ZeroVector, FVector(AttenuationRadius, AttenuationRadius, AttenuationRadius));
}

UDirectionalLightComponent::UDirectionalLightComponent()
{
    // Replaces the 5000 set by the base class, whose initialisers have already run by now.
    Intensity = 10.0f;
}

void APointLight::RegisterReflection(TClassBuilder<APointLight>& Builder)
{
    Builder.Property("PointLightComponent", &APointLight::PointLightComponent, CPF_Edit);
}

APointLight::APointLight()
{
    PointLightComponent = CreateDefaultSubobject<UPointLightComponent>("LightComponent0");
    SetRootComponent(PointLightComponent);
}

void ADirectionalLight::RegisterReflection(TClassBuilder<ADirectionalLight>& Builder)
{
    Builder.Property("DirectionalLightComponent", &ADirectionalLight::DirectionalLightComponent, CPF_Edit);
}

ADirectionalLight::ADirectionalLight()
{
    DirectionalLightComponent = CreateDefaultSubobject<UDirectionalLightComponent>("LightComponent0");
    SetRootComponent(DirectionalLightComponent);
}
