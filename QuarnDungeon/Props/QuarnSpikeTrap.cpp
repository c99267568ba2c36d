/*
 * Moves the spikes from a clock rather than from stored progress: each tick works out the time
 * into the cycle afresh, sets the spike height from it, and treats the change from down to up as
 * the strike. BeginPlay fixes the phase that shifts the clock, and bWasUp is the one value a tick
 * leaves for the next. A late or skipped tick therefore never makes the motion drift.
 */
#include "Props/QuarnSpikeTrap.h"

#include "Core/MathUtility.h"
#include "Game/Character.h"
#include "Game/GameState.h"
#include "Game/GameplayStatics.h"
#include "Layout/QuarnHash.h"
#include "World/Audio.h"
#include "World/World.h"

#include <algorithm>
#include <cmath>
#include <vector>

QUARN_IMPLEMENT_CLASS(AQuarnSpikeTrap, "QuarnDungeon");

void AQuarnSpikeTrap::RegisterReflection(TClassBuilder<AQuarnSpikeTrap>& B)
{
    B.Property("Base", &AQuarnSpikeTrap::Base);
    B.Property("Spikes", &AQuarnSpikeTrap::Spikes);
    B.Property("Trigger", &AQuarnSpikeTrap::Trigger);
    B.Property("TriggerSound", &AQuarnSpikeTrap::TriggerSound, CPF_Edit);
    B.Property("Period", &AQuarnSpikeTrap::Period, CPF_Edit);
    B.Property("UpTime", &AQuarnSpikeTrap::UpTime, CPF_Edit);
    B.Property("Travel", &AQuarnSpikeTrap::Travel, CPF_Edit);
    B.Property("KnockBack", &AQuarnSpikeTrap::KnockBack, CPF_Edit);
}

AQuarnSpikeTrap::AQuarnSpikeTrap()
{
    PrimaryActorTick.bCanEverTick = true;
    bReplicates = true;

    Base = CreateDefaultSubobject<UStaticMeshComponent>("Base");
    Base->SetCollisionProfileName(FName("BlockAll"));
    SetRootComponent(Base);

    Spikes = CreateDefaultSubobject<UStaticMeshComponent>("Spikes");
    Spikes->SetupAttachment(Base);
    // Equal to -Travel at its default of 82, which is the fully sunken position Tick would set.
    Spikes->SetRelativeLocation(FVector(0.0f, 0.0f, -82.0f));
    // The spikes themselves touch nothing; characters are found through Trigger instead.
    Spikes->SetCollisionEnabled(ECollisionEnabled::NoCollision);

    Trigger = CreateDefaultSubobject<USphereComponent>("Trigger");
    Trigger->SetupAttachment(Base);
    Trigger->SetRelativeLocation(FVector(0.0f, 0.0f, 60.0f));
    Trigger->SetSphereRadius(120.0f);
    Trigger->SetCollisionProfileName(FName("OverlapAllDynamic"));
}

float AQuarnSpikeTrap::ComputePhaseOffset(const FVector& Location, float InPeriod)
{
    // Exact rounding in double: floor(v + 0.5f) in float would round 0.49999997 up.
    const auto Round = [](float V) { return FMath::SaturateToInt(std::floor(static_cast<double>(V) + 0.5)); };
    FQuarnHasher Hasher;
    Hasher.Int32(Round(Location.X));
    Hasher.Int32(Round(Location.Y));
    Hasher.Int32(Round(Location.Z));
    const uint32 X = static_cast<uint32>(Hasher.Fold());
    // A remainder of 250 with a period of 3 s gives 0.25 * 3 = 0.75 s. The remainder ends at 999,
    // so the offset stays short of a whole period.
    return static_cast<float>(X % 1000u) * 0.001f * InPeriod;
}

float AQuarnSpikeTrap::SpikeExtension(float T, float InUpTime)
{
    // With InUpTime 0.9, T = 0.04 gives 0.5 on the way out, T = 0.5 gives 6.25, which is cut to 1
    // below, and T = 1.15 gives 1 - 2 * 0.25 = 0.5 on the way in.
    const float E = T < InUpTime ? 12.5f * T : 1.0f - 2.0f * (T - InUpTime);
    // A NaN time or up time leaves the spikes in.
    return E > 0.0f ? std::min(E, 1.0f) : 0.0f;
}

