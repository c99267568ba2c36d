/*
 * Runs a hovering light whose flight is planned at intervals and carried out each tick.
 * UpdateSight picks a target or a wander point and refills PathPoints, FollowPath uses those
 * points up from the front, and KnockBackPlayers then tests distances from the new position.
 * bChasing sets the flying speed, the replanning interval and the colour, while bDispelled ends
 * all three steps for good. The two look methods are shared by the authority, which calls them
 * directly, and by the OnRep functions.
 */
#include "Props/QuarnWisp.h"

#include "Game/Character.h"
#include "Game/GameFramework.h"
#include "Game/GameplayStatics.h"
#include "World/Audio.h"
#include "World/NavigationSystem.h"
#include "World/World.h"

#include <cmath>
#include <cstdlib>

QUARN_IMPLEMENT_CLASS(AQuarnWisp, "QuarnDungeon");

namespace
{
// 1 / 32767 scaled: a 15-bit value becomes 0 to 10 s of bob phase, or 0 to 500 units.
constexpr float BobPhasePerDraw = 0.00030518509f;
constexpr float WanderPerDraw = 0.015259255f;
constexpr float WanderHalfRange = 250.0f;
constexpr float WanderReachSquared = 360000.0f; // 600 units
constexpr float ChaseGoalDrop = 90.0f;
const FName SightTag("QuarnWispSight");

// The horizontal unit direction from From to To; zero when they are (nearly) above
// each other.
FVector HorizontalAway(const FVector& From, const FVector& To)
{
    // Height is ignored, so a launch built on this has the same sideways strength on slopes. The
    // negated test also catches NaN, which would otherwise reach the square root.
    const float DX = To.X - From.X;
    const float DY = To.Y - From.Y;
    const float DistSq = DX * DX + DY * DY;
    if (!(DistSq >= FMath::SmallNumber))
    {
        return FVector::ZeroVector;
    }
    const float Scale = 1.0f / std::sqrt(DistSq);
    return FVector(DX * Scale, DY * Scale, 0.0f);
}
} // namespace

// The notification names given for bChasing and bDispelled must match the functions registered at
// the end, because they are linked by text alone.
void AQuarnWisp::RegisterReflection(TClassBuilder<AQuarnWisp>& B)
{
    B.Property("Collision", &AQuarnWisp::Collision);
    B.Property("Mesh", &AQuarnWisp::Mesh);
    B.Property("Glow", &AQuarnWisp::Glow);
    B.Property("Speed", &AQuarnWisp::Speed, CPF_Edit);
    B.Property("SightRange", &AQuarnWisp::SightRange, CPF_Edit);
    B.Property("HoverHeight", &AQuarnWisp::HoverHeight, CPF_Edit);
    B.Property("AlertSound", &AQuarnWisp::AlertSound, CPF_Edit);
    B.Property("DispelSound", &AQuarnWisp::DispelSound, CPF_Edit);
    B.Property("bChasing", &AQuarnWisp::bChasing, CPF_None, "OnRep_Chasing");
    B.Property("bDispelled", &AQuarnWisp::bDispelled, CPF_None, "OnRep_Dispelled");
    B.Function("Dispel", &AQuarnWisp::Dispel, FUNC_Callable | FUNC_AuthorityOnly);
    B.Function("OnRep_Chasing", &AQuarnWisp::OnRep_Chasing, FUNC_None);
    B.Function("OnRep_Dispelled", &AQuarnWisp::OnRep_Dispelled, FUNC_None);
}

AQuarnWisp::AQuarnWisp()
{
    PrimaryActorTick.bCanEverTick = true;
    bReplicates = true;
    bReplicateMovement = true;
    NetUpdateFrequency = 20.0f;

    Collision = CreateDefaultSubobject<USphereComponent>("Collision");
    Collision->SetSphereRadius(40.0f);
    // The sphere overlaps and does not block. Contact is found by distance in KnockBackPlayers, so
    // no overlap event is needed.
    Collision->SetCollisionProfileName(FName("OverlapAllDynamic"));
    Collision->SetCanEverAffectNavigation(false);
    SetRootComponent(Collision);

    Mesh = CreateDefaultSubobject<UStaticMeshComponent>("Mesh");
    Mesh->SetupAttachment(Collision);
    Mesh->SetCollisionEnabled(ECollisionEnabled::NoCollision);
    Mesh->SetCanEverAffectNavigation(false);
    Mesh->SetRelativeScale3D(FVector(1.2f, 1.2f, 1.2f));

    Glow = CreateDefaultSubobject<UPointLightComponent>("Glow");
    Glow->SetupAttachment(Collision);
    Glow->SetAttenuationRadius(700.0f);
    Glow->SetIntensity(3500.0f);
    Glow->SetLightColor(IdleColor());
    Glow->SetCastShadows(false);
}

