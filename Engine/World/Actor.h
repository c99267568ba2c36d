#pragma once

// Actors: the things placed in or spawned into a world.
//
// Declaring one:
//
//     class AQuarnThing : public AActor
//     {
//         QUARN_CLASS(AQuarnThing, AActor)
//     public:
//         static void RegisterReflection(TClassBuilder<AQuarnThing>& Builder);
//         AQuarnThing()
//         {
//             PrimaryActorTick.bCanEverTick = true;
//             Root = CreateDefaultSubobject<USceneComponent>("Root");
//             SetRootComponent(Root);
//             Mesh = CreateDefaultSubobject<UStaticMeshComponent>("Mesh");
//             Mesh->SetupAttachment(Root);
//         }
//         USceneComponent* Root = nullptr;       // reflected, so maps can set it up
//         UStaticMeshComponent* Mesh = nullptr;
//         void BeginPlay() override { Super::BeginPlay(); ... }
//         void Tick(float DeltaSeconds) override { Super::Tick(DeltaSeconds); ... }
//     };
//
// Life, in order: the constructor (components made), the fields (a map's overrides,
// or whatever the caller of SpawnActorDeferred sets), the transform, the components
// registered, OnConstruction, PostInitializeComponents, BeginPlay (when the world has
// begun play, else when it does), Tick every frame while enabled, EndPlay (destroyed,
// level unloaded or the game ending), Destroyed. Destroy ends the actor at once: it no
// longer ticks or appears in iteration, and its memory goes at the next purge.

#include "Core/Quat.h"
#include "Core/Rotator.h"
#include "Core/Transform.h"
#include "Core/Vector.h"
#include "Object/Class.h"
#include "Object/Object.h"
#include "World/EngineTypes.h"
#include "World/SceneComponent.h"

#include <type_traits>
#include <vector>

class ULevel;
class UWorld;

class AActor : public UObject
{
    QUARN_CLASS(AActor, UObject)
public:
    static void RegisterReflection(TClassBuilder<AActor>& Builder);

    AActor();

    // Ticking.
    FTickFunction PrimaryActorTick;
    void SetActorTickEnabled(bool bEnabled);
    bool IsActorTickEnabled() const { return PrimaryActorTick.IsTickFunctionEnabled(); }
    void SetActorTickInterval(float TickInterval) { PrimaryActorTick.TickInterval = TickInterval; }
    float GetActorTickInterval() const { return PrimaryActorTick.TickInterval; }
    // Whether the actor ticks in a world that is not being played (a preview world).
    virtual bool ShouldTickIfViewportsOnly() const { return false; }

    // Tags, owner.
    std::vector<FName> Tags;
    bool ActorHasTag(const FName& Tag) const;
    void SetOwner(AActor* NewOwner);
    AActor* GetOwner() const { return Owner; }
    // Actors whose owner is this actor, in the order they took it.
    const std::vector<AActor*>& GetChildren() const { return Children; }

    // Visibility and collision: hidden actors are not drawn in game worlds; an actor
    // with collision off switches off the collision of all its components.
    void SetActorHiddenInGame(bool bNewHidden);
    bool IsHidden() const { return bHidden; }
    void SetActorEnableCollision(bool bNewActorEnableCollision);
    bool GetActorEnableCollision() const { return bActorEnableCollision; }

    // Replication: the flags the net driver reads. Without it the local machine is the
    // authority over everything it spawns.
    bool bReplicates = false;
    bool bAlwaysRelevant = false;
    bool bReplicateMovement = false;
    bool bNetLoadOnClient = true;
    // Replicated only to the connection that owns it (a player's controller).
    bool bOnlyRelevantToOwner = false;
    float NetUpdateFrequency = 100.0f;
    void SetReplicates(bool bInReplicates);
    // Placed by a map or level file rather than spawned: clients pair it by name.
    bool IsNetStartupActor() const { return bNetStartup; }
    // Movement replication reads and feeds these. The velocity is the root component's
    // (zero without a root), which movement components keep; a receiver's velocity
    // goes nowhere unless the actor moves by it (characters hand it to their movement).
    virtual FVector GetVelocity() const;
    virtual void PostNetReceiveVelocity(const FVector& NewVelocity) { (void)NewVelocity; }
    void SetReplicateMovement(bool bInReplicateMovement) { bReplicateMovement = bInReplicateMovement; }
    bool GetIsReplicated() const { return bReplicates; }
    ENetRole GetLocalRole() const { return Role; }
    ENetRole GetRemoteRole() const { return RemoteRole; }
    bool HasAuthority() const { return Role == ROLE_Authority; }
    // Sets both roles (the net driver, and the world when a client loads a map).
    void SetRoles(ENetRole LocalRole, ENetRole InRemoteRole);
    ENetMode GetNetMode() const;
    // Asks the net driver to send this actor's changes now; counted until it exists.
    void ForceNetUpdate() { ++ForcedNetUpdates; }
    void FlushNetDormancy() {}
    int32 GetForcedNetUpdateCount() const { return ForcedNetUpdates; }

    // Life span: seconds of game time until the actor destroys itself; 0 for ever.
    float InitialLifeSpan = 0.0f;
    void SetLifeSpan(float InLifespan);
    // Seconds left; 0 without a life span.
    float GetLifeSpan() const;

