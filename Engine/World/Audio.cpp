/*
 * Turns calls on audio components into play and stop records for the world's audio device. Play
 * and FadeIn first stop the current sound, then go through Start, which notes the game time and
 * fills in a record; Stop sends a record of its own. The device stamps each record with world
 * time, passes it to the backend and keeps a bounded history. Nothing here ticks: IsPlaying works
 * out the end of a sound on demand from the start time, the offset and the sound's length.
 */
#include "World/Audio.h"

#include "World/World.h"

QUARN_IMPLEMENT_CLASS(USoundBase, "EngineWorld");
QUARN_IMPLEMENT_CLASS(USoundWave, "EngineWorld");
QUARN_IMPLEMENT_CLASS(UAudioComponent, "EngineWorld");

QUARN_DEFINE_STRUCT(FSoundAttenuationSettings)
{
    Builder.Property("AttenuationShapeExtents", &FSoundAttenuationSettings::AttenuationShapeExtents);
    Builder.Property("FalloffDistance", &FSoundAttenuationSettings::FalloffDistance);
}

void USoundBase::RegisterReflection(TClassBuilder<USoundBase>& Builder)
{
    // These strings are the keys a sound asset uses under "Properties", so renaming one breaks the
    // match with existing assets.
    Builder.Property("Duration", &USoundBase::Duration, CPF_Edit);
    Builder.Property("bLooping", &USoundBase::bLooping, CPF_Edit);
    Builder.Property("Volume", &USoundBase::Volume, CPF_Edit);
}

void USoundWave::RegisterReflection(TClassBuilder<USoundWave>& Builder)
{
    Builder.Property("FileName", &USoundWave::FileName, CPF_Edit);
}

void FAudioDevice::Record(FAudioPlayRecord Entry)
{
    if (World)
    {
        Entry.WorldTime = World->GetTimeSeconds();
    }
    // The backend gets the entry before the history limit is looked at, so a limit of 0 turns off
    // the history but not playback.
    if (Backend)
    {
        Backend->Play(Entry);
    }
    if (MaxRecords == 0)
    {
        return;
    }
    // Makes room for one more: with a limit of 3 and 3 records held, 3 - 3 + 1 = 1 old record
    // goes. The return above matters here, since a limit of 0 would erase from an empty list.
    if (Records.size() >= MaxRecords)
    {
        Records.erase(Records.begin(), Records.begin() + static_cast<std::ptrdiff_t>(Records.size() - MaxRecords + 1));
    }
    Records.push_back(std::move(Entry));
}

void FAudioDevice::SetMaxRecords(std::size_t Count)
{
    MaxRecords = Count;
    if (Records.size() > MaxRecords)
    {
        Records.erase(Records.begin(), Records.begin() + static_cast<std::ptrdiff_t>(Records.size() - MaxRecords));
    }
}

void UAudioComponent::RegisterReflection(TClassBuilder<UAudioComponent>& Builder)
{
    Builder.Property("Sound", &UAudioComponent::Sound, CPF_Edit);
    Builder.Property("VolumeMultiplier", &UAudioComponent::VolumeMultiplier, CPF_Edit);
    Builder.Property("PitchMultiplier", &UAudioComponent::PitchMultiplier, CPF_Edit);
    Builder.Property("bAllowSpatialization", &UAudioComponent::bAllowSpatialization, CPF_Edit);
    Builder.Property("bIsUISound", &UAudioComponent::bIsUISound, CPF_Edit);
    Builder.Property("bOverrideAttenuation", &UAudioComponent::bOverrideAttenuation, CPF_Edit);
    Builder.Property("AttenuationOverrides", &UAudioComponent::AttenuationOverrides, CPF_Edit);
}

UAudioComponent::UAudioComponent()
{
    // A sound component starts with its actor's play unless told otherwise.
    bAutoActivate = true;
}

