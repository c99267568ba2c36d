#pragma once

// A floor plate whose spikes shoot up on a fixed cycle and throw characters standing on
// it away. Every machine runs the same cycle from the same inputs: the synchronised
// world clock and a phase taken from the plate's rounded position, so traps at one spot
// strike together and the others are spread over the cycle. Only the authority throws
// characters; the strike sound plays everywhere.

#include "Core/Vector.h"
#include "World/Actor.h"
#include "World/PrimitiveComponent.h"

class USoundBase;

class AQuarnSpikeTrap : public AActor
{
    QUARN_CLASS(AQuarnSpikeTrap, AActor)
public:
    static void RegisterReflection(TClassBuilder<AQuarnSpikeTrap>& Builder);

    AQuarnSpikeTrap();

    UStaticMeshComponent* Base = nullptr;   // root, "BlockAll"
    UStaticMeshComponent* Spikes = nullptr; // on Base at (0, 0, -82), no collision
    USphereComponent* Trigger = nullptr;    // on Base at (0, 0, 60), radius 120
    USoundBase* TriggerSound = nullptr;     // at the start of each strike
    float Period = 3.0f;                    // seconds of one cycle
    float UpTime = 0.9f;                    // seconds of the cycle the spikes are out
    float Travel = 82.0f;                   // how far the spikes rise
    float KnockBack = 650.0f;               // launch speed given to characters on the plate
    float PhaseOffset = 0.0f;               // seconds into the cycle, from the position
    bool bWasUp = false;                    // the last tick was in the strike phase

    void BeginPlay() override;
    void Tick(float DeltaSeconds) override;

    // (x mod 1000) / 1000 of InPeriod, x the folded FNV-1a hash (the layout hash's
    // basis) of the location rounded to integers, halves up, as three little-endian
    // 32-bit values.
    static float ComputePhaseOffset(const FVector& Location, float InPeriod);
    // How far out the spikes are at time T of the cycle, 0 (in) to 1 (out): out in
    // 0.08 s, held until InUpTime, in again 0.5 s later.
    static float SpikeExtension(float T, float InUpTime);
    // The clock the cycle runs on: the server's world time where a game state is
    // known, else this world's game time.
    double GetCycleClock() const;
    // The time into the cycle now, in [0, Period); 0 for a period of (nearly) 0.
    float GetCycleTime() const;
};
