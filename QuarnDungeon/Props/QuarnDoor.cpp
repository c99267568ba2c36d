/*
 * Runs a swinging or sliding dungeon door with an optional lock and automatic closing. The
 * authority changes bOpen, bUnlocked and SwingSign through Interact, SetOpen and the close timer;
 * clients react in OnRep_State. Each machine moves its own Openness toward bOpen in Tick, which
 * switches itself off once nothing is left to do, so code that changes the state must switch it on
 * again.
 */
#include "Props/QuarnDoor.h"

#include "Game/GameplayStatics.h"
#include "Net/NetDriver.h"
#include "World/LightComponent.h"
#include "World/PrimitiveComponent.h"
#include "World/QuarnDungeon.h"

#include <algorithm>
#include <cmath>

namespace
{
// Sounds of props play this far above the root.
const FVector SoundLift(0.0f, 0.0f, 150.0f);

// Compares squares to avoid a root: values closer than 0.0001 count as equal.
bool Settled(float A, float B)
{
    return (A - B) * (A - B) < 1e-8f;
}

// Quadratic ease in and out.
float Ease(float O)
{
    // Both halves meet at 0.5. An O of 0.25 gives 0.125 and 0.75 gives 0.875.
    return O < 0.5f ? 2.0f * O * O : 1.0f - (2.0f - 2.0f * O) * (2.0f - 2.0f * O) / 2.0f;
}

// The lock hangs on the leaf and moves with it. It has no collision and no effect on navigation,
// so it is purely visual.
UStaticMeshComponent* MakeLockMesh(AActor* Owner, const char* Name, USceneComponent* Leaf, const FVector& Location,
                                   const FRotator& Rotation)
{
    auto* Mesh = Owner->CreateDefaultSubobject<UStaticMeshComponent>(FName(Name));
    Mesh->SetupAttachment(Leaf);
    Mesh->SetRelativeLocationAndRotation(Location, Rotation);
    Mesh->SetCollisionEnabled(ECollisionEnabled::NoCollision);
    Mesh->SetCanEverAffectNavigation(false);
    return Mesh;
}
} // namespace

QUARN_IMPLEMENT_CLASS(AQuarnDoor, "QuarnDungeon");

void AQuarnDoor::RegisterReflection(TClassBuilder<AQuarnDoor>& B)
{
    B.Implements<IQuarnInteractable>();
    B.Property("Root", &AQuarnDoor::Root);
    B.Property("Hinge", &AQuarnDoor::Hinge);
    B.Property("Leaf", &AQuarnDoor::Leaf);
    B.Property("LockMesh", &AQuarnDoor::LockMesh);
    B.Property("LockMeshBack", &AQuarnDoor::LockMeshBack);
    B.Property("LockLight", &AQuarnDoor::LockLight);
    B.Property("LockLightBack", &AQuarnDoor::LockLightBack);
    B.Property("HalfWidth", &AQuarnDoor::HalfWidth, CPF_Edit);
    B.Property("bSliding", &AQuarnDoor::bSliding, CPF_Edit);
    B.Property("OpenAngle", &AQuarnDoor::OpenAngle, CPF_Edit);
    B.Property("SlideDistance", &AQuarnDoor::SlideDistance, CPF_Edit);
    B.Property("OpenTime", &AQuarnDoor::OpenTime, CPF_Edit);
    B.Property("AutoCloseSeconds", &AQuarnDoor::AutoCloseSeconds, CPF_Edit);
    B.Property("OpenSound", &AQuarnDoor::OpenSound, CPF_Edit);
    B.Property("CloseSound", &AQuarnDoor::CloseSound, CPF_Edit);
    B.Property("LockedSound", &AQuarnDoor::LockedSound, CPF_Edit);
    B.Property("UnlockSound", &AQuarnDoor::UnlockSound, CPF_Edit);
    B.Property("LockId", &AQuarnDoor::LockId, CPF_Replicated);
    // bOpen and bUnlocked share one notify, so OnRep_State can run when only the lock changed;
    // PlayStateSound allows for that.
    B.Property("bOpen", &AQuarnDoor::bOpen, CPF_None, "OnRep_State");
    B.Property("bUnlocked", &AQuarnDoor::bUnlocked, CPF_None, "OnRep_State");
    B.Property("SwingSign", &AQuarnDoor::SwingSign, CPF_Replicated);
    B.Function("SetOpen", &AQuarnDoor::SetOpen, FUNC_Callable | FUNC_AuthorityOnly, {"bNewOpen", "By"});
    B.Function("IsLocked", &AQuarnDoor::IsLocked, FUNC_Callable | FUNC_Pure);
    B.Function("GetInteractPrompt", &AQuarnDoor::GetInteractPrompt, FUNC_Callable | FUNC_Pure, {"User"});
    B.Function("Interact", &AQuarnDoor::Interact, FUNC_Callable, {"User"});
    B.Function("MulticastLockedRattle", &AQuarnDoor::MulticastLockedRattle, FUNC_NetMulticast);
    B.Function("OnRep_State", &AQuarnDoor::OnRep_State, FUNC_None);
}