// The mask keeps any source, even one with negative or larger values, within 0 to 32767, the range
// the per-draw factors are scaled for. A draw of 32767 gives a bob phase of 10 s.
int32 AQuarnWisp::DrawRandom()
{
    const int32 Value = RandomSource ? RandomSource() : std::rand();
    return Value & 0x7fff;
}

void AQuarnWisp::BeginPlay()
{
    Super::BeginPlay();
    // Only the authority lifts the actor. A client doing the same would add HoverHeight to a
    // position that is already replicated.
    if (HasAuthority())
    {
        SetActorLocation(GetActorLocation() + FVector(0.0f, 0.0f, HoverHeight));
    }
    HomeLocation = GetActorLocation();
    // A random phase keeps neighbouring wisps from bobbing in step. Each machine draws its own,
    // which is harmless because only the mesh uses it.
    const int32 R = DrawRandom();
    BobTime = static_cast<float>(R) * BobPhasePerDraw;
}

void AQuarnWisp::Tick(float DeltaSeconds)
{
    Super::Tick(DeltaSeconds);
    BobTime += DeltaSeconds;
    if (Mesh)
    {
        // The offset is relative to Collision, so the bob of 8 units never disturbs the actor
        // location that path and distance tests use.
        Mesh->SetRelativeLocationAndRotation(FVector(0.0f, 0.0f, 8.0f * std::sin(2.3f * BobTime)),
                                             FRotator(0.0f, 50.0f * BobTime, 0.0f));
    }

    if (!HasAuthority() || bDispelled)
    {
        return;
    }
    SightTimer -= DeltaSeconds;
    KnockCooldown -= DeltaSeconds;
    // SightTimer starts at 0, so the first tick plans at once. The interval is taken from the
    // state before the update: a wisp that spots a player while idle keeps that first plan for 1.6
    // s, then replans every 0.4 s.
    if (SightTimer <= 0.0f)
    {
        SightTimer = bChasing ? ChaseReplanSeconds : IdleReplanSeconds;
        UpdateSight();
    }
    FollowPath(DeltaSeconds);
    if (KnockCooldown <= 0.0f)
    {
        KnockBackPlayers();
    }
}

void AQuarnWisp::FollowPath(float DeltaSeconds)
{
    if (PathPoints.empty())
    {
        return;
    }
    // At the default speed a tick of 0.1 s covers 23 units in a chase and 10.35 while wandering.
    const float Step = (bChasing ? 1.0f : WanderShare) * Speed * DeltaSeconds;
    if (!(Step > 0.0f))
    {
        return; // a speed of 0 or less (or NaN) would fly it away from its points
    }
    const FVector Location = GetActorLocation();
    const FVector ToPoint = PathPoints.front() - Location;
    if (ToPoint.Size() > Step)
    {
        SetActorLocation(Location + ToPoint.GetSafeNormal() * Step);
    }
    else
    {
        // A point within one step is reached exactly and dropped. The rest of the step is not
        // spent on the next point, so at most one point is used up per tick.
        SetActorLocation(PathPoints.front());
        PathPoints.erase(PathPoints.begin());
    }
}

void AQuarnWisp::KnockBackPlayers()
{
    const UWorld* World = GetWorld();
    if (!World)
    {
        return;
    }
    const FVector Location = GetActorLocation();
    bool bKnocked = false;
    for (APlayerController* Controller : World->GetPlayerControllerIterator())
    {
        ACharacter* Character = Controller ? Cast<ACharacter>(Controller->GetPawn()) : nullptr;
        if (!Character || FVector::DistSquared(Location, Character->GetActorLocation()) >= KnockRadius * KnockRadius)
        {
            continue;
        }
        const FVector Away = HorizontalAway(Location, Character->GetActorLocation());
        // Someone directly above or below gets a zero direction and is thrown only upward. The two
        // true flags replace the character's velocity instead of adding to it.
        Character->LaunchCharacter(FVector(Away.X * 700.0f, Away.Y * 700.0f, 250.0f), true, true);
        bKnocked = true;
    }
    // The cooldown starts after the loop, so everyone in reach is thrown in the same pass.
    if (bKnocked)
    {
        KnockCooldown = KnockCooldownSeconds;
    }
}

