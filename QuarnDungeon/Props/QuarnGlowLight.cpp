/*
 * Builds a shadowless point light as a default subobject of the owner and hands it back for the
 * caller to store.
 */
#include "Props/QuarnGlowLight.h"

#include "World/Actor.h"
#include "World/LightComponent.h"

UPointLightComponent* MakeGlowLight(AActor* Owner, USceneComponent* Parent, const FVector& RelativeLocation,
                                    float AttenuationRadius, float Intensity, const FLinearColor& Color)
{
    // The fixed name allows one such light per owner.
    UPointLightComponent* Light = Owner->CreateDefaultSubobject<UPointLightComponent>(FName("Glow"));
    Light->SetupAttachment(Parent);
    Light->SetRelativeLocation(RelativeLocation);
    Light->SetAttenuationRadius(AttenuationRadius);
    Light->SetIntensity(Intensity);
    Light->SetLightColor(Color, true);
    Light->SetCastShadows(false);
    return Light;
}
