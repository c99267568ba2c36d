#pragma once

// Script-facing helpers of the engine, by world context object.

#include "Core/Rotator.h"
#include "Core/Vector.h"
#include "Game/GameFramework.h"
#include "World/Audio.h"

class USoundAttenuation;
class USoundConcurrency;

class UGameplayStatics
{
public:
    static UGameInstance* GetGameInstance(const UObject* WorldContextObject);
    static AGameModeBase* GetGameMode(const UObject* WorldContextObject);
    // The PlayerIndex-th player controller of the world, in the order they were made.
    static APlayerController* GetPlayerController(const UObject* WorldContextObject, int32 PlayerIndex);
    static APawn* GetPlayerPawn(const UObject* WorldContextObject, int32 PlayerIndex);
    static void GetAllActorsOfClass(const UObject* WorldContextObject, TSubclassOf<AActor> ActorClass,
                                    std::vector<AActor*>& OutActors);
    static void GetAllActorsWithTag(const UObject* WorldContextObject, FName Tag, std::vector<AActor*>& OutActors);

    // One-shot sounds through the world's audio device; nothing without a sound, a
    // world or a device.
    static void PlaySoundAtLocation(const UObject* WorldContextObject, USoundBase* Sound, FVector Location,
                                    FRotator Rotation = FRotator::ZeroRotator, float VolumeMultiplier = 1.0f,
                                    float PitchMultiplier = 1.0f, float StartTime = 0.0f,
                                    USoundAttenuation* AttenuationSettings = nullptr,
                                    USoundConcurrency* ConcurrencySettings = nullptr, AActor* OwningActor = nullptr);
    static void PlaySound2D(const UObject* WorldContextObject, USoundBase* Sound, float VolumeMultiplier = 1.0f,
                            float PitchMultiplier = 1.0f, float StartTime = 0.0f,
                            USoundConcurrency* ConcurrencySettings = nullptr, AActor* OwningActor = nullptr,
                            bool bIsUISound = true);

    static AActor* FinishSpawningActor(AActor* Actor, const FTransform& SpawnTransform);
};

enum class EQuitPreference : uint8
{
    Quit,
    Background,
};

class UKismetSystemLibrary
{
public:
    // Asks the engine to end the game after the current frame.
    static void QuitGame(const UObject* WorldContextObject, APlayerController* SpecificPlayer,
                         EQuitPreference QuitPreference, bool bIgnorePlatformRestrictions);
};
