#pragma once

// AQuarnExit: the portal in the boss room. A player pawn touching it reaches the goal,
// at most once per 3 s cooldown, on the server; the reached sound plays on every
// machine through an unreliable multicast. Content places it (e.g. in a boss-room class).

#include "World/Actor.h"

struct FHitResult;
class UPointLightComponent;
class UPrimitiveComponent;
class USoundBase;
class USphereComponent;
class UStaticMeshComponent;

class AQuarnExit : public AActor
{
    QUARN_CLASS(AQuarnExit, AActor)
public:
    static void RegisterReflection(TClassBuilder<AQuarnExit>& Builder);

    AQuarnExit();

    USphereComponent* Trigger = nullptr; // root
    UStaticMeshComponent* Mesh = nullptr;
    UPointLightComponent* Glow = nullptr; // pulsed by the tick
    USoundBase* ReachedSound = nullptr;

    // Not reflected.
    float Age = 0.0f;           // pulse clock
    float ReachCooldown = 0.0f; // seconds before the exit reacts again

    void BeginPlay() override;
    void Tick(float DeltaSeconds) override;

protected:
    // Bound to the trigger's begin-overlap event on the authority.
    void OnTouch(UPrimitiveComponent* Overlapped, AActor* Other, UPrimitiveComponent* OtherComp, int32 BodyIndex,
                 bool bFromSweep, const FHitResult& Sweep);
    // Unreliable multicast body.
    void MulticastReached();
};