void UAudioComponent::SetSound(USoundBase* NewSound)
{
    // Asked before Stop clears the flag, and through IsPlaying, so a sound that has already run
    // out is not started again. Stop comes before the assignment so that its record names the old
    // sound.
    const bool bWasPlaying = IsPlaying();
    Stop();
    Sound = NewSound;
    if (bWasPlaying)
    {
        Play();
    }
}

void UAudioComponent::Start(float StartTime, float FadeInDuration, float Volume)
{
    UWorld* World = GetWorld();
    if (!Sound || !World || !IsRegistered())
    {
        return;
    }
    // Set before the device is looked up, so IsPlaying follows game time even in a world without a
    // device.
    bPlaying = true;
    PlayStartedAt = World->GetTimeSeconds();
    PlayOffset = StartTime;
    if (FAudioDevice* Device = World->GetAudioDevice())
    {
        FAudioPlayRecord Entry;
        Entry.Kind = EAudioPlayKind::Component;
        Entry.SoundPath = Sound->GetPathName();
        Entry.Location = GetComponentLocation();
        // A UI sound is never spatialized, whatever bAllowSpatialization says.
        Entry.bSpatialized = bAllowSpatialization && !bIsUISound;
        Entry.bUISound = bIsUISound;
        Entry.Volume = Volume * Sound->Volume;
        Entry.Pitch = PitchMultiplier;
        Entry.StartTime = StartTime;
        Entry.FadeInDuration = FadeInDuration;
        Device->Record(std::move(Entry));
    }
}

void UAudioComponent::Play(float StartTime)
{
    Stop();
    Start(StartTime, 0.0f, VolumeMultiplier);
}

void UAudioComponent::FadeIn(float FadeInDuration, float FadeVolumeLevel, float StartTime, EAudioFaderCurve)
{
    Stop();
    Start(StartTime, FadeInDuration, FadeVolumeLevel);
}

void UAudioComponent::FadeOut(float, float, EAudioFaderCurve)
{
    Stop();
}

void UAudioComponent::Stop()
{
    // Tests the flag rather than IsPlaying, so a sound that ran to its end still gets one stop
    // record, while a repeated Stop adds none.
    if (!bPlaying)
    {
        return;
    }
    bPlaying = false;
    UWorld* World = GetWorld();
    if (FAudioDevice* Device = World ? World->GetAudioDevice() : nullptr)
    {
        FAudioPlayRecord Entry;
        Entry.Kind = EAudioPlayKind::Stop;
        Entry.SoundPath = Sound ? Sound->GetPathName() : FString();
        Entry.Location = GetComponentLocation();
        Device->Record(std::move(Entry));
    }
}

bool UAudioComponent::IsPlaying() const
{
    if (!bPlaying || !Sound)
    {
        return false;
    }
    // Looping sounds and those of unknown length never run out; only Stop ends them.
    if (Sound->bLooping || Sound->Duration <= 0.0f)
    {
        return true;
    }
    const UWorld* World = GetWorld();
    const double Elapsed = World ? World->GetTimeSeconds() - PlayStartedAt : 0.0;
    // A 1.2 second sound started 0.5 seconds in counts as playing for the next 0.7 seconds of game
    // time.
    return Elapsed + PlayOffset < Sound->Duration;
}

void UAudioComponent::OnActivated()
{
    // Auto-activated sounds play from the start once their actor plays.
    if (Sound && GetOwner() && GetOwner()->HasActorBegunPlay())
    {
        Play();
    }
}

void UAudioComponent::BeginPlay()
{
    Super::BeginPlay();
    // Covers a component activated before its actor began play, when OnActivated did nothing. The
    // bPlaying test keeps a sound that is already started from restarting.
    if (bAutoActivate && IsActive() && Sound && !bPlaying)
    {
        Play();
    }
}

void UAudioComponent::OnDeactivated()
{
    Stop();
}

void UAudioComponent::OnUnregister()
{
    Stop();
    Super::OnUnregister();
}
