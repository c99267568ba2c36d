/*
 * Carries an actor from spawning to destruction and ties it to its components, its owner and its
 * world. Spawning places the root, registers the components, runs construction and then begins
 * play once the world has; the net path splits off that last step. Flags for initialised, begun
 * and ended play keep each stage from running twice. The actor stores no transform: placement
 * calls go to the root component, with neutral answers when there is none. Owner and Children are
 * two ends of one link and must change together.
 */
#include "World/Actor.h"

#include "World/PrimitiveComponent.h"
#include "World/World.h"

#include <algorithm>

QUARN_IMPLEMENT_CLASS(AActor, "EngineWorld");

void AActor::RegisterReflection(TClassBuilder<AActor>& Builder)
{
    Builder.Property("Tags", &AActor::Tags, CPF_Edit);
    Builder.Property("bHidden", &AActor::bHidden, CPF_Edit);
    Builder.Property("bActorEnableCollision", &AActor::bActorEnableCollision, CPF_Edit);
    Builder.Property("bReplicates", &AActor::bReplicates, CPF_Edit);
    Builder.Property("bAlwaysRelevant", &AActor::bAlwaysRelevant, CPF_Edit);
    Builder.Property("bReplicateMovement", &AActor::bReplicateMovement, CPF_Edit);
    Builder.Property("NetUpdateFrequency", &AActor::NetUpdateFrequency, CPF_Edit);
    Builder.Property("InitialLifeSpan", &AActor::InitialLifeSpan, CPF_Edit);
    Builder.Property("Owner", &AActor::Owner, CPF_Transient);
    Builder.Property("RootComponent", &AActor::RootComponent, CPF_Edit);
}

AActor::AActor() = default;

void AActor::SetActorTickEnabled(bool bEnabled)
{
    PrimaryActorTick.SetTickFunctionEnable(bEnabled);
}

bool AActor::ActorHasTag(const FName& Tag) const
{
    // A None tag never matches, even if Tags holds one.
    return !Tag.IsNone() && std::find(Tags.begin(), Tags.end(), Tag) != Tags.end();
}

// Moves this actor from the old owner's Children to the new one's; null just detaches it. The
// early return for an unchanged owner also prevents a second entry in Children.
void AActor::SetOwner(AActor* NewOwner)
{
    if (NewOwner == Owner)
    {
        return;
    }
    // No cycles of ownership.
    for (AActor* Above = NewOwner; Above; Above = Above->Owner)
    {
        if (Above == this)
        {
            return;
        }
    }
    if (IsValid(Owner))
    {
        std::erase(Owner->Children, this);
    }
    Owner = NewOwner;
    if (Owner)
    {
        Owner->Children.push_back(this);
    }
}

void AActor::SetActorHiddenInGame(bool bNewHidden)
{
    bHidden = bNewHidden;
}

void AActor::SetActorEnableCollision(bool bNewActorEnableCollision)
{
    if (bActorEnableCollision == bNewActorEnableCollision)
    {
        return;
    }
    // Stored before the loop so that a component reading the flag in its handler sees the new
    // value. The loop walks the live list, so handlers must not add or remove components of this
    // actor.
    bActorEnableCollision = bNewActorEnableCollision;
    for (UActorComponent* Component : OwnedComponents)
    {
        if (UPrimitiveComponent* Primitive = Cast<UPrimitiveComponent>(Component))
        {
            Primitive->OnActorEnableCollisionChanged();
        }
    }
}

FVector AActor::GetVelocity() const
{
    return RootComponent ? RootComponent->GetComponentVelocity() : FVector::ZeroVector;
}

void AActor::SetReplicates(bool bInReplicates)
{
    bReplicates = bInReplicates;
    // Only the authority derives RemoteRole from the replication flag; elsewhere the roles stay as
    // SetRoles left them.
    if (Role == ROLE_Authority)
    {
        RemoteRole = bReplicates ? ROLE_SimulatedProxy : ROLE_None;
    }
}

void AActor::SetRoles(ENetRole LocalRole, ENetRole InRemoteRole)
{
    Role = LocalRole;
    RemoteRole = InRemoteRole;
}

ENetMode AActor::GetNetMode() const
{
    const UWorld* World = GetWorld();
    return World ? World->GetNetMode() : NM_Standalone;
}

