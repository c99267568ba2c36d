#pragma once

// AQuarnKey: a glowing key on a pedestal, in the colour of its lock, that a player
// collects by walking into it. Only the server acts on touches (the overlap is bound
// there); the pick-up reaches clients through bPicked. The dungeon keeps the record
// of collected keys; a picked key hides and is gone 1.5 s later.

#include "Props/QuarnInteractable.h"
#include "World/Actor.h"

struct FHitResult;
class UPointLightComponent;
class UPrimitiveComponent;
class USoundBase;
class USphereComponent;
class UStaticMeshComponent;

class AQuarnKey : public AActor
{
    QUARN_CLASS(AQuarnKey, AActor)
public:
    static void RegisterReflection(TClassBuilder<AQuarnKey>& Builder);

    AQuarnKey();

    USceneComponent* Root = nullptr;
    USphereComponent* Trigger = nullptr; // the pick-up volume
    UStaticMeshComponent* Pedestal = nullptr;
    UStaticMeshComponent* KeyMesh = nullptr;
    UPointLightComponent* Glow = nullptr;
    USoundBase* PickupSound = nullptr;

    // Replicated.
    int32 LockId = 0; // the lock this key opens
    bool bPicked = false;

    float Age = 0.0f; // seconds, for the bob and turn; not reflected

    void BeginPlay() override;
    void Tick(float DeltaSeconds) override;

protected:
    // Bound to the trigger's begin-overlap event on the authority.
    void OnTouch(UPrimitiveComponent* Overlapped, AActor* Other, UPrimitiveComponent* OtherComp, int32 BodyIndex,
                 bool bFromSweep, const FHitResult& Sweep);
    void OnRep_LockId();
    void OnRep_Picked();

    // The light and the key's materials in the colour of LockId.
    void ApplyKeyColor();
    void HideAndSound();
};
