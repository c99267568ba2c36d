#pragma once

// Small types shared by the world, its actors and components.

#include "Core/CoreTypes.h"
#include "Core/Name.h"
#include "Core/Vector.h"
#include "Object/CoreStructs.h"
#include "Object/PropertyType.h"
#include "Object/WeakObjectPtr.h"

class AActor;
class UPrimitiveComponent;

// Game: a world being played. Preview: a world shown outside play (the editor's
// world, where construction scripts run and nothing begins play by itself).
enum class EWorldType : uint8
{
    None,
    Game,
    Preview,
};
QUARN_DECLARE_ENUM(EWorldType);

enum ENetMode : uint8
{
    NM_Standalone,
    NM_DedicatedServer,
    NM_ListenServer,
    NM_Client,
};
QUARN_DECLARE_ENUM(ENetMode);

enum ENetRole : uint8
{
    ROLE_None,
    ROLE_SimulatedProxy,
    ROLE_AutonomousProxy,
    ROLE_Authority,
};
QUARN_DECLARE_ENUM(ENetRole);

namespace EComponentMobility
{
enum Type : uint8
{
    Static,
    Stationary,
    Movable,
};
}
QUARN_DECLARE_ENUM(EComponentMobility::Type);

enum class EComponentCreationMethod : uint8
{
    Native,                 // a default subobject of the constructor
    UserConstructionScript, // made by an actor's construction step
    Instance,               // added at run time
};
QUARN_DECLARE_ENUM(EComponentCreationMethod);

namespace ECollisionEnabled
{
enum Type : uint8
{
    NoCollision,
    QueryOnly,
    PhysicsOnly,
    QueryAndPhysics,
};
}
QUARN_DECLARE_ENUM(ECollisionEnabled::Type);

enum class ESpawnActorCollisionHandlingMethod : uint8
{
    Undefined,
    AlwaysSpawn,
    AdjustIfPossibleButAlwaysSpawn,
    AdjustIfPossibleButDontSpawnIfColliding,
    DontSpawnIfColliding,
};
QUARN_DECLARE_ENUM(ESpawnActorCollisionHandlingMethod);

namespace EEndPlayReason
{
enum Type : uint8
{
    Destroyed,
    LevelTransition,
    EndPlayInEditor,
    RemovedFromWorld,
    Quit,
};
}

enum class ETeleportType : uint8
{
    None,
    TeleportPhysics,
    ResetPhysics,
};

enum ETickingGroup : uint8
{
    TG_PrePhysics,
    TG_DuringPhysics,
    TG_PostPhysics,
    TG_PostUpdateWork,
};
QUARN_DECLARE_ENUM(ETickingGroup);

// Depth priority of debug lines.
enum ESceneDepthPriorityGroup : uint8
{
    SDPG_World,
    SDPG_Foreground,
};

// What a tick function asks of the world's tick. High-priority ticks of a group run
// before the others of that group (controllers before the actors they drive); within
// a group, actors tick in spawn order and components after every actor of the group.
struct FTickFunction
{
    bool bCanEverTick = false;
    bool bStartWithTickEnabled = true;
    bool bHighPriority = false;
    // Seconds between ticks; 0 or less ticks every frame.
    float TickInterval = 0.0f;
    ETickingGroup TickGroup = TG_PrePhysics;

    bool IsTickFunctionEnabled() const { return bEnabled; }
    void SetTickFunctionEnable(bool bEnable) { bEnabled = bEnable && bCanEverTick; }

    // Kept by the world: whether the tick runs and the time gathered since it last ran.
    bool bEnabled = false;
    float TimeSinceLastTick = 0.0f;
};

// How the three parts of a transform come through an attachment.
enum class EAttachmentRule : uint8
{
    KeepRelative,  // the relative value stays: the world value moves with the parent
    KeepWorld,     // the world value stays: the relative value is worked out
    SnapToTarget,  // the relative value is reset (location 0, rotation 0, scale 1)
};