double AQuarnSpikeTrap::GetCycleClock() const
{
    const UWorld* World = GetWorld();
    if (const AGameStateBase* GameState = FindGameState(World))
    {
        return GameState->GetServerWorldTimeSeconds();
    }
    // Without a game state a client's traps run on its own clock, out of step with the
    // server's knock-backs by however long it joined after the server started.
    return World ? World->GetTimeSeconds() : 0.0;
}

float AQuarnSpikeTrap::GetCycleTime() const
{
    // Written as a negated test because every ordered comparison with NaN is false, so a NaN
    // period also ends up in this branch.
    if (!(std::fabs(Period) > FMath::SmallNumber))
    {
        return 0.0f; // a zero (or NaN) period stands still at the start of the cycle
    }
    const double Span = std::fabs(static_cast<double>(Period));
    // Wrapped in double, since a float clock loses fractions of a second as it grows. A clock of
    // 7.0 with phase 0.75 and period 3 gives 1.75.
    double T = std::fmod(GetCycleClock() + static_cast<double>(PhaseOffset), Span);
    if (T < 0.0)
    {
        T += Span; // a clock behind zero still lands inside the cycle
    }
    const float Result = static_cast<float>(T);
    // Narrowing to float can round a time just under Span up to Span itself, which is the start of
    // the next cycle and so becomes 0. A result that is not finite becomes 0 too.
    return std::isfinite(Result) && Result < static_cast<float>(Span) ? Result : 0.0f;
}

void AQuarnSpikeTrap::BeginPlay()
{
    Super::BeginPlay();
    // Taken once, from the place and period at the start of play; moving the plate or changing
    // Period later keeps this offset.
    PhaseOffset = ComputePhaseOffset(GetActorLocation(), Period);
}

void AQuarnSpikeTrap::Tick(float DeltaSeconds)
{
    Super::Tick(DeltaSeconds);
    const float T = GetCycleTime();
    const bool bUp = T < UpTime;

    if (Spikes)
    {
        const float Extension = SpikeExtension(T, UpTime);
        // Extension 0 puts the spikes at -Travel and 1 at the plate's own height; 0.5 with a
        // Travel of 82 gives -41.
        Spikes->SetRelativeLocation(FVector(0.0f, 0.0f, (Extension - 1.0f) * Travel));
    }

    // Runs only on the first tick of a strike phase, so a character who steps on later in that
    // phase is not thrown until the next one. UpTime has to stay below Period, or bUp never falls
    // and no second strike follows.
    if (bUp && !bWasUp)
    {
        const FVector Centre = GetActorLocation();
        if (TriggerSound)
        {
            UGameplayStatics::PlaySoundAtLocation(this, TriggerSound, Centre);
        }
        if (HasAuthority() && Trigger)
        {
            std::vector<AActor*> Overlapping;
            Trigger->GetOverlappingActors(Overlapping, ACharacter::StaticClass());
            for (AActor* Actor : Overlapping)
            {
                // The class filter in the query above is what makes this unchecked cast valid.
                ACharacter* Character = static_cast<ACharacter*>(Actor);
                const FVector Away = Character->GetActorLocation() - Centre;
                const float DistSq = Away.X * Away.X + Away.Y * Away.Y;
                float DX = 0.0f;
                float DY = 0.0f;
                // A character right over the centre has no sideways direction, and dividing by
                // that length would not give a finite number; DX and DY stay 0 and the throw goes
                // straight up.
                if (DistSq >= FMath::SmallNumber)
                {
                    const float Scale = 1.0f / std::sqrt(DistSq);
                    DX = Away.X * Scale;
                    DY = Away.Y * Scale;
                }
                // The default KnockBack of 650 gives 650 sideways and 0.6 * 650 = 390 upwards.
                Character->LaunchCharacter(FVector(DX * KnockBack, DY * KnockBack, 0.6f * KnockBack), true, true);
            }
        }
    }
    bWasUp = bUp;
}
