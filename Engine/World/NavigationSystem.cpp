/*
 * Keeps a world's navigation mesh in step with its components and bounds volumes, and answers path
 * queries from it. Reported changes are only noted at first: components are queued and the bounds
 * flagged. Tick, or Build for all of it at once, then compares each queued component's geometry
 * with the stored copy, passes the differences to the mesh and runs build steps. Queries use the
 * mesh as it stands, so a path asked for before the next tick does not see changes still waiting.
 * Paths handed out are remembered and ended by the following Tick.
 */
#include "World/NavigationSystem.h"

#include "Object/ObjectLog.h"
#include "World/World.h"

#include <limits>

QUARN_IMPLEMENT_CLASS(UNavigationSystemBase, "EngineWorld");
QUARN_IMPLEMENT_CLASS(UNavigationPath, "EngineWorld");
QUARN_IMPLEMENT_CLASS(UNavigationSystemV1, "EngineWorld");
QUARN_IMPLEMENT_CLASS(UBrushComponent, "EngineWorld");
QUARN_IMPLEMENT_CLASS(AVolume, "EngineWorld");
QUARN_IMPLEMENT_CLASS(ANavMeshBoundsVolume, "EngineWorld");

UWorld* UNavigationSystemBase::GetWorld() const
{
    // The system finds its world through its outer, so it has to be created with the world as
    // outer; with another outer this is null and UpdateBounds finds no volumes.
    return Cast<UWorld>(GetOuter());
}

void UNavigationPath::RegisterReflection(TClassBuilder<UNavigationPath>& Builder)
{
    Builder.Property("PathPoints", &UNavigationPath::PathPoints, CPF_Transient);
}

float UNavigationPath::GetPathLength() const
{
    float Length = 0.0f;
    // Points (0,0,0), (300,0,0), (300,400,0) give 300 + 400 = 700. Starting at 1 makes an empty or
    // one-point path 0 long without a special case.
    for (std::size_t I = 1; I < PathPoints.size(); ++I)
    {
        Length += FVector::Dist(PathPoints[I - 1], PathPoints[I]);
    }
    return Length;
}

UNavigationSystemV1::UNavigationSystemV1() : NavMesh(std::make_unique<FNavMesh>())
{
}

UNavigationSystemV1::~UNavigationSystemV1() = default;

UNavigationSystemBase* UNavigationSystemV1::GetCurrentBase(const UObject* WorldContextObject)
{
    const UWorld* World = GetWorldFromContextObject(WorldContextObject);
    return World ? World->GetNavigationSystem() : nullptr;
}

UNavigationPath* UNavigationSystemV1::FindPathToLocationSynchronously(UObject* WorldContextObject,
                                                                      const FVector& PathStart,
                                                                      const FVector& PathEnd, AActor*, UClass*)
{
    UNavigationSystemV1* System = GetCurrent<UNavigationSystemV1>(WorldContextObject);
    if (!IsValid(System))
    {
        return nullptr;
    }
    const FNavPath Found = System->NavMesh->FindPath(PathStart, PathEnd);
    UNavigationPath* Path = NewObject<UNavigationPath>(System);
    Path->bValid = Found.bValid;
    Path->bPartial = Found.bPartial;
    Path->PathPoints = Found.Points;
    // Recorded even when no path was found, as the caller gets an object in that case too and
    // ForgetPaths must end it.
    System->Paths.push_back(Path);
    return Path;
}

bool UNavigationSystemV1::IsNavigationBuildInProgress() const
{
    // bBoundsDirty starts out true, so a new system counts as building until its first Tick or
    // Build.
    return !PendingComponents.empty() || bBoundsDirty || NavMesh->NeedsRebuild();
}

void UNavigationSystemV1::Build()
{
    // Unlike Tick, this leaves earlier paths alive. Changes go in first so that the unlimited step
    // covers them.
    TakeInChanges();
    RunBuildStep(std::numeric_limits<double>::infinity());
}

void UNavigationSystemV1::OnNavigationBoundsUpdated(ANavMeshBoundsVolume*)
{
    // Only a flag: however many volumes move in a frame, the bounds are worked out once, over all
    // volumes, so the one passed in is not needed.
    bBoundsDirty = true;
}