    // Components.
    template <class T>
    T* CreateDefaultSubobject(FName Name)
    {
        static_assert(std::is_base_of_v<UActorComponent, T>, "default subobjects are components");
        return NewObject<T>(this, nullptr, std::move(Name));
    }
    USceneComponent* GetRootComponent() const { return RootComponent; }
    bool SetRootComponent(USceneComponent* NewRootComponent);
    const std::vector<UActorComponent*>& GetComponents() const { return OwnedComponents; }
    template <class T>
    void GetComponents(std::vector<T*>& Out) const
    {
        Out.clear();
        for (UActorComponent* Component : OwnedComponents)
        {
            if (T* Typed = Cast<T>(Component); Typed && !Component->IsBeingDestroyed())
            {
                Out.push_back(Typed);
            }
        }
    }
    template <class T>
    T* FindComponentByClass() const
    {
        for (UActorComponent* Component : OwnedComponents)
        {
            if (T* Typed = Cast<T>(Component); Typed && !Component->IsBeingDestroyed())
            {
                return Typed;
            }
        }
        return nullptr;
    }
    // Live components of Class (or a child) carrying Tag.
    std::vector<UActorComponent*> GetComponentsByTag(const UClass* ComponentClass, const FName& Tag) const;
    void RegisterAllComponents();
    void UnregisterAllComponents();

    // Transform (the root component's; identity without one).
    FTransform GetActorTransform() const;
    FVector GetActorLocation() const;
    FRotator GetActorRotation() const;
    FQuat GetActorQuat() const;
    FVector GetActorScale3D() const;
    FVector GetActorForwardVector() const;
    FVector GetActorRightVector() const;
    FVector GetActorUpVector() const;
    // False without a root component.
    bool SetActorLocation(const FVector& NewLocation, bool bSweep = false, FHitResult* OutSweepHitResult = nullptr,
                          ETeleportType Teleport = ETeleportType::None);
    bool SetActorRotation(const FRotator& NewRotation, ETeleportType Teleport = ETeleportType::None);
    bool SetActorLocationAndRotation(const FVector& NewLocation, const FRotator& NewRotation, bool bSweep = false,
                                     FHitResult* OutSweepHitResult = nullptr,
                                     ETeleportType Teleport = ETeleportType::None);
    bool SetActorTransform(const FTransform& NewTransform, bool bSweep = false, FHitResult* OutSweepHitResult = nullptr,
                           ETeleportType Teleport = ETeleportType::None);
    void SetActorScale3D(const FVector& NewScale);
    void SetActorRelativeLocation(const FVector& NewRelativeLocation);
    // Moves without a sweep or encroachment test; bIsATest only asks.
    virtual bool TeleportTo(const FVector& DestLocation, const FRotator& DestRotation, bool bIsATest = false,
                            bool bNoCheck = false);

    // Attachment of actors: through their root components.
    bool AttachToActor(AActor* Parent, const FAttachmentTransformRules& Rules, FName SocketName = FName());
    bool AttachToComponent(USceneComponent* Parent, const FAttachmentTransformRules& Rules, FName SocketName = FName());
    void DetachFromActor(const FDetachmentTransformRules& Rules);
    AActor* GetAttachParentActor() const;

    // World.
    UWorld* GetWorld() const override;
    ULevel* GetLevel() const;
    bool HasActorBegunPlay() const { return bActorHasBegunPlay; }
    bool IsActorInitialized() const { return bActorInitialized; }
    bool IsActorBeingDestroyed() const { return bActorIsBeingDestroyed; }
    // Being destroyed or already gone.
    bool IsPendingKillPending() const { return bActorIsBeingDestroyed || IsPendingKill(); }

    // Ends the actor (see the note at the top). True when it is gone or going.
    bool Destroy(bool bNetForce = false, bool bShouldModifyLevel = true);

    // Ends a deferred spawn (SpawnActorDeferred): sets the transform and runs the rest
    // of the actor's start. Does nothing on an actor that is already initialised.
    void FinishSpawning(const FTransform& Transform, bool bIsDefaultTransform = false);
    // For the net driver of a client: FinishSpawning without begin play, which waits
    // for PostNetInit, once the replicated state and its notifications are in.
    void FinishSpawningForNet(const FTransform& Transform);
    void PostNetInit();

    // Life-cycle hooks; overrides call Super's first (EndPlay's last).
    virtual void OnConstruction(const FTransform& Transform) { (void)Transform; }
    virtual void PostInitializeComponents();
    virtual void BeginPlay();
    virtual void Tick(float DeltaSeconds);
    virtual void EndPlay(EEndPlayReason::Type EndPlayReason);
    virtual void Destroyed() {}

protected:
    void BeginDestroy() override;

    USceneComponent* RootComponent = nullptr;
    bool bHidden = false;
    bool bActorEnableCollision = true;
    ENetRole Role = ROLE_Authority;
    ENetRole RemoteRole = ROLE_None;

private:
    friend class UActorComponent;
    friend class UWorld;
    friend class FMapLoader;

    void AddOwnedComponent(UActorComponent* Component);
    void RemoveOwnedComponent(UActorComponent* Component);
    void DispatchBeginPlay();
    void RouteEndPlay(EEndPlayReason::Type Reason);
    void TickActorAndLifeSpan(float DeltaSeconds);
    // Components, construction, post-initialise: everything after the fields are set.
    void InitializeSpawned(const FTransform& Transform);

    AActor* Owner = nullptr;
    std::vector<AActor*> Children;
    std::vector<UActorComponent*> OwnedComponents;
    UWorld* WorldPrivate = nullptr;
    ULevel* LevelPrivate = nullptr;
    double LifeSpanEndsAt = 0.0; // world game time; 0 without a life span
    int32 ForcedNetUpdates = 0;
    bool bNetStartup = false;
    bool bActorInitialized = false;
    bool bActorHasBegunPlay = false;
    bool bActorIsBeingDestroyed = false;
    bool bRoutedEndPlay = false;
};