AQuarnDoor::AQuarnDoor()
{
    PrimaryActorTick.bCanEverTick = true;
    bReplicates = true;
    NetUpdateFrequency = 5.0f;

    Root = CreateDefaultSubobject<USceneComponent>(FName("Root"));
    SetRootComponent(Root);
    Hinge = CreateDefaultSubobject<USceneComponent>(FName("Hinge"));
    Hinge->SetupAttachment(Root);
    // Provisional offset; BeginPlay replaces it using HalfWidth, which can be edited per door.
    Hinge->SetRelativeLocation(FVector(0.0f, 110.0f, 0.0f));
    Leaf = CreateDefaultSubobject<UStaticMeshComponent>(FName("Leaf"));
    Leaf->SetupAttachment(Hinge);
    Leaf->SetCollisionProfileName(FName("BlockAll"));
    // A door is passable when open: navigation runs through doorways.
    Leaf->SetCanEverAffectNavigation(false);
    LockMesh = MakeLockMesh(this, "Lock", Leaf, FVector(7.0f, -170.0f, 140.0f), FRotator::ZeroRotator);
    LockMeshBack = MakeLockMesh(this, "LockBack", Leaf, FVector(-7.0f, -170.0f, 140.0f), FRotator(0.0f, 180.0f, 0.0f));
    LockLight = CreateLockLight(FName("LockLight"), 60.0f);
    LockLightBack = CreateLockLight(FName("LockLightBack"), -60.0f);
}

UPointLightComponent* AQuarnDoor::CreateLockLight(FName Name, float OffsetX)
{
    auto* Light = CreateDefaultSubobject<UPointLightComponent>(std::move(Name));
    Light->SetupAttachment(Leaf);
    Light->SetRelativeLocation(FVector(OffsetX, -110.0f, 170.0f));
    Light->SetAttenuationRadius(320.0f);
    Light->SetIntensity(1800.0f);
    Light->SetCastShadows(false);
    // Hidden until UpdateLockVisuals finds the door locked.
    Light->SetVisibility(false, true);
    return Light;
}

void AQuarnDoor::BeginPlay()
{
    Super::BeginPlay();
    if (Hinge)
    {
        Hinge->SetRelativeLocation(FVector(0.0f, HalfWidth, 0.0f));
    }
    Openness = bOpen ? 1.0f : 0.0f;
    // Records the starting state as already heard, so a door that begins open makes no sound.
    bSoundedOpen = bOpen;
    UpdateLockVisuals();
    // Poses the leaf now; a settled door turns its tick off here.
    Tick(0.0f);
}

void AQuarnDoor::Tick(float DeltaSeconds)
{
    Super::Tick(DeltaSeconds);

    const float Target = bOpen ? 1.0f : 0.0f;
    // The floor of 0.05 seconds avoids division by zero or a negative step when OpenTime is set to
    // such a value.
    const float Step = DeltaSeconds / std::max(OpenTime, 0.05f);
    Openness = Openness < Target ? std::min(Openness + Step, Target) : std::max(Openness - Step, Target);
    if (Settled(Openness, Target))
    {
        Openness = Target;
    }

    const float E = Ease(Openness);
    if (bSliding)
    {
        if (Leaf)
        {
            // A sliding door moves the leaf along the hinge's Y axis and keeps the hinge
            // unrotated; a swinging door turns only the hinge.
            Leaf->SetRelativeLocation(FVector(0.0f, E * SlideDistance, 0.0f));
        }
        if (Hinge)
        {
            Hinge->SetRelativeRotation(FRotator::ZeroRotator);
        }
    }
    else if (Hinge)
    {
        Hinge->SetRelativeRotation(FRotator(0.0f, E * OpenAngle * static_cast<float>(SwingSign), 0.0f));
    }

    if (HasAuthority() && bOpen && AutoCloseSeconds > 0.0f)
    {
        // Counts from the moment of opening, so the time the leaf takes to move is included in
        // AutoCloseSeconds. Only the authority counts; clients learn of the closing through bOpen.
        OpenElapsed += DeltaSeconds;
        if (OpenElapsed > AutoCloseSeconds)
        {
            // Dormancy is flushed before the replicated value changes, here and in the other state
            // changes, so that the change is sent.
            FlushNetDormancy();
            bOpen = false;
            OpenElapsed = 0.0f;
            UpdateLockVisuals();
            PlayStateSound();
        }
    }

    // bOpen is read again because the timer above may just have cleared it, and then the closing
    // movement still needs ticks. An open door with automatic closing keeps ticking even when at
    // rest.
    if (Settled(Openness, bOpen ? 1.0f : 0.0f) && (!bOpen || AutoCloseSeconds <= 0.0f))
    {
        SetActorTickEnabled(false);
    }
}