struct FAttachmentTransformRules
{
    EAttachmentRule LocationRule = EAttachmentRule::KeepRelative;
    EAttachmentRule RotationRule = EAttachmentRule::KeepRelative;
    EAttachmentRule ScaleRule = EAttachmentRule::KeepRelative;
    bool bWeldSimulatedBodies = false;

    constexpr FAttachmentTransformRules(EAttachmentRule InRule, bool bInWeld)
        : LocationRule(InRule), RotationRule(InRule), ScaleRule(InRule), bWeldSimulatedBodies(bInWeld)
    {
    }
    constexpr FAttachmentTransformRules(EAttachmentRule InLocation, EAttachmentRule InRotation, EAttachmentRule InScale,
                                        bool bInWeld)
        : LocationRule(InLocation), RotationRule(InRotation), ScaleRule(InScale), bWeldSimulatedBodies(bInWeld)
    {
    }

    static const FAttachmentTransformRules KeepRelativeTransform;
    static const FAttachmentTransformRules KeepWorldTransform;
    static const FAttachmentTransformRules SnapToTargetNotIncludingScale;
    static const FAttachmentTransformRules SnapToTargetIncludingScale;
};

inline constexpr FAttachmentTransformRules FAttachmentTransformRules::KeepRelativeTransform{
    EAttachmentRule::KeepRelative, false};
inline constexpr FAttachmentTransformRules FAttachmentTransformRules::KeepWorldTransform{EAttachmentRule::KeepWorld,
                                                                                        false};
inline constexpr FAttachmentTransformRules FAttachmentTransformRules::SnapToTargetNotIncludingScale{
    EAttachmentRule::SnapToTarget, EAttachmentRule::SnapToTarget, EAttachmentRule::KeepWorld, false};
inline constexpr FAttachmentTransformRules FAttachmentTransformRules::SnapToTargetIncludingScale{
    EAttachmentRule::SnapToTarget, false};

enum class EDetachmentRule : uint8
{
    KeepRelative,
    KeepWorld,
};

struct FDetachmentTransformRules
{
    EDetachmentRule LocationRule = EDetachmentRule::KeepWorld;
    EDetachmentRule RotationRule = EDetachmentRule::KeepWorld;
    EDetachmentRule ScaleRule = EDetachmentRule::KeepWorld;
    bool bCallModify = true;

    constexpr FDetachmentTransformRules(EDetachmentRule InRule, bool bInCallModify)
        : LocationRule(InRule), RotationRule(InRule), ScaleRule(InRule), bCallModify(bInCallModify)
    {
    }

    static const FDetachmentTransformRules KeepRelativeTransform;
    static const FDetachmentTransformRules KeepWorldTransform;
};

inline constexpr FDetachmentTransformRules FDetachmentTransformRules::KeepRelativeTransform{
    EDetachmentRule::KeepRelative, true};
inline constexpr FDetachmentTransformRules FDetachmentTransformRules::KeepWorldTransform{EDetachmentRule::KeepWorld,
                                                                                        true};

// The result of a trace or sweep (WorldCollision.h): the scene's hit with the actor,
// the component and, for an instanced component, the instance (Item) it met. Overlap
// events of primitive components carry one too (empty: overlaps are not swept).
struct FHitResult
{
    bool bBlockingHit = false;
    bool bStartPenetrating = false;
    float Time = 1.0f;
    float Distance = 0.0f;
    FVector Location = FVector::ZeroVector;
    FVector ImpactPoint = FVector::ZeroVector;
    FVector Normal = FVector::ZeroVector;
    FVector ImpactNormal = FVector::ZeroVector;
    FVector TraceStart = FVector::ZeroVector;
    FVector TraceEnd = FVector::ZeroVector;
    float PenetrationDepth = 0.0f;
    int32 Item = -1;
    FName BoneName;
    TWeakObjectPtr<AActor> Actor;
    TWeakObjectPtr<UPrimitiveComponent> Component;

    AActor* GetActor() const;
    UPrimitiveComponent* GetComponent() const;
    // A blocking hit that did not start inside what it hit.
    bool IsValidBlockingHit() const { return bBlockingHit && !bStartPenetrating; }
};
QUARN_DECLARE_STRUCT(FHitResult);
