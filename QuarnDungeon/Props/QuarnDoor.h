#pragma once

// AQuarnDoor: a door in a doorway of the layout. A hinged leaf that swings away from
// whoever opens it, or (bSliding) a leaf that slides into a wall pocket; with a lock,
// two lock meshes and two small lights in the colour of its key.
//
// The server owns every decision (LockId, bOpen, bUnlocked, SwingSign replicate);
// every machine animates the leaf itself from Openness toward the replicated target,
// and ticks only while the leaf moves or an auto-close countdown runs. Door classes in
// content derive from it and supply the meshes and sounds.

#include "Core/Text.h"
#include "Props/QuarnInteractable.h"
#include "World/Actor.h"

class APawn;
class UPointLightComponent;
class USoundBase;
class UStaticMeshComponent;

class AQuarnDoor : public AActor, public IQuarnInteractable
{
    QUARN_CLASS(AQuarnDoor, AActor)
public:
    static void RegisterReflection(TClassBuilder<AQuarnDoor>& Builder);

    AQuarnDoor();

    USceneComponent* Root = nullptr;
    USceneComponent* Hinge = nullptr; // pivot of the swing, HalfWidth along +Y from the root
    UStaticMeshComponent* Leaf = nullptr;
    UStaticMeshComponent* LockMesh = nullptr;     // front face
    UStaticMeshComponent* LockMeshBack = nullptr; // back face
    UPointLightComponent* LockLight = nullptr;
    UPointLightComponent* LockLightBack = nullptr;

    float HalfWidth = 110.0f;
    bool bSliding = false;
    float OpenAngle = 100.0f;     // degrees
    float SlideDistance = 220.0f; // units
    float OpenTime = 0.8f;        // seconds for a full open or close; at least 0.05 is used
    // On the server an open door closes itself after standing open this long; 0 or
    // less never.
    float AutoCloseSeconds = 0.0f;
    USoundBase* OpenSound = nullptr;
    USoundBase* CloseSound = nullptr;
    USoundBase* LockedSound = nullptr;
    USoundBase* UnlockSound = nullptr;

    // Replicated. -1: no lock.
    int32 LockId = -1;
    bool bOpen = false;     // the target state
    bool bUnlocked = false; // never returns to false
    int8 SwingSign = 1;     // the side the hinged leaf swings to

    // Not reflected: every machine keeps its own.
    float Openness = 0.0f;     // 0 closed .. 1 open
    float OpenElapsed = 0.0f;  // seconds open on the server, for the auto-close
    bool bSoundedOpen = false; // the state the last open or close sound was played for

    // Authority only: opens or closes; an opener (By) makes the leaf swing away from it.
    void SetOpen(bool bNewOpen, AActor* By);
    bool IsLocked() const { return LockId >= 0 && !bUnlocked; }
    // Shows the lock parts while locked, in the key's colour.
    void UpdateLockVisuals();

    FText GetInteractPrompt(APawn* User) const override;
    void Interact(APawn* User) override;

    void BeginPlay() override;
    void Tick(float DeltaSeconds) override;

protected:
    // Unreliable multicast body: the rattle of a locked door, on every machine.
    void MulticastLockedRattle();
    void OnRep_State();

    UPointLightComponent* CreateLockLight(FName Name, float OffsetX);
    // Plays the open or close sound once per transition of bOpen.
    void PlayStateSound();
    void PlayAboveRoot(USoundBase* Sound) const;
};
