/*
 * Shows a bobbing, turning key and hands its lock number to the dungeon when a player pawn touches
 * it. The server's touch handler sets bPicked, hides the key, reports it and starts a short life
 * span; clients reach the same hiding and sound through the replication callback of bPicked. The
 * colour follows LockId and is applied at begin play and again whenever a new LockId arrives. The
 * bob and turn come from a local clock and are not synchronised.
 */
#include "Props/QuarnKey.h"

#include "Game/GameplayStatics.h"
#include "Props/QuarnGlowLight.h"
#include "World/LightComponent.h"
#include "World/PrimitiveComponent.h"
#include "World/QuarnDungeon.h"
#include "World/StaticMesh.h"

#include <cmath>

namespace
{
constexpr float KeyHeight = 125.0f;
// Seconds the hidden actor lives on, which leaves time for bPicked to replicate before the actor
// is destroyed.
constexpr float PickedLifeSpan = 1.5f;
} // namespace

QUARN_IMPLEMENT_CLASS(AQuarnKey, "QuarnDungeon");

void AQuarnKey::RegisterReflection(TClassBuilder<AQuarnKey>& B)
{
    B.Property("Root", &AQuarnKey::Root);
    B.Property("Trigger", &AQuarnKey::Trigger);
    B.Property("Pedestal", &AQuarnKey::Pedestal);
    B.Property("KeyMesh", &AQuarnKey::KeyMesh);
    B.Property("Glow", &AQuarnKey::Glow);
    B.Property("PickupSound", &AQuarnKey::PickupSound, CPF_Edit);
    B.Property("LockId", &AQuarnKey::LockId, CPF_None, "OnRep_LockId");
    B.Property("bPicked", &AQuarnKey::bPicked, CPF_None, "OnRep_Picked");
    B.Function("OnTouch", &AQuarnKey::OnTouch, FUNC_None,
               {"Overlapped", "Other", "OtherComp", "BodyIndex", "bFromSweep", "Sweep"});
    B.Function("OnRep_LockId", &AQuarnKey::OnRep_LockId, FUNC_None);
    B.Function("OnRep_Picked", &AQuarnKey::OnRep_Picked, FUNC_None);
}

AQuarnKey::AQuarnKey()
{
    PrimaryActorTick.bCanEverTick = true;
    bReplicates = true;

    Root = CreateDefaultSubobject<USceneComponent>(FName("Root"));
    SetRootComponent(Root);
    Trigger = CreateDefaultSubobject<USphereComponent>(FName("Trigger"));
    Trigger->SetupAttachment(Root);
    Trigger->SetSphereRadius(110.0f);
    Trigger->SetRelativeLocation(FVector(0.0f, 0.0f, 110.0f));
    Trigger->SetCollisionProfileName(FName("OverlapAllDynamic"));
    Pedestal = CreateDefaultSubobject<UStaticMeshComponent>(FName("Pedestal"));
    Pedestal->SetupAttachment(Root);
    Pedestal->SetCollisionProfileName(FName("BlockAll"));
    KeyMesh = CreateDefaultSubobject<UStaticMeshComponent>(FName("Key"));
    KeyMesh->SetupAttachment(Root);
    KeyMesh->SetRelativeLocation(FVector(0.0f, 0.0f, KeyHeight));
    KeyMesh->SetRelativeScale3D(FVector(1.6f, 1.6f, 1.6f));
    KeyMesh->SetCollisionEnabled(ECollisionEnabled::NoCollision);
    Glow = MakeGlowLight(this, Root, FVector(0.0f, 0.0f, 140.0f), 600.0f, 4000.0f, FLinearColor(1.0f, 0.75f, 0.2f));
}

void AQuarnKey::BeginPlay()
{
    Super::BeginPlay();
    // Needed on the server too, where no replication callback applies the colour.
    ApplyKeyColor();
    if (HasAuthority() && Trigger)
    {
        Trigger->OnComponentBeginOverlap.AddUniqueDynamic(this, FName("OnTouch"));
    }
}

void AQuarnKey::Tick(float DeltaSeconds)
{
    Super::Tick(DeltaSeconds);
    Age += DeltaSeconds;
    if (KeyMesh)
    {
        // Computed from Age rather than added up, so no error builds in the position. The height
        // runs from 115 to 135 in a cycle of about 3.1 s, and a full turn takes about 5.1 s.
        KeyMesh->SetRelativeLocationAndRotation(FVector(0.0f, 0.0f, KeyHeight + 10.0f * std::sin(2.0f * Age)),
                                                FRotator(0.0f, 70.0f * Age, 0.0f));
    }
}

void AQuarnKey::OnTouch(UPrimitiveComponent* Overlapped, AActor* Other, UPrimitiveComponent* OtherComp,
                        int32 BodyIndex, bool bFromSweep, const FHitResult& Sweep)
{
    (void)Overlapped;
    (void)OtherComp;
    (void)BodyIndex;
    (void)bFromSweep;
    (void)Sweep;
    APawn* Pawn = Cast<APawn>(Other);
    if (!HasAuthority() || !IsValid(Pawn) || !Pawn->IsPlayerControlled() || bPicked)
    {
        return;
    }
    // Set before the dungeon is told, so a second pawn or a repeated overlap during the life span
    // cannot collect the key again.
    bPicked = true;
    // Called directly because assigning bPicked here does not run OnRep_Picked on the server.
    HideAndSound();
    if (AQuarnDungeon* Dungeon = GetOwningDungeon(this))
    {
        Dungeon->CollectKey(LockId, Pawn);
    }
    SetLifeSpan(PickedLifeSpan);
}

void AQuarnKey::OnRep_LockId()
{
    ApplyKeyColor();
}

void AQuarnKey::OnRep_Picked()
{
    if (bPicked)
    {
        HideAndSound();
    }
}

void AQuarnKey::ApplyKeyColor()
{
    const FLinearColor Color = AQuarnDungeon::GetKeyColor(LockId);
    if (Glow)
    {
        Glow->SetLightColor(Color, true);
    }
    if (!KeyMesh)
    {
        return;
    }
    const int32 Slots = KeyMesh->GetNumMaterials();
    for (int32 Slot = 0; Slot < Slots; ++Slot)
    {
        if (UMaterialInstanceDynamic* Material = KeyMesh->CreateDynamicMaterialInstance(Slot))
        {
            // The first material slot gets the brighter share of the lock's colour and the other
            // slots a darker one, so the parts stay distinguishable.
            Material->SetVectorParameterValue(FName("Color"), Color * (Slot == 0 ? 0.75f : 0.45f));
        }
    }
}

void AQuarnKey::HideAndSound()
{
    if (KeyMesh)
    {
        // The pedestal is left visible and stays until the actor itself goes.
        KeyMesh->SetVisibility(false, true);
    }
    if (Glow)
    {
        Glow->SetVisibility(false, true);
    }
    if (PickupSound)
    {
        // The sound comes from where the key floats; without a key mesh the actor's own location
        // serves.
        const FVector At = KeyMesh ? KeyMesh->GetComponentLocation() : GetActorLocation();
        UGameplayStatics::PlaySoundAtLocation(this, PickupSound, At, FRotator::ZeroRotator, 1.0f, 1.0f, 0.0f);
    }
}