void UNavigationSystemV1::UpdateComponentInNavOctree(UActorComponent& Comp)
{
    const FWeakObjectPtr Key(&Comp);
    // A component that gives no geometry and gave none before changes nothing: a moving
    // prop without collision must not keep the build "in progress" frame after frame.
    const UPrimitiveComponent* Primitive = Cast<UPrimitiveComponent>(&Comp);
    // A component that is no longer relevant but still has an entry in Sources must get through,
    // or its old geometry would stay in the mesh.
    if (Primitive && !Primitive->IsNavigationRelevant() && !Sources.contains(Key))
    {
        return;
    }
    // The set keeps the queue free of duplicates and the vector keeps the order: a component that
    // moves five times before a tick is queued once.
    if (PendingSet.insert(Key).second)
    {
        PendingComponents.push_back(Key);
    }
}

void UNavigationSystemV1::SetNavMeshSettings(const FNavMeshSettings& Settings)
{
    // A new mesh takes every source again; the bounds follow at the next tick.
    NavMesh = std::make_unique<FNavMesh>(Settings);
    for (auto& [Key, Source] : Sources)
    {
        // The old ids belonged to the mesh just replaced. The stored geometry is added again
        // without asking the components, and Ids stays matched to Geometry by index.
        Source.Ids.clear();
        for (const FNavGeometry& Geometry : Source.Geometry)
        {
            Source.Ids.push_back(NavMesh->AddGeometry(Geometry));
        }
    }
    bBoundsDirty = true;
}

// Changes are taken in before building, so this tick's steps already work on the new geometry. The
// frame time is not used; the budget comes from the two public fields.
void UNavigationSystemV1::Tick(float)
{
    ForgetPaths();
    TakeInChanges();
    if (NavMesh->NeedsRebuild())
    {
        if (TilesPerTick > 0)
        {
            for (int32 Tile = 0; Tile < TilesPerTick && NavMesh->NeedsRebuild(); ++Tile)
            {
                // A zero budget still builds one tile, so the loop counts tiles. With TilesPerTick
                // at 3 and two tiles waiting, it stops after two.
                RunBuildStep(0.0);
            }
        }
        else
        {
            RunBuildStep(RebuildBudgetSeconds);
        }
    }
}

void UNavigationSystemV1::ForgetPaths()
{
    for (UNavigationPath* Path : Paths)
    {
        if (::IsValid(Path))
        {
            Path->MarkPendingKill();
        }
    }
    Paths.clear();
}

void UNavigationSystemV1::TakeInChanges()
{
    if (bBoundsDirty)
    {
        UpdateBounds();
    }
    // Handlers of these changes never add more, but take a copy all the same.
    const std::vector<FWeakObjectPtr> Pending = std::move(PendingComponents);
    // A moved-from vector is only promised to be in a valid state, so it is emptied explicitly.
    PendingComponents.clear();
    // Must be emptied together with the queue: a key left here would keep its component from ever
    // being queued again.
    PendingSet.clear();
    for (const FWeakObjectPtr& Key : Pending)
    {
        // For a component that is gone the pointer is null, and the key alone still finds the
        // geometry to remove.
        UpdateSource(Key, Cast<UPrimitiveComponent>(Key.Get()));
    }
}

void UNavigationSystemV1::UpdateBounds()
{
    bBoundsDirty = false;
    FBox Bounds;
    if (const UWorld* World = GetWorld())
    {
        for (TActorIterator<ANavMeshBoundsVolume> It(World); It; ++It)
        {
            const UBrushComponent* Brush = It->GetBrushComponent();
            if (Brush && Brush->IsRegistered())
            {
                // The sum is one enclosing box: volumes spanning X 0 to 100 and 500 to 600 give 0
                // to 600, gap included.
                Bounds += It->GetBounds();
            }
        }
    }
    // The flag may be set without a real change, so the mesh is told only when the box differs.
    if (!(Bounds == NavMesh->GetBounds()))
    {
        NavMesh->SetBounds(Bounds);
    }
}

