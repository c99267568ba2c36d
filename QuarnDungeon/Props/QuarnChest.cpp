/*
 * Runs a treasure chest that opens once. Interact, on the authority, sets bOpen, plays the sound
 * and tells the dungeon; clients receive bOpen and play the sound from OnRep_Open. Tick derives
 * the lid angle and glow from bOpen on each machine, so the animation itself is never replicated.
 */
#include "Props/QuarnChest.h"

#include "Game/GameplayStatics.h"
#include "Props/QuarnGlowLight.h"
#include "World/LightComponent.h"
#include "World/PrimitiveComponent.h"
#include "World/QuarnDungeon.h"

#include <algorithm>
#include <cmath>

namespace
{
// A full opening takes 1 / 1.2, about 0.83 seconds.
constexpr float LidSpeed = 1.2f; // openness per second
} // namespace

QUARN_IMPLEMENT_CLASS(AQuarnChest, "QuarnDungeon");

void AQuarnChest::RegisterReflection(TClassBuilder<AQuarnChest>& B)
{
    B.Implements<IQuarnInteractable>();
    B.Property("Body", &AQuarnChest::Body);
    B.Property("Lid", &AQuarnChest::Lid);
    B.Property("Glow", &AQuarnChest::Glow);
    B.Property("OpenSound", &AQuarnChest::OpenSound, CPF_Edit);
    B.Property("LidOpenPitch", &AQuarnChest::LidOpenPitch, CPF_Edit);
    // Names the function that runs on clients when a new value arrives; it must match the name
    // registered below.
    B.Property("bOpen", &AQuarnChest::bOpen, CPF_None, "OnRep_Open");
    B.Function("GetInteractPrompt", &AQuarnChest::GetInteractPrompt, FUNC_Callable | FUNC_Pure, {"User"});
    B.Function("Interact", &AQuarnChest::Interact, FUNC_Callable, {"User"});
    B.Function("OnRep_Open", &AQuarnChest::OnRep_Open, FUNC_None);
}

AQuarnChest::AQuarnChest()
{
    PrimaryActorTick.bCanEverTick = true;
    bReplicates = true;

    Body = CreateDefaultSubobject<UStaticMeshComponent>(FName("Body"));
    SetRootComponent(Body);
    Body->SetCollisionProfileName(FName("BlockAll"));
    Body->SetRelativeScale3D(FVector(1.3f, 1.3f, 1.3f));
    Lid = CreateDefaultSubobject<UStaticMeshComponent>(FName("Lid"));
    Lid->SetupAttachment(Body);
    Lid->SetRelativeLocation(FVector(-31.0f, 0.0f, 46.0f));
    Lid->SetCollisionProfileName(FName("BlockAll"));
    Glow = MakeGlowLight(this, Body, FVector(10.0f, 0.0f, 70.0f), 500.0f, 0.0f, FLinearColor(1.0f, 0.8f, 0.35f));
}

void AQuarnChest::BeginPlay()
{
    Super::BeginPlay();
    // A chest already open at begin play shows its lid fully raised instead of replaying the
    // animation.
    if (bOpen)
    {
        if (Lid)
        {
            Lid->SetRelativeRotation(FRotator(LidOpenPitch, 0.0f, 0.0f));
        }
        LidOpenness = 1.0f;
    }
}

void AQuarnChest::Tick(float DeltaSeconds)
{
    Super::Tick(DeltaSeconds);
    const float Target = bOpen ? 1.0f : 0.0f;
    const float Step = LidSpeed * DeltaSeconds;
    // Moves linearly toward the target, and the clamp prevents overshoot on a long frame. Easing
    // is applied only to the angle below.
    LidOpenness = LidOpenness < Target ? std::min(LidOpenness + Step, Target) : std::max(LidOpenness - Step, Target);
    if ((LidOpenness - Target) * (LidOpenness - Target) < 1e-8f)
    {
        LidOpenness = Target;
    }
    const float A = LidOpenness;
    if (Lid)
    {
        // Ease out.
        Lid->SetRelativeRotation(FRotator((1.0f - (1.0f - A) * (1.0f - A)) * LidOpenPitch, 0.0f, 0.0f));
    }
    if (Glow)
    {
        const UWorld* World = GetWorld();
        const float T = World ? static_cast<float>(World->GetTimeSeconds()) : 0.0f;
        const float Wave = std::sin(3.0f * T);
        // The pulse runs between 630 and 900 when closed and between 2450 and 3500 when fully
        // open. A blends the two ranges as the lid rises.
        Glow->SetIntensity(765.0f + 135.0f * Wave + A * (2210.0f + 390.0f * Wave));
    }
}

void AQuarnChest::Interact(APawn* User)
{
    // Clients stop here and wait for replication. The bOpen test keeps the treasure from being
    // announced twice.
    if (!HasAuthority() || bOpen)
    {
        return;
    }
    bOpen = true;
    PlayOpenSound();
    if (AQuarnDungeon* Dungeon = GetOwningDungeon(this))
    {
        // The room is looked up at a point 20 units above the chest's origin.
        const int32 RoomId = Dungeon->GetRoomAtLocation(GetActorLocation() + FVector(0.0f, 0.0f, 20.0f));
        Dungeon->NotifyTreasureOpened(User, RoomId);
    }
}

FText AQuarnChest::GetInteractPrompt(APawn* User) const
{
    (void)User;
    return bOpen ? FText::GetEmpty() : FText::Localized("Quarn", "OpenChest", "Open the chest");
}

void AQuarnChest::OnRep_Open()
{
    if (bOpen)
    {
        PlayOpenSound();
    }
}

void AQuarnChest::PlayOpenSound() const
{
    // A copy that arrives open (a late joiner) has not begun play: no sound for it.
    if (OpenSound && HasActorBegunPlay())
    {
        UGameplayStatics::PlaySoundAtLocation(this, OpenSound, GetActorLocation(), FRotator::ZeroRotator, 1.0f, 1.0f,
                                              0.0f);
    }
}
