#pragma once

// Sounds, audio components and the world's audio device.
//
// The audio device of a world records every play and stop (sound, location, world
// time, volume, pitch) and hands it to its backend: the default backend only keeps
// the records, which is what headless runs and tests read; the audio module installs
// one that mixes. A world without audio (a dedicated server) has no device and plays
// nothing.

#include "Core/Vector.h"
#include "Object/DataAsset.h"
#include "World/SceneComponent.h"

#include <memory>
#include <vector>

class UWorld;

// A sound asset: "/Game/Sounds/S_Door.S_Door" = {"Class": "/Script/EngineWorld.SoundWave",
// "Properties": {"Duration": 1.2, "bLooping": false, "FileName": "door.wav"}}.
class USoundBase : public UDataAsset
{
    QUARN_CLASS(USoundBase, UDataAsset)
public:
    static void RegisterReflection(TClassBuilder<USoundBase>& Builder);

    // Seconds; 0 for an unknown length.
    float Duration = 1.0f;
    bool bLooping = false;
    float Volume = 1.0f;
};

class USoundWave : public USoundBase
{
    QUARN_CLASS(USoundWave, USoundBase)
public:
    static void RegisterReflection(TClassBuilder<USoundWave>& Builder);

    // The audio file under the content root, for the mixer.
    FString FileName;
};

struct FSoundAttenuationSettings
{
    FVector AttenuationShapeExtents = FVector(400.0f, 0.0f, 0.0f);
    float FalloffDistance = 3600.0f;
};
QUARN_DECLARE_STRUCT(FSoundAttenuationSettings);

enum class EAudioFaderCurve : uint8
{
    Linear,
    Logarithmic,
    SCurve,
    Sin,
};

enum class EAudioPlayKind : uint8
{
    OneShot,   // a sound played at a location or as 2D, not through a component
    Component, // an audio component started
    Stop,      // an audio component stopped
};

struct FAudioPlayRecord
{
    EAudioPlayKind Kind = EAudioPlayKind::OneShot;
    FString SoundPath;
    FVector Location = FVector::ZeroVector;
    bool bSpatialized = true;
    bool bUISound = false;
    float Volume = 1.0f;
    float Pitch = 1.0f;
    float StartTime = 0.0f;
    // Game time of the world when the play was asked for.
    double WorldTime = 0.0;
    // Fade-in length in seconds (0: none).
    float FadeInDuration = 0.0f;
};

class IAudioBackend
{
public:
    virtual ~IAudioBackend() = default;
    virtual void Play(const FAudioPlayRecord& Record) = 0;
};

class FAudioDevice
{
public:
    explicit FAudioDevice(UWorld* InWorld) : World(InWorld) {}

    void Record(FAudioPlayRecord Record);
    const std::vector<FAudioPlayRecord>& GetRecords() const { return Records; }
    void ClearRecords() { Records.clear(); }
    // Keeps at most this many records (the oldest go first); 0 keeps none.
    void SetMaxRecords(std::size_t Count);
    void SetBackend(std::unique_ptr<IAudioBackend> NewBackend) { Backend = std::move(NewBackend); }

private:
    UWorld* World;
    std::vector<FAudioPlayRecord> Records;
    std::size_t MaxRecords = 100000;
    std::unique_ptr<IAudioBackend> Backend;
};

class UAudioComponent : public USceneComponent
{
    QUARN_CLASS(UAudioComponent, USceneComponent)
public:
    static void RegisterReflection(TClassBuilder<UAudioComponent>& Builder);
    UAudioComponent();

    USoundBase* Sound = nullptr;
    float VolumeMultiplier = 1.0f;
    float PitchMultiplier = 1.0f;
    bool bAllowSpatialization = true;
    bool bIsUISound = false;
    bool bOverrideAttenuation = false;
    FSoundAttenuationSettings AttenuationOverrides;

    void SetSound(USoundBase* NewSound);
    void SetVolumeMultiplier(float NewVolume) { VolumeMultiplier = NewVolume; }
    void SetPitchMultiplier(float NewPitch) { PitchMultiplier = NewPitch; }
    // Starts the sound from StartTime seconds in; nothing without a sound or a device.
    void Play(float StartTime = 0.0f);
    void FadeIn(float FadeInDuration, float FadeVolumeLevel = 1.0f, float StartTime = 0.0f,
                EAudioFaderCurve FadeType = EAudioFaderCurve::Linear);
    void FadeOut(float FadeOutDuration, float FadeVolumeLevel, EAudioFaderCurve FadeType = EAudioFaderCurve::Linear);
    void Stop();
    // Playing from Play or FadeIn until Stop, or until a sound that does not loop has
    // run its length of game time.
    bool IsPlaying() const;
    void BeginPlay() override;

protected:
    void OnActivated() override;
    void OnDeactivated() override;
    void OnUnregister() override;

private:
    void Start(float StartTime, float FadeInDuration, float Volume);

    bool bPlaying = false;
    double PlayStartedAt = 0.0;
    float PlayOffset = 0.0f;
};