// Keeps the end as an absolute world time, with 0 for no limit. Called at 12 seconds with 5, it
// stores 17, and GetLifeSpan at 15 returns 2. Without a world only InitialLifeSpan is kept, and
// DispatchBeginPlay starts the count from it.
void AActor::SetLifeSpan(float InLifespan)
{
    InitialLifeSpan = InLifespan;
    const UWorld* World = GetWorld();
    LifeSpanEndsAt = (InLifespan > 0.0f && World) ? World->GetTimeSeconds() + InLifespan : 0.0;
}

// Zero means either no limit or a span that has already run out.
float AActor::GetLifeSpan() const
{
    const UWorld* World = GetWorld();
    if (LifeSpanEndsAt <= 0.0 || !World)
    {
        return 0.0f;
    }
    return std::max(0.0f, static_cast<float>(LifeSpanEndsAt - World->GetTimeSeconds()));
}

bool AActor::SetRootComponent(USceneComponent* NewRootComponent)
{
    // The root must belong to this actor; null is accepted and clears it.
    if (NewRootComponent && NewRootComponent->GetOwner() != this)
    {
        return false;
    }
    RootComponent = NewRootComponent;
    return true;
}

// A null ComponentClass accepts every class; components being destroyed are left out.
std::vector<UActorComponent*> AActor::GetComponentsByTag(const UClass* ComponentClass, const FName& Tag) const
{
    std::vector<UActorComponent*> Out;
    for (UActorComponent* Component : OwnedComponents)
    {
        if (!Component->IsBeingDestroyed() && (!ComponentClass || Component->IsA(ComponentClass)) &&
            Component->ComponentHasTag(Tag))
        {
            Out.push_back(Component);
        }
    }
    return Out;
}

void AActor::AddOwnedComponent(UActorComponent* Component)
{
    if (std::find(OwnedComponents.begin(), OwnedComponents.end(), Component) == OwnedComponents.end())
    {
        OwnedComponents.push_back(Component);
    }
}

void AActor::RemoveOwnedComponent(UActorComponent* Component)
{
    std::erase(OwnedComponents, Component);
    // Clears the root along with its list entry, so the transform calls don't reach a component
    // the actor no longer owns. No other component takes its place.
    if (RootComponent == Component)
    {
        RootComponent = nullptr;
    }
}

void AActor::RegisterAllComponents()
{
    // Parents first, so that children compute their transforms from placed parents.
    if (RootComponent)
    {
        RootComponent->RegisterComponent();
    }
    // Works on a copy, since registering a component may change OwnedComponents and invalidate the
    // iteration. A root in the list comes up again here, so RegisterComponent has to accept a
    // repeated call.
    const std::vector<UActorComponent*> Components = OwnedComponents;
    for (UActorComponent* Component : Components)
    {
        if (IsValid(Component))
        {
            Component->RegisterComponent();
        }
    }
    if (RootComponent)
    {
        // Refreshes the transforms from the root once the whole set is registered.
        RootComponent->UpdateComponentToWorld();
    }
}

void AActor::UnregisterAllComponents()
{
    const std::vector<UActorComponent*> Components = OwnedComponents;
    for (UActorComponent* Component : Components)
    {
        Component->UnregisterComponent();
    }
}

FTransform AActor::GetActorTransform() const
{
    return RootComponent ? RootComponent->GetComponentTransform() : FTransform::Identity;
}

FVector AActor::GetActorLocation() const
{
    return RootComponent ? RootComponent->GetComponentLocation() : FVector::ZeroVector;
}

FRotator AActor::GetActorRotation() const
{
    return RootComponent ? RootComponent->GetComponentRotation() : FRotator::ZeroRotator;
}

FQuat AActor::GetActorQuat() const
{
    return RootComponent ? RootComponent->GetComponentQuat() : FQuat::Identity;
}

FVector AActor::GetActorScale3D() const
{
    return RootComponent ? RootComponent->GetComponentScale() : FVector::OneVector;
}

FVector AActor::GetActorForwardVector() const
{
    return RootComponent ? RootComponent->GetForwardVector() : FVector::ForwardVector;
}

FVector AActor::GetActorRightVector() const
{
    return RootComponent ? RootComponent->GetRightVector() : FVector::RightVector;
}

