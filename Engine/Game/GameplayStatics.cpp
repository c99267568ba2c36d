/*
 * Turns a context object into its world, then asks that world for its game instance, game mode,
 * controllers, actors or audio device. Lookups of a single object give null when there is no
 * world. Both sound calls meet in PlayOneShot, which hands a filled-in record to the audio device.
 * Nothing is kept here between calls.
 */
#include "Game/GameplayStatics.h"

UGameInstance* UGameplayStatics::GetGameInstance(const UObject* WorldContextObject)
{
    const UWorld* World = GetWorldFromContextObject(WorldContextObject);
    return World ? World->GetGameInstance<UGameInstance>() : nullptr;
}

AGameModeBase* UGameplayStatics::GetGameMode(const UObject* WorldContextObject)
{
    const UWorld* World = GetWorldFromContextObject(WorldContextObject);
    return World ? World->GetAuthGameMode<AGameModeBase>() : nullptr;
}

APlayerController* UGameplayStatics::GetPlayerController(const UObject* WorldContextObject, int32 PlayerIndex)
{
    const UWorld* World = GetWorldFromContextObject(WorldContextObject);
    // The bounds test below only limits the index from above, so negative ones are refused here.
    // With two controllers, index 1 gives the second and index 2 gives null.
    if (!World || PlayerIndex < 0)
    {
        return nullptr;
    }
    const std::vector<APlayerController*> Controllers = World->GetPlayerControllerIterator();
    return PlayerIndex < static_cast<int32>(Controllers.size()) ? Controllers[PlayerIndex] : nullptr;
}

APawn* UGameplayStatics::GetPlayerPawn(const UObject* WorldContextObject, int32 PlayerIndex)
{
    const APlayerController* Controller = GetPlayerController(WorldContextObject, PlayerIndex);
    // Null also when the controller exists but has no pawn at the moment.
    return Controller ? Controller->GetPawn() : nullptr;
}

void UGameplayStatics::GetAllActorsOfClass(const UObject* WorldContextObject, TSubclassOf<AActor> ActorClass,
                                           std::vector<AActor*>& OutActors)
{
    // Cleared before the checks, so a missing world or a null class leaves an empty list, not the
    // caller's old contents.
    OutActors.clear();
    const UWorld* World = GetWorldFromContextObject(WorldContextObject);
    if (World && ActorClass.Get())
    {
        OutActors = World->GetActorsOfClass(ActorClass.Get());
    }
}

void UGameplayStatics::GetAllActorsWithTag(const UObject* WorldContextObject, FName Tag, std::vector<AActor*>& OutActors)
{
    // Matches are appended one by one, so without this they would follow whatever the caller
    // passed in.
    OutActors.clear();
    for (TActorIterator<AActor> It(GetWorldFromContextObject(WorldContextObject)); It; ++It)
    {
        if (It->ActorHasTag(Tag))
        {
            OutActors.push_back(*It);
        }
    }
}

namespace
{
void PlayOneShot(const UObject* WorldContextObject, USoundBase* Sound, const FVector& Location, bool bSpatialized,
                 bool bUISound, float Volume, float Pitch, float StartTime)
{
    UWorld* World = GetWorldFromContextObject(WorldContextObject);
    FAudioDevice* Device = World ? World->GetAudioDevice() : nullptr;
    if (!Sound || !Device)
    {
        return;
    }
    FAudioPlayRecord Entry;
    Entry.Kind = EAudioPlayKind::OneShot;
    Entry.SoundPath = Sound->GetPathName();
    Entry.Location = Location;
    Entry.bSpatialized = bSpatialized;
    Entry.bUISound = bUISound;
    // The multiplier scales the sound's own volume: 0.5 on a sound of volume 0.8 records 0.4.
    // Pitch and start time are recorded as passed.
    Entry.Volume = Volume * Sound->Volume;
    Entry.Pitch = Pitch;
    Entry.StartTime = StartTime;
    Device->Record(std::move(Entry));
}
} // namespace

// The unnamed parameters (rotation, attenuation, concurrency, owning actor) have no effect on the
// record.
void UGameplayStatics::PlaySoundAtLocation(const UObject* WorldContextObject, USoundBase* Sound, FVector Location,
                                           FRotator, float VolumeMultiplier, float PitchMultiplier, float StartTime,
                                           USoundAttenuation*, USoundConcurrency*, AActor*)
{
    PlayOneShot(WorldContextObject, Sound, Location, true, false, VolumeMultiplier, PitchMultiplier, StartTime);
}

void UGameplayStatics::PlaySound2D(const UObject* WorldContextObject, USoundBase* Sound, float VolumeMultiplier,
                                   float PitchMultiplier, float StartTime, USoundConcurrency*, AActor*,
                                   bool bIsUISound)
{
    // With bSpatialized false the zero vector only fills the location field.
    PlayOneShot(WorldContextObject, Sound, FVector::ZeroVector, false, bIsUISound, VolumeMultiplier, PitchMultiplier,
                StartTime);
}

AActor* UGameplayStatics::FinishSpawningActor(AActor* Actor, const FTransform& SpawnTransform)
{
    if (Actor)
    {
        Actor->FinishSpawning(SpawnTransform);
    }
    // The same pointer comes back, null included, so the call can be used inside an expression.
    return Actor;
}

void UKismetSystemLibrary::QuitGame(const UObject*, APlayerController*, EQuitPreference, bool)
{
    RequestEngineExit("QuitGame", 0);
}
