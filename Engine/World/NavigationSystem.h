#pragma once

// A world's navigation: the navigation mesh (Navigation/NavMesh.h) built from the
// components that affect navigation, inside the navigation bounds volumes of the world,
// and the path queries the game asks of it.
//
//     UNavigationSystemV1* Nav = UNavigationSystemV1::GetCurrent<UNavigationSystemV1>(World);
//     if (UNavigationPath* Path = UNavigationSystemV1::FindPathToLocationSynchronously(World, From, To))
//     {
//         if (Path->IsValid() && !Path->IsPartial()) { ... Path->PathPoints ... }
//     }
//
// Every world has one. Components tell it when their geometry may have changed
// (UPrimitiveComponent::UpdateNavigationData: register, unregister, move, collision,
// instances); bounds volumes tell it when they come, go or move, and code that moves
// one calls OnNavigationBoundsUpdated. Each world tick the system takes these changes
// in (only the tiles a change touches are rebuilt; an instancer's instances are sources
// of their own) and rebuilds within a budget: RebuildBudgetSeconds of the platform clock,
// or with TilesPerTick set exactly that many tiles, so a run with a fixed frame time
// builds the same tiles in the same frames. Paths are path objects that live until the
// system's next tick: copy the points to keep them.
//
// The mesh is built for one agent (FNavMeshSettings, person sized by default); several
// bounds volumes make one box around them all.

#include "Core/Box.h"
#include "Core/CoreTypes.h"
#include "Core/Vector.h"
#include "Navigation/NavMesh.h"
#include "Object/WeakObjectPtr.h"
#include "World/Actor.h"
#include "World/PrimitiveComponent.h"

#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <vector>

class ANavMeshBoundsVolume;
class UWorld;

// What the world holds: the engine's kind of navigation system, or another.
class UNavigationSystemBase : public UObject
{
    QUARN_CLASS(UNavigationSystemBase, UObject)
public:
    virtual void Tick(float DeltaSeconds) { (void)DeltaSeconds; }
    UWorld* GetWorld() const override;
};

// A path found by the navigation system: points from the start (on the mesh) to the end,
// or, for a partial path, to the reachable point nearest it.
class UNavigationPath : public UObject
{
    QUARN_CLASS(UNavigationPath, UObject)
public:
    static void RegisterReflection(TClassBuilder<UNavigationPath>& Builder);

    std::vector<FVector> PathPoints;
    bool bValid = false;
    bool bPartial = false;

    bool IsValid() const { return bValid; }
    bool IsPartial() const { return bValid && bPartial; }
    float GetPathLength() const;
};

class UNavigationSystemV1 : public UNavigationSystemBase
{
    QUARN_CLASS(UNavigationSystemV1, UNavigationSystemBase)
public:
    UNavigationSystemV1();
    ~UNavigationSystemV1() override;

    // The navigation system of the world of a context object, when it is of class T.
    template <class T = UNavigationSystemV1>
    static T* GetCurrent(const UObject* WorldContextObject)
    {
        return Cast<T>(GetCurrentBase(WorldContextObject));
    }

    // A path between two points, each moved to the nearest polygon within the mesh's
    // query extent. Null without a world or a navigation system; otherwise a path object
    // (not valid when an end lies off the mesh). The context actor and filter are
    // accepted for the engine's signature: there is one agent and one area here.
    static UNavigationPath* FindPathToLocationSynchronously(UObject* WorldContextObject, const FVector& PathStart,
                                                            const FVector& PathEnd,
                                                            AActor* PathfindingContext = nullptr,
                                                            UClass* FilterClass = nullptr);

    // Changes waiting or tiles still to build: the mesh is still being made.
    bool IsNavigationBuildInProgress() const;
    // Takes every waiting change in and builds all of it now.
    void Build();

    // A bounds volume was moved or resized: the bounds are worked out again at the next
    // tick. (Volumes that register or unregister call it themselves.)
    void OnNavigationBoundsUpdated(ANavMeshBoundsVolume* NavVolume);
    // A component's geometry may have changed: it is looked at again at the next tick.
    void UpdateComponentInNavOctree(UActorComponent& Comp);

    // The agent and voxel settings; a change rebuilds everything at the next tick.
    void SetNavMeshSettings(const FNavMeshSettings& Settings);
    const FNavMeshSettings& GetNavMeshSettings() const { return NavMesh->GetSettings(); }
    // The box around every bounds volume as last taken in (empty without any).
    const FBox& GetNavigableBounds() const { return NavMesh->GetBounds(); }
    const FNavMesh& GetNavMesh() const { return *NavMesh; }
    // The error of the last build step that failed for a reason other than missing
    // bounds; empty when the last step succeeded.
    const FString& GetLastBuildError() const { return LastBuildError; }

    // The rebuild per tick: seconds of the platform clock, or, when TilesPerTick is above
    // 0, exactly that many tiles (at least one tile per tick either way).
    double RebuildBudgetSeconds = 0.004;
    int32 TilesPerTick = 0;

    void Tick(float DeltaSeconds) override;

private:
    // One component's part of the mesh: a geometry source per entry of its navigation
    // geometry.
    struct FSource
    {
        std::vector<FNavGeometryId> Ids;
        std::vector<FNavGeometry> Geometry;
    };

    static UNavigationSystemBase* GetCurrentBase(const UObject* WorldContextObject);
    void TakeInChanges();
    void UpdateBounds();
    void UpdateSource(const FWeakObjectPtr& Key, UPrimitiveComponent* Component);
    void RunBuildStep(double BudgetSeconds);
    void ForgetPaths();

    std::unique_ptr<FNavMesh> NavMesh;
    // Sources by component (looked up only; changes are taken in the order they came).
    std::unordered_map<FWeakObjectPtr, FSource> Sources;
    std::vector<FWeakObjectPtr> PendingComponents;
    std::unordered_set<FWeakObjectPtr> PendingSet;
    std::vector<UNavigationPath*> Paths;
    FString LastBuildError;
    bool bBoundsDirty = true;
};

// A volume's shape: a box around the component's origin (the engine's default brush, a
// cube of 200). It never collides and never affects navigation itself.
class UBrushComponent : public UPrimitiveComponent
{
    QUARN_CLASS(UBrushComponent, UPrimitiveComponent)
public:
    static void RegisterReflection(TClassBuilder<UBrushComponent>& Builder);
    UBrushComponent();

    FBox BrushBounds = FBox(FVector(-100.0f, -100.0f, -100.0f), FVector(100.0f, 100.0f, 100.0f));

    FBox CalcLocalBounds() const override { return BrushBounds; }

protected:
    void OnRegister() override;
    void OnUnregister() override;
    void OnUpdateTransform() override;

private:
    void NotifyNavigationBounds();
};

class AVolume : public AActor
{
    QUARN_CLASS(AVolume, AActor)
public:
    static void RegisterReflection(TClassBuilder<AVolume>& Builder);
    AVolume();

    UBrushComponent* BrushComponent = nullptr;
    UBrushComponent* GetBrushComponent() const { return BrushComponent; }
    // The brush's box in the world.
    FBox GetBounds() const;
};

// Where the navigation mesh may be: the world's mesh covers the box around every one of
// these volumes.
class ANavMeshBoundsVolume : public AVolume
{
    QUARN_CLASS(ANavMeshBoundsVolume, AVolume)
public:
    ANavMeshBoundsVolume();
};