FVector AActor::GetActorUpVector() const
{
    return RootComponent ? RootComponent->GetUpVector() : FVector::UpVector;
}

// True means there was a root to move, not that it got all the way; a sweep's result is in Hit.
bool AActor::SetActorLocation(const FVector& NewLocation, bool bSweep, FHitResult* Hit, ETeleportType Teleport)
{
    if (!RootComponent)
    {
        return false;
    }
    RootComponent->SetWorldLocation(NewLocation, bSweep, Hit, Teleport);
    return true;
}

bool AActor::SetActorRotation(const FRotator& NewRotation, ETeleportType Teleport)
{
    if (!RootComponent)
    {
        return false;
    }
    RootComponent->SetWorldRotation(NewRotation, false, nullptr, Teleport);
    return true;
}

bool AActor::SetActorLocationAndRotation(const FVector& NewLocation, const FRotator& NewRotation, bool bSweep,
                                         FHitResult* Hit, ETeleportType Teleport)
{
    if (!RootComponent)
    {
        return false;
    }
    RootComponent->SetWorldLocationAndRotation(NewLocation, NewRotation, bSweep, Hit, Teleport);
    return true;
}

bool AActor::SetActorTransform(const FTransform& NewTransform, bool bSweep, FHitResult* Hit, ETeleportType Teleport)
{
    if (!RootComponent)
    {
        return false;
    }
    RootComponent->SetWorldTransform(NewTransform, bSweep, Hit, Teleport);
    return true;
}

void AActor::SetActorScale3D(const FVector& NewScale)
{
    if (RootComponent)
    {
        RootComponent->SetWorldScale3D(NewScale);
    }
}

void AActor::SetActorRelativeLocation(const FVector& NewRelativeLocation)
{
    if (RootComponent)
    {
        RootComponent->SetRelativeLocation(NewRelativeLocation);
    }
}

// A test call moves nothing and only reports whether there is a root. A real one goes without a
// sweep and is marked as a physics teleport.
bool AActor::TeleportTo(const FVector& DestLocation, const FRotator& DestRotation, bool bIsATest, bool)
{
    if (!RootComponent)
    {
        return false;
    }
    if (!bIsATest)
    {
        RootComponent->SetWorldLocationAndRotation(DestLocation, DestRotation, false, nullptr,
                                                   ETeleportType::TeleportPhysics);
    }
    return true;
}

bool AActor::AttachToActor(AActor* Parent, const FAttachmentTransformRules& Rules, FName SocketName)
{
    // IsValid comes first so that the parent's root is never asked for through a null pointer.
    return IsValid(Parent) && AttachToComponent(Parent->GetRootComponent(), Rules, std::move(SocketName));
}

bool AActor::AttachToComponent(USceneComponent* Parent, const FAttachmentTransformRules& Rules, FName SocketName)
{
    return RootComponent && Parent && RootComponent->AttachToComponent(Parent, Rules, std::move(SocketName));
}

void AActor::DetachFromActor(const FDetachmentTransformRules& Rules)
{
    if (RootComponent)
    {
        RootComponent->DetachFromComponent(Rules);
    }
}

AActor* AActor::GetAttachParentActor() const
{
    const USceneComponent* Parent = RootComponent ? RootComponent->GetAttachParent() : nullptr;
    return Parent ? Parent->GetOwner() : nullptr;
}

UWorld* AActor::GetWorld() const
{
    return WorldPrivate;
}

ULevel* AActor::GetLevel() const
{
    return LevelPrivate;
}

// Repeated calls succeed without doing anything. An actor in a world leaves destruction to that
// world; one without a world is only marked here.
bool AActor::Destroy(bool bNetForce, bool bShouldModifyLevel)
{
    if (IsPendingKillPending())
    {
        return true;
    }
    if (UWorld* World = GetWorld())
    {
        return World->DestroyActor(this, bNetForce, bShouldModifyLevel);
    }
    bActorIsBeingDestroyed = true;
    MarkPendingKill();
    return true;
}

