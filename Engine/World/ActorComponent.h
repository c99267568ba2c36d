#pragma once

// Components: the parts an actor is made of. A component's outer is its actor (or an
// object inside it); it joins the actor's component list when it is made, in the
// constructor (CreateDefaultSubobject) or at run time (NewObject with the actor as
// outer). It takes part in the world once registered: the actor registers the
// components it has when it is spawned or loaded, and a component made later is
// registered with RegisterComponent. Destroying a component unregisters it, takes it
// off its actor and ends its life.

#include "Core/CoreTypes.h"
#include "Core/Name.h"
#include "Object/Class.h"
#include "Object/Object.h"
#include "World/EngineTypes.h"

#include <vector>

class AActor;
class UWorld;

class UActorComponent : public UObject
{
    QUARN_CLASS(UActorComponent, UObject)
public:
    static void RegisterReflection(TClassBuilder<UActorComponent>& Builder);

    FTickFunction PrimaryComponentTick;
    std::vector<FName> ComponentTags;
    EComponentCreationMethod CreationMethod = EComponentCreationMethod::Native;
    bool bAutoActivate = true;
    bool bCanEverAffectNavigation = false;

    AActor* GetOwner() const { return OwnerPrivate; }
    UWorld* GetWorld() const override;

    bool ComponentHasTag(const FName& Tag) const;

    // Joins the world: the owner's world when the owner is in one. Registering twice
    // does nothing; a component without an owner in a world stays unregistered.
    void RegisterComponent();
    void UnregisterComponent();
    bool IsRegistered() const { return bRegistered; }

    // Unregisters, leaves the owner and ends the component's life. Scene children are
    // attached to this component's parent, keeping their world transforms.
    virtual void DestroyComponent(bool bPromoteChildren = false);
    bool IsBeingDestroyed() const { return bIsBeingDestroyed || IsPendingKill(); }

    void Activate(bool bReset = false);
    void Deactivate();
    bool IsActive() const { return bIsActive; }

    void SetComponentTickEnabled(bool bEnabled);
    bool IsComponentTickEnabled() const { return PrimaryComponentTick.IsTickFunctionEnabled(); }
    void SetComponentTickInterval(float Interval) { PrimaryComponentTick.TickInterval = Interval; }

    void SetCanEverAffectNavigation(bool bRelevant);
    bool CanEverAffectNavigation() const { return bCanEverAffectNavigation; }

    bool HasBegunPlay() const { return bHasBegunPlay; }

    virtual void TickComponent(float DeltaTime);
    virtual void BeginPlay();
    virtual void EndPlay(EEndPlayReason::Type Reason);

protected:
    virtual void OnRegister() {}
    virtual void OnUnregister() {}
    // Play starts or stops (Activate and Deactivate call these once per change).
    virtual void OnActivated() {}
    virtual void OnDeactivated() {}

    void PostInitProperties() override;
    void BeginDestroy() override;

private:
    friend class AActor;
    friend class UWorld;

    AActor* OwnerPrivate = nullptr;
    bool bRegistered = false;
    bool bIsActive = false;
    bool bHasBegunPlay = false;
    bool bIsBeingDestroyed = false;
};