// Changes the state on the authority; calls on clients or with the current state do nothing. By
// may be null, in which case the last swing direction is kept.
void AQuarnDoor::SetOpen(bool bNewOpen, AActor* By)
{
    if (!HasAuthority() || bNewOpen == bOpen)
    {
        return;
    }
    if (bNewOpen && IsValid(By))
    {
        const FVector Local = GetActorTransform().InverseTransformPosition(By->GetActorLocation());
        // Swing away from the opener: toward -X for an opener on the +X face.
        SwingSign = Local.X >= 0.0f ? -1 : 1;
    }
    FlushNetDormancy();
    bOpen = bNewOpen;
    // Restarts the close timer, so time left from an earlier opening doesn't shorten this one.
    OpenElapsed = 0.0f;
    UpdateLockVisuals();
    PlayStateSound();
    SetActorTickEnabled(true);
}

// An unlocked door toggles. A locked one opens if the dungeon holds its key, and otherwise rattles
// on every machine.
void AQuarnDoor::Interact(APawn* User)
{
    if (!HasAuthority())
    {
        return;
    }
    if (!IsLocked())
    {
        SetOpen(!bOpen, User);
        return;
    }
    AQuarnDungeon* Dungeon = GetOwningDungeon(this);
    if (Dungeon && Dungeon->HasKey(LockId))
    {
        FlushNetDormancy();
        // Must be set before UpdateLockVisuals, which reads the lock state to hide the lock.
        bUnlocked = true;
        // SetOpen below does this too, but not for a door someone already opened.
        UpdateLockVisuals();
        PlayAboveRoot(UnlockSound);
        Dungeon->NotifyLockOpened(LockId, User);
        SetOpen(true, User);
        return;
    }
    CallNetFunctionByName(this, "MulticastLockedRattle");
}

FText AQuarnDoor::GetInteractPrompt(APawn* User) const
{
    (void)User;
    if (!IsLocked())
    {
        return bOpen ? FText::Localized("Quarn", "Close", "Close") : FText::Localized("Quarn", "Open", "Open");
    }
    // Follows the same tests as Interact, so the prompt names what a use would do. A door without
    // an owning dungeon reads as locked.
    const AQuarnDungeon* Dungeon = GetOwningDungeon(this);
    if (Dungeon && Dungeon->HasKey(LockId))
    {
        return FText::Localized("Quarn", "Unlock", "Unlock");
    }
    return FText::Localized("Quarn", "Locked", "Locked - find the key");
}

void AQuarnDoor::MulticastLockedRattle()
{
    PlayAboveRoot(LockedSound);
    // A small jolt of the leaf that settles back at the normal speed.
    Openness = 0.04f;
    SetActorTickEnabled(true);
}

void AQuarnDoor::OnRep_State()
{
    UpdateLockVisuals();
    // A copy that arrives before its begin play takes its state as it is (begin play
    // records it) rather than replaying a transition it never saw.
    if (HasActorBegunPlay())
    {
        PlayStateSound();
    }
    // The tick may have switched itself off while the door was at rest; without this the new state
    // would not be animated.
    SetActorTickEnabled(true);
}

// Shows or hides both lock meshes and both lights to match IsLocked, and tints the lights in the
// key's color. Safe to repeat, since it only derives visuals from the current state.
void AQuarnDoor::UpdateLockVisuals()
{
    const bool bLocked = IsLocked();
    for (USceneComponent* Part : {static_cast<USceneComponent*>(LockMesh), static_cast<USceneComponent*>(LockMeshBack),
                                  static_cast<USceneComponent*>(LockLight),
                                  static_cast<USceneComponent*>(LockLightBack)})
    {
        if (IsValid(Part))
        {
            Part->SetVisibility(bLocked, true);
        }
    }
    if (bLocked)
    {
        const FLinearColor Color = AQuarnDungeon::GetKeyColor(LockId);
        for (UPointLightComponent* Light : {LockLight, LockLightBack})
        {
            if (IsValid(Light))
            {
                Light->SetLightColor(Color, true);
            }
        }
    }
}

void AQuarnDoor::PlayStateSound()
{
    // Plays a sound only when bOpen differs from the last state heard. An unlock notify alone is
    // silent, and two notifies for one opening give one sound.
    if (bOpen == bSoundedOpen)
    {
        return;
    }
    bSoundedOpen = bOpen;
    PlayAboveRoot(bOpen ? OpenSound : CloseSound);
}

void AQuarnDoor::PlayAboveRoot(USoundBase* Sound) const
{
    if (Sound)
    {
        UGameplayStatics::PlaySoundAtLocation(this, Sound, GetActorLocation() + SoundLift, FRotator::ZeroRotator,
                                              1.0f, 1.0f, 0.0f);
    }
}