// Runs at most once per actor, since InitializeSpawned sets bActorInitialized. In a world that
// hasn't begun play, the actor is set up but DispatchBeginPlay is left for later.
void AActor::FinishSpawning(const FTransform& Transform, bool)
{
    if (bActorInitialized || IsPendingKillPending())
    {
        return;
    }
    InitializeSpawned(Transform);
    UWorld* World = GetWorld();
    // Pending kill is tested again because construction may have destroyed the actor.
    if (World && World->HasBegunPlay() && !IsPendingKillPending())
    {
        DispatchBeginPlay();
    }
}

// Stops short of begin play, which PostNetInit dispatches separately, so the caller can apply
// state in between.
void AActor::FinishSpawningForNet(const FTransform& Transform)
{
    if (!bActorInitialized && !IsPendingKillPending())
    {
        InitializeSpawned(Transform);
    }
}

void AActor::PostNetInit()
{
    UWorld* World = GetWorld();
    if (bActorInitialized && World && World->HasBegunPlay() && !IsPendingKillPending())
    {
        DispatchBeginPlay();
    }
}

void AActor::InitializeSpawned(const FTransform& Transform)
{
    // Set before anything else so that a nested FinishSpawning, say from OnConstruction, returns
    // at once. The root is placed before registration so that components register at their final
    // position.
    bActorInitialized = true;
    if (RootComponent)
    {
        RootComponent->SetWorldTransform(Transform);
    }
    RegisterAllComponents();
    OnConstruction(Transform);
    // OnConstruction may destroy the actor, in which case the remaining setup is skipped.
    if (IsPendingKillPending())
    {
        return;
    }
    PostInitializeComponents();
}

void AActor::PostInitializeComponents()
{
    // Replaces any tick state set earlier through SetActorTickEnabled with the configured starting
    // value.
    PrimaryActorTick.SetTickFunctionEnable(PrimaryActorTick.bStartWithTickEnabled);
}

void AActor::DispatchBeginPlay()
{
    if (bActorHasBegunPlay || IsPendingKillPending())
    {
        return;
    }
    // Both flags change before BeginPlay runs, so a nested call can't start play twice and a later
    // RouteEndPlay gets through.
    bActorHasBegunPlay = true;
    bRoutedEndPlay = false;
    // The life span starts before BeginPlay, so a SetLifeSpan call made inside BeginPlay has the
    // last word.
    if (InitialLifeSpan > 0.0f)
    {
        SetLifeSpan(InitialLifeSpan);
    }
    BeginPlay();
}

void AActor::BeginPlay()
{
    // A copy, because a component's BeginPlay may add or remove components. Those added meanwhile
    // aren't visited by this loop.
    const std::vector<UActorComponent*> Components = OwnedComponents;
    for (UActorComponent* Component : Components)
    {
        if (IsValid(Component) && Component->IsRegistered() && !Component->HasBegunPlay())
        {
            Component->BeginPlay();
        }
    }
}

void AActor::Tick(float DeltaSeconds)
{
    (void)DeltaSeconds;
}

void AActor::RouteEndPlay(EEndPlayReason::Type Reason)
{
    if (bRoutedEndPlay)
    {
        return;
    }
    // Set before EndPlay to stop recursion, and set even if play never began, in which case
    // EndPlay is skipped.
    bRoutedEndPlay = true;
    if (bActorHasBegunPlay)
    {
        EndPlay(Reason);
    }
}

void AActor::EndPlay(EEndPlayReason::Type EndPlayReason)
{
    // Cleared first, which lets DispatchBeginPlay start play again later. Only components that
    // have begun play are ended, keeping their calls paired.
    bActorHasBegunPlay = false;
    const std::vector<UActorComponent*> Components = OwnedComponents;
    for (UActorComponent* Component : Components)
    {
        if (IsValid(Component) && Component->HasBegunPlay())
        {
            Component->EndPlay(EndPlayReason);
        }
    }
}

// Cuts the links others hold to this actor before the base class goes on with destruction: the
// owner's entry, the children's Owner pointers and the world's record.
void AActor::BeginDestroy()
{
    bActorIsBeingDestroyed = true;
    if (Owner)
    {
        std::erase(Owner->Children, this);
    }
    for (AActor* Child : Children)
    {
        // A child that already names another owner keeps it.
        if (Child->Owner == this)
        {
            Child->Owner = nullptr;
        }
    }
    Children.clear();
    if (WorldPrivate)
    {
        WorldPrivate->ForgetActor(this);
    }
    Super::BeginDestroy();
}