void AQuarnWisp::UpdateSight()
{
    UWorld* World = GetWorld();
    if (!World)
    {
        return;
    }
    const FVector Location = GetActorLocation();

    // Starting at SightRange lets one comparison serve as both the range limit and the search for
    // the nearest.
    float Best = SightRange;
    APawn* Target = nullptr;
    for (APlayerController* Controller : World->GetPlayerControllerIterator())
    {
        APawn* Pawn = Controller ? Controller->GetPawn() : nullptr;
        if (!Pawn)
        {
            continue;
        }
        const float Dist = FVector::Dist(Location, Pawn->GetActorLocation());
        if (!(Dist < Best))
        {
            continue;
        }
        // The wisp and the pawn are both ignored, so a hit means something stands between them.
        // With a hidden pawn at 600 and a visible one at 900, the second becomes the target.
        FCollisionQueryParams Params(SightTag, false, this);
        Params.AddIgnoredActor(Pawn);
        FHitResult Hit;
        if (!World->LineTraceSingleByChannel(Hit, Location, Pawn->GetActorLocation(), ECC_Visibility, Params))
        {
            Target = Pawn;
            Best = Dist;
        }
    }

    const bool bHasTarget = Target != nullptr;
    // Acting only on a change plays the alert once per chase, not at every replan.
    if (bHasTarget != bChasing)
    {
        bChasing = bHasTarget;
        ApplyChaseLook(bChasing);
    }

    FVector Goal;
    if (Target)
    {
        Goal = Target->GetActorLocation();
    }
    else
    {
        // The first draw goes to Y and the second to X, an order a scripted RandomSource depends
        // on. Draws of 0 and 32767 give offsets of -250 and +250, so the wander area is a square
        // around home.
        const int32 R1 = DrawRandom();
        const int32 R2 = DrawRandom();
        Goal.Y = HomeLocation.Y + static_cast<float>(R1) * WanderPerDraw - WanderHalfRange;
        Goal.X = HomeLocation.X + static_cast<float>(R2) * WanderPerDraw - WanderHalfRange;
        Goal.Z = HomeLocation.Z;
    }

    PathPoints.clear();
    if (UNavigationSystemV1::GetCurrent<UNavigationSystemV1>(World))
    {
        // Paths are searched near the ground, so the hover is taken off here and added back to
        // each point below.
        const FVector Start = Location - FVector(0.0f, 0.0f, HoverHeight);
        const FVector End = Goal - FVector(0.0f, 0.0f, bChasing ? ChaseGoalDrop : HoverHeight);
        const UNavigationPath* Path = UNavigationSystemV1::FindPathToLocationSynchronously(World, Start, End, this);
        if (Path && Path->IsValid())
        {
            // Point 0 is the start of the path, where the wisp already is.
            for (std::size_t Index = 1; Index < Path->PathPoints.size(); ++Index)
            {
                PathPoints.push_back(Path->PathPoints[Index] + FVector(0.0f, 0.0f, HoverHeight));
            }
        }
    }
    if (PathPoints.empty())
    {
        // No mesh or no path: straight at the player at home height, or to a wander
        // point only when it is near.
        const FVector Straight(Goal.X, Goal.Y, HomeLocation.Z);
        // If neither case holds, PathPoints stays empty and the wisp hangs in place until the next
        // sight update.
        if (bChasing || FVector::DistSquared(Location, Straight) < WanderReachSquared)
        {
            PathPoints.push_back(Straight);
        }
    }
}

// Losing the target only restores the idle colour, since the sound also requires bChasing.
void AQuarnWisp::ApplyChaseLook(bool bPlayAlert)
{
    if (bPlayAlert && bChasing && AlertSound)
    {
        UGameplayStatics::PlaySoundAtLocation(this, AlertSound, GetActorLocation());
    }
    if (Glow)
    {
        Glow->SetLightColor(bChasing ? ChaseColor() : IdleColor());
    }
}

void AQuarnWisp::ApplyDispelLook()
{
    if (Mesh)
    {
        // Glow hangs on Collision and not on Mesh, so hiding the mesh and its children leaves the
        // flash visible.
        Mesh->SetVisibility(false, true);
    }
    if (Glow)
    {
        Glow->SetIntensity(DispelGlowIntensity);
    }
    if (DispelSound)
    {
        UGameplayStatics::PlaySoundAtLocation(this, DispelSound, GetActorLocation());
    }
}

void AQuarnWisp::Dispel()
{
    if (!HasAuthority() || bDispelled)
    {
        return;
    }
    // Setting the flag first stops Tick's server work and makes a second call return early, so the
    // life span is not restarted. The remaining second gives the flag time to reach clients before
    // the actor goes.
    bDispelled = true;
    ApplyDispelLook();
    SetLifeSpan(1.0f);
}

void AQuarnWisp::OnRep_Chasing()
{
    ApplyChaseLook(true);
}

void AQuarnWisp::OnRep_Dispelled()
{
    // Replication can also report a change back to false, which must not play the flash.
    if (bDispelled)
    {
        ApplyDispelLook();
    }
}