void UNavigationSystemV1::UpdateSource(const FWeakObjectPtr& Key, UPrimitiveComponent* Component)
{
    std::vector<FNavGeometry> Geometry;
    if (Component && Component->IsNavigationRelevant())
    {
        Component->GetNavigationGeometry(Geometry);
    }
    const auto Found = Sources.find(Key);
    // Covers a component that is gone, no longer relevant or without geometry: its entries leave
    // the mesh and Sources.
    if (Geometry.empty())
    {
        if (Found != Sources.end())
        {
            for (const FNavGeometryId Id : Found->second.Ids)
            {
                NavMesh->RemoveGeometry(Id);
            }
            Sources.erase(Found);
        }
        return;
    }
    // Creates an empty entry for a component not seen before; Common is then 0 and everything is
    // added below.
    FSource& Source = Sources[Key];
    // Entry by entry: only what changed marks its tiles (an instancer that grows by a
    // batch rebuilds where the batch went, not the whole floor again).
    const std::size_t Common = std::min(Source.Geometry.size(), Geometry.size());
    for (std::size_t I = 0; I < Common; ++I)
    {
        const FNavGeometry& Old = Source.Geometry[I];
        const FNavGeometry& New = Geometry[I];
        if (Old.Vertices != New.Vertices || Old.Indices != New.Indices)
        {
            // An entry whose id is not valid has nothing in the mesh to update, so its changed
            // geometry is added as new.
            if (Source.Ids[I].IsValid())
            {
                NavMesh->UpdateGeometry(Source.Ids[I], New);
            }
            else
            {
                Source.Ids[I] = NavMesh->AddGeometry(New);
            }
        }
    }
    for (std::size_t I = Common; I < Source.Geometry.size(); ++I)
    {
        NavMesh->RemoveGeometry(Source.Ids[I]);
    }
    Source.Ids.resize(Common);
    for (std::size_t I = Common; I < Geometry.size(); ++I)
    {
        Source.Ids.push_back(NavMesh->AddGeometry(Geometry[I]));
    }
    // Stored last, since the comparison above needs the old geometry. From here Ids and Geometry
    // have equal length again.
    Source.Geometry = std::move(Geometry);
}

void UNavigationSystemV1::RunBuildStep(double BudgetSeconds)
{
    if (!NavMesh->NeedsRebuild())
    {
        return;
    }
    const FNavBuildResult Result = NavMesh->Rebuild(BudgetSeconds);
    // No bounds is the normal state of a world without a volume, not a failure to report.
    if (Result.bSuccess || !NavMesh->GetBounds().bIsValid)
    {
        LastBuildError.clear();
        return;
    }
    // A failure that repeats tick after tick is logged once. A successful step clears the text, so
    // the same error is logged again if it returns later.
    if (Result.Error != LastBuildError)
    {
        LogObjectError("navigation build: " + Result.Error);
    }
    LastBuildError = Result.Error;
}

// Volumes.

void UBrushComponent::RegisterReflection(TClassBuilder<UBrushComponent>& Builder)
{
    Builder.Property("BrushBounds", &UBrushComponent::BrushBounds, CPF_Edit);
}

UBrushComponent::UBrushComponent()
{
    bCanEverAffectNavigation = false;
    bGenerateOverlapEvents = false;
    CollisionEnabled = ECollisionEnabled::NoCollision;
    CollisionProfileName = FName("NoCollision");
}

void UBrushComponent::OnRegister()
{
    Super::OnRegister();
    NotifyNavigationBounds();
}

void UBrushComponent::OnUnregister()
{
    // The bounds are worked out at a later tick, when this brush is no longer registered and
    // UpdateBounds leaves it out.
    Super::OnUnregister();
    NotifyNavigationBounds();
}

void UBrushComponent::OnUpdateTransform()
{
    Super::OnUpdateTransform();
    // A move before registration needs no notice, as OnRegister gives one.
    if (IsRegistered())
    {
        NotifyNavigationBounds();
    }
}

void UBrushComponent::NotifyNavigationBounds()
{
    ANavMeshBoundsVolume* Volume = Cast<ANavMeshBoundsVolume>(GetOwner());
    UWorld* World = GetWorld();
    // Brushes of other volumes have no say in the bounds, and a world being torn down needs no new
    // ones.
    if (!Volume || !World || World->IsTearingDown())
    {
        return;
    }
    if (UNavigationSystemV1* Navigation = Cast<UNavigationSystemV1>(World->GetNavigationSystem()))
    {
        Navigation->OnNavigationBoundsUpdated(Volume);
    }
}

void AVolume::RegisterReflection(TClassBuilder<AVolume>& Builder)
{
    Builder.Property("BrushComponent", &AVolume::BrushComponent, CPF_Edit);
}

AVolume::AVolume()
{
    BrushComponent = CreateDefaultSubobject<UBrushComponent>("BrushComponent");
    SetRootComponent(BrushComponent);
}

FBox AVolume::GetBounds() const
{
    return BrushComponent ? BrushComponent->GetBounds() : FBox();
}

ANavMeshBoundsVolume::ANavMeshBoundsVolume()
{
    // The AVolume constructor has already run and created the brush, so it can be used here
    // directly.
    BrushComponent->SetMobility(EComponentMobility::Static);
}
