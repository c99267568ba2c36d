/*
 * Ties a component to its actor, its world and its play state. PostInitProperties finds the owner,
 * and world access goes through that owner. RegisterComponent then joins the world, activates the
 * component and starts play when the actor is already playing. DestroyComponent undoes this: play
 * ends, the component unregisters, and it leaves the actor before it is marked for the purge.
 */
#include "World/ActorComponent.h"

#include "World/Actor.h"
#include "World/SceneComponent.h"
#include "World/World.h"

#include <algorithm>

QUARN_IMPLEMENT_CLASS(UActorComponent, "EngineWorld");

void UActorComponent::RegisterReflection(TClassBuilder<UActorComponent>& Builder)
{
    Builder.Property("ComponentTags", &UActorComponent::ComponentTags, CPF_Edit);
    Builder.Property("bAutoActivate", &UActorComponent::bAutoActivate, CPF_Edit);
    Builder.Property("bCanEverAffectNavigation", &UActorComponent::bCanEverAffectNavigation, CPF_Edit);
    Builder.Property("CreationMethod", &UActorComponent::CreationMethod, CPF_Transient);
}

// Searches the whole outer chain, so a component nested in another object still joins the nearest
// actor. Without one, OwnerPrivate stays null and RegisterComponent does nothing.
void UActorComponent::PostInitProperties()
{
    Super::PostInitProperties();
    for (UObject* Outer = GetOuter(); Outer; Outer = Outer->GetOuter())
    {
        if (AActor* Actor = Cast<AActor>(Outer))
        {
            OwnerPrivate = Actor;
            // Made after the actor started: a run-time component.
            if (Actor->IsActorInitialized())
            {
                CreationMethod = EComponentCreationMethod::Instance;
            }
            Actor->AddOwnedComponent(this);
            break;
        }
    }
    PrimaryComponentTick.SetTickFunctionEnable(PrimaryComponentTick.bStartWithTickEnabled);
}

UWorld* UActorComponent::GetWorld() const
{
    return OwnerPrivate ? OwnerPrivate->GetWorld() : nullptr;
}

bool UActorComponent::ComponentHasTag(const FName& Tag) const
{
    return !Tag.IsNone() && std::find(ComponentTags.begin(), ComponentTags.end(), Tag) != ComponentTags.end();
}

void UActorComponent::RegisterComponent()
{
    UWorld* World = GetWorld();
    if (bRegistered || !World || IsBeingDestroyed())
    {
        return;
    }
    // Set before OnRegister, so a nested call returns early and overrides that test IsRegistered,
    // as the skinned mesh's InitAnim does, see true.
    bRegistered = true;
    OnRegister();
    for (FWorldSceneObserver* Observer : World->GetSceneObservers())
    {
        Observer->OnComponentRegistered(this);
    }
    if (bAutoActivate && !bIsActive)
    {
        Activate();
    }
    // A component added to an actor in play starts playing at once.
    if (OwnerPrivate && OwnerPrivate->HasActorBegunPlay() && !bHasBegunPlay)
    {
        BeginPlay();
    }
}

void UActorComponent::UnregisterComponent()
{
    if (!bRegistered)
    {
        return;
    }
    bRegistered = false;
    OnUnregister();
    if (UWorld* World = GetWorld())
    {
        for (FWorldSceneObserver* Observer : World->GetSceneObservers())
        {
            Observer->OnComponentUnregistered(this);
        }
    }
}

void UActorComponent::DestroyComponent(bool bPromoteChildren)
{
    (void)bPromoteChildren;
    if (IsBeingDestroyed())
    {
        return;
    }
    // Set first so that a nested call from EndPlay or OnUnregister returns at once. Play ends
    // while the component is still registered and listed by its owner.
    bIsBeingDestroyed = true;
    if (bHasBegunPlay)
    {
        EndPlay(EEndPlayReason::Destroyed);
    }
    UnregisterComponent();
    if (OwnerPrivate)
    {
        OwnerPrivate->RemoveOwnedComponent(this);
    }
    MarkPendingKill();
}

void UActorComponent::BeginDestroy()
{
    // Marked with its actor (or directly): leave the world quietly.
    bIsBeingDestroyed = true;
    // Does nothing if DestroyComponent has already unregistered the component. Unlike that path,
    // this one does not call EndPlay.
    UnregisterComponent();
    if (OwnerPrivate && !OwnerPrivate->IsPendingKill())
    {
        OwnerPrivate->RemoveOwnedComponent(this);
    }
    Super::BeginDestroy();
}

void UActorComponent::Activate(bool bReset)
{
    // With bReset an active component runs OnActivated again, without OnDeactivated in between.
    if (bIsActive && !bReset)
    {
        return;
    }
    bIsActive = true;
    OnActivated();
}

void UActorComponent::Deactivate()
{
    if (!bIsActive)
    {
        return;
    }
    bIsActive = false;
    OnDeactivated();
}

void UActorComponent::SetComponentTickEnabled(bool bEnabled)
{
    PrimaryComponentTick.SetTickFunctionEnable(bEnabled);
}

void UActorComponent::SetCanEverAffectNavigation(bool bRelevant)
{
    bCanEverAffectNavigation = bRelevant;
}

void UActorComponent::TickComponent(float DeltaTime)
{
    (void)DeltaTime;
}

void UActorComponent::BeginPlay()
{
    // Overrides must reach this line: DestroyComponent calls EndPlay only when the flag is set.
    bHasBegunPlay = true;
}

void UActorComponent::EndPlay(EEndPlayReason::Type Reason)
{
    (void)Reason;
    bHasBegunPlay = false;
}
