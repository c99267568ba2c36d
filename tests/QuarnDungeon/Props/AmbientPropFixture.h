#pragma once

// A played world for the ambient props: characters that record how they are launched,
// players that do not move on their own, solid boxes, recorded sounds, and spawns as
// the authority or as a client's copy.

#include "DungeonTestSupport.h"

#include "Game/Character.h"
#include "Game/GameFramework.h"
#include "World/Audio.h"
#include "World/LightComponent.h"
#include "World/StaticMesh.h"
#include "World/World.h"

#include <functional>
#include <vector>

struct FLaunchRecord
{
    FVector Velocity;
    bool bXYOverride = false;
    bool bZOverride = false;
};

class ALaunchRecorder : public ACharacter
{
    QUARN_CLASS(ALaunchRecorder, ACharacter)
public:
    std::vector<FLaunchRecord> Launches;
    void LaunchCharacter(FVector LaunchVelocity, bool bXYOverride, bool bZOverride) override;
};

// The colour a light component keeps when given Color (8-bit sRGB).
FColor StoredLightColor(const FLinearColor& Color);

class AmbientPropTest : public FDungeonTestBase
{
protected:
    void SetUp() override;
    void TearDown() override;

    // Spawned at Location; Setup runs before the spawn finishes (before begin play).
    // bProxy makes it a client's copy of a server actor.
    template <class T>
    T* Spawn(const FVector& Location, const std::function<void(T&)>& Setup = {}, bool bProxy = false)
    {
        T* Actor = World->SpawnActorDeferred<T>(T::StaticClass(), FTransform(Location));
        if (Setup)
        {
            Setup(*Actor);
        }
        if (bProxy)
        {
            Actor->SetRoles(ROLE_SimulatedProxy, ROLE_Authority);
        }
        Actor->FinishSpawning(FTransform(Location));
        return Actor;
    }

    // A character standing still at Location (its movement only runs where it is
    // controlled locally); with bPlayer, the pawn of a remote player's controller.
    ALaunchRecorder* SpawnCharacter(const FVector& Location, bool bPlayer = true);
    // A pawn that is not a character, of a remote player.
    APawn* SpawnPlainPlayer(const FVector& Location);
    // A solid "BlockAll" box from Min to Max.
    void AddBox(const FVector& Min, const FVector& Max);
    USoundWave* MakeSound(const char* Name);
    // One-shot plays of Sound, in order.
    std::vector<FAudioPlayRecord> OneShotsOf(const USoundBase* Sound) const;
    // Ticks the world once so that its clock reads Time.
    void AdvanceTo(double Time);

    UWorld* World = nullptr;
    UStaticMesh* Cube = nullptr;
};
