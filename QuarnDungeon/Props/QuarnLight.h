#pragma once

// A wall or ceiling lamp whose light flickers and whose looping sound starts at an
// offset taken from its position, so neighbouring lamps neither flicker nor loop in
// step. Each machine runs it on its own from the same inputs (its position and its own
// clock); nothing replicates.

#include "Core/Vector.h"
#include "World/Actor.h"
#include "World/Audio.h"
#include "World/LightComponent.h"
#include "World/PrimitiveComponent.h"

class AQuarnLight : public AActor
{
    QUARN_CLASS(AQuarnLight, AActor)
public:
    static void RegisterReflection(TClassBuilder<AQuarnLight>& Builder);

    AQuarnLight();

    UStaticMeshComponent* Mesh = nullptr;   // root, "BlockAll", not in the navigation mesh
    UPointLightComponent* Light = nullptr;  // on Mesh at (45, 0, 10)
    UAudioComponent* Sound = nullptr;       // on Mesh, started by begin play
    float Flicker = 0.35f;                  // strength, 0 to 1; 0 or less: steady
    float FlickerTime = 0.0f;               // the light's own clock
    float BaseIntensity = 0.0f;             // Light's intensity at begin play
    float FlickerPhase = 0.0f;              // in [0, 100), from the position

    void BeginPlay() override;
    void Tick(float DeltaSeconds) override;

    // frac(0.0137 X + 0.0291 Y + 0.0071 Z) x 100, the sum in double taken as float.
    static float ComputeFlickerPhase(const FVector& Location);
    // Where the looping sound starts: the phase's fraction times 4 seconds.
    static float SoundStartTime(float Phase);
    // The share of the base intensity at time T: 1 minus Strength x 0.175 x
    // (1 + 0.3 sin(15.7 T + 1.7 P) + 0.5 sin(9.1 T + P) + 0.2 sin(3.3 T + 0.3 P)).
    static float FlickerScale(float Strength, float T, float Phase);
};
