/*
 * Turns a player pawn's entry into the trigger sphere into a goal notice for the dungeon. Begin
 * play binds the overlap on the authority alone, so the touch handler, the cooldown it starts and
 * the notice belong to the server, while the sound goes out through the multicast. The tick pulses
 * the glow from a local clock and counts the cooldown down.
 */
#include "Props/QuarnExit.h"

#include "Game/GameplayStatics.h"
#include "Net/NetDriver.h"
#include "Props/QuarnGlowLight.h"
#include "Props/QuarnInteractable.h"
#include "World/LightComponent.h"
#include "World/PrimitiveComponent.h"
#include "World/QuarnDungeon.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr float Cooldown = 3.0f;
} // namespace

QUARN_IMPLEMENT_CLASS(AQuarnExit, "QuarnDungeon");

void AQuarnExit::RegisterReflection(TClassBuilder<AQuarnExit>& B)
{
    B.Property("Trigger", &AQuarnExit::Trigger);
    B.Property("Mesh", &AQuarnExit::Mesh);
    B.Property("Glow", &AQuarnExit::Glow);
    B.Property("ReachedSound", &AQuarnExit::ReachedSound, CPF_Edit);
    B.Function("OnTouch", &AQuarnExit::OnTouch, FUNC_None,
               {"Overlapped", "Other", "OtherComp", "BodyIndex", "bFromSweep", "Sweep"});
    B.Function("MulticastReached", &AQuarnExit::MulticastReached, FUNC_NetMulticast);
}

AQuarnExit::AQuarnExit()
{
    PrimaryActorTick.bCanEverTick = true;
    bReplicates = true;

    Trigger = CreateDefaultSubobject<USphereComponent>(FName("Trigger"));
    SetRootComponent(Trigger);
    Trigger->SetSphereRadius(190.0f);
    Trigger->SetCollisionProfileName(FName("OverlapAllDynamic"));
    Mesh = CreateDefaultSubobject<UStaticMeshComponent>(FName("Mesh"));
    Mesh->SetupAttachment(Trigger);
    Mesh->SetCollisionProfileName(FName("BlockAll"));
    Glow = MakeGlowLight(this, Trigger, FVector(0.0f, 0.0f, 200.0f), 1400.0f, 9000.0f, FLinearColor(0.25f, 1.0f, 0.85f));
}

void AQuarnExit::BeginPlay()
{
    Super::BeginPlay();
    if (Mesh)
    {
        Mesh->SetRelativeLocation(FVector::ZeroVector);
    }
    if (HasAuthority() && Trigger)
    {
        Trigger->OnComponentBeginOverlap.AddUniqueDynamic(this, FName("OnTouch"));
    }
}

void AQuarnExit::Tick(float DeltaSeconds)
{
    Super::Tick(DeltaSeconds);
    Age += DeltaSeconds;
    // Clamped at 0, because the touch handler refuses while the value is above 0.
    ReachCooldown = std::max(ReachCooldown - DeltaSeconds, 0.0f);
    if (Glow)
    {
        // Swings between 4500 and 9000, one pulse in about 2.9 s; the top equals the intensity set
        // in the constructor.
        Glow->SetIntensity(6750.0f + 2250.0f * std::sin(2.2f * Age));
    }
}

void AQuarnExit::OnTouch(UPrimitiveComponent* Overlapped, AActor* Other, UPrimitiveComponent* OtherComp,
                         int32 BodyIndex, bool bFromSweep, const FHitResult& Sweep)
{
    (void)Overlapped;
    (void)OtherComp;
    (void)BodyIndex;
    (void)bFromSweep;
    (void)Sweep;
    APawn* Pawn = Cast<APawn>(Other);
    // A failed cast leaves Pawn null, which IsValid rejects before IsPlayerControlled is called.
    if (!HasAuthority() || !IsValid(Pawn) || !Pawn->IsPlayerControlled() || ReachCooldown > 0.0f)
    {
        return;
    }
    // Set before the calls below, so an overlap raised while they run is already refused. The
    // event fires on entry, so a pawn that stays inside must leave and come back to count again.
    ReachCooldown = Cooldown;
    CallNetFunctionByName(this, "MulticastReached");
    if (AQuarnDungeon* Dungeon = GetOwningDungeon(this))
    {
        Dungeon->NotifyGoalReached(Pawn);
    }
}

void AQuarnExit::MulticastReached()
{
    if (ReachedSound)
    {
        UGameplayStatics::PlaySoundAtLocation(this, ReachedSound, GetActorLocation() + FVector(0.0f, 0.0f, 150.0f),
                                              FRotator::ZeroRotator, 1.0f, 1.0f, 0.0f);
    }
}
