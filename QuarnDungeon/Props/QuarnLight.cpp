/*
 * Drives a lamp whose light dims and recovers on a sum of three sine waves. Begin play records the
 * light's intensity, derives a phase from the actor's position and starts the sound at an offset
 * taken from that phase. The tick then scales the recorded intensity, unless the strength is
 * unusable and ticking is switched off.
 */
#include "Props/QuarnLight.h"

#include <cmath>

QUARN_IMPLEMENT_CLASS(AQuarnLight, "QuarnDungeon");

void AQuarnLight::RegisterReflection(TClassBuilder<AQuarnLight>& B)
{
    B.Property("Mesh", &AQuarnLight::Mesh);
    B.Property("Light", &AQuarnLight::Light);
    B.Property("Sound", &AQuarnLight::Sound);
    B.Property("Flicker", &AQuarnLight::Flicker, CPF_Edit);
}

AQuarnLight::AQuarnLight()
{
    PrimaryActorTick.bCanEverTick = true;
    // Twenty updates a second are enough for the flicker and cost less than one per frame.
    PrimaryActorTick.TickInterval = 0.05f;

    Mesh = CreateDefaultSubobject<UStaticMeshComponent>("Mesh");
    Mesh->SetCollisionProfileName(FName("BlockAll"));
    Mesh->SetCanEverAffectNavigation(false);
    SetRootComponent(Mesh);

    Light = CreateDefaultSubobject<UPointLightComponent>("Light");
    Light->SetupAttachment(Mesh);
    Light->SetRelativeLocation(FVector(45.0f, 0.0f, 10.0f));
    Light->SetAttenuationRadius(950.0f);
    Light->SetIntensity(5000.0f);
    Light->SetLightColor(FLinearColor(1.0f, 0.62f, 0.3f));
    Light->SetCastShadows(false);
    Light->MaxDrawDistance = 7000.0f;
    Light->MaxDistanceFadeRange = 1500.0f;

    Sound = CreateDefaultSubobject<UAudioComponent>("Sound");
    Sound->SetupAttachment(Mesh);
    Sound->bAutoActivate = false;
    Sound->bOverrideAttenuation = true;
    Sound->AttenuationOverrides.AttenuationShapeExtents = FVector(120.0f, 120.0f, 120.0f);
    Sound->AttenuationOverrides.FalloffDistance = 900.0f;
}

float AQuarnLight::ComputeFlickerPhase(const FVector& Location)
{
    const float V = static_cast<float>(0.0137 * static_cast<double>(Location.X) +
                                       0.0291 * static_cast<double>(Location.Y) +
                                       0.0071 * static_cast<double>(Location.Z));
    // Floor keeps negative sums in range: -0.25 gives 0.75 and phase 75. A tiny negative sum can
    // round up to exactly 100, which the check below turns into 0.
    const float Phase = (V - std::floor(V)) * 100.0f;
    // Far from the origin (or at a NaN position) the fraction means nothing: phase 0.
    return std::isfinite(Phase) && Phase >= 0.0f && Phase < 100.0f ? Phase : 0.0f;
}

float AQuarnLight::SoundStartTime(float Phase)
{
    // Phase 37.25 starts the sound 1 s in.
    return (Phase - std::floor(Phase)) * 4.0f;
}

float AQuarnLight::FlickerScale(float Strength, float T, float Phase)
{
    // The sines' weights add up to 1, so Wave stays within 0 to 2 and the light is never raised
    // above its base for a positive strength. Strength 0.35 gives a scale between 0.8775 and 1.
    const float Wave = 1.0f + 0.3f * std::sin(15.7f * T + 1.7f * Phase) + 0.5f * std::sin(9.1f * T + Phase) +
                       0.2f * std::sin(3.3f * T + 0.3f * Phase);
    return 1.0f - Strength * 0.175f * Wave;
}

void AQuarnLight::BeginPlay()
{
    Super::BeginPlay();
    // Read here rather than in the constructor, so an intensity set by content counts. Each tick
    // scales this saved value, not the current one, which would fade step by step.
    BaseIntensity = Light ? Light->Intensity : 0.0f;
    FlickerPhase = ComputeFlickerPhase(GetActorLocation());
    if (Sound && Sound->Sound)
    {
        Sound->Play(SoundStartTime(FlickerPhase));
    }
    // Not "> 0" fails for NaN too: an unusable strength keeps the light steady.
    if (!(Flicker > 0.0f))
    {
        SetActorTickEnabled(false);
    }
}

void AQuarnLight::Tick(float DeltaSeconds)
{
    Super::Tick(DeltaSeconds);
    FlickerTime += DeltaSeconds;
    if (Light)
    {
        Light->SetIntensity(BaseIntensity * FlickerScale(Flicker, FlickerTime, FlickerPhase));
    }
}
