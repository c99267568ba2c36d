#pragma once

// The light that keys, chests and the exit carry.

#include "Core/Color.h"
#include "Core/Vector.h"

class AActor;
class UPointLightComponent;
class USceneComponent;

// For use in Owner's constructor: a point light named "Glow" on Parent at
// RelativeLocation, with the radius, intensity and sRGB colour given and no shadows.
UPointLightComponent* MakeGlowLight(AActor* Owner, USceneComponent* Parent, const FVector& RelativeLocation,
                                    float AttenuationRadius, float Intensity, const FLinearColor& Color);
