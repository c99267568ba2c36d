/*
 * Turns the world's collision questions into physics scene queries and the scene's answers back
 * into components and actors. AddBody ties each body to its component through a numeric handle,
 * and the Owners map resolves that handle whenever a hit, an overlap or an event comes back.
 * Queries run one way: ignore lists become handles, the scene answers, and the answer is
 * translated for the caller. Removed bodies keep their handle until UpdateOverlaps has raised
 * their end events, so removal and that update work as a pair. The UWorld methods at the end
 * forward to this object and answer false when the world has none.
 */
#include "World/WorldCollision.h"

#include "World/Actor.h"
#include "World/PrimitiveComponent.h"
#include "World/World.h"

#include <algorithm>

const FCollisionQueryParams FCollisionQueryParams::DefaultQueryParam;
const FCollisionResponseParams FCollisionResponseParams::DefaultResponseParam;

AActor* FOverlapResult::GetActor() const
{
    return Actor.Get();
}

UPrimitiveComponent* FOverlapResult::GetComponent() const
{
    return Component.Get();
}

bool FindCollisionProfile(const FName& Name, FCollisionProfile& Out)
{
    // The scene's presets come first, so a preset that shares one of the names below wins over it.
    if (FCollisionProfile::FindByName(Name, Out))
    {
        return true;
    }
    FCollisionProfile Profile;
    Profile.Name = Name;
    if (Name == FName("OverlapAll"))
    {
        Profile.ObjectType = ECollisionChannel::WorldStatic;
        Profile.Responses = FCollisionResponses(ECollisionResponse::Overlap);
    }
    else if (Name == FName("Trigger"))
    {
        Profile.ObjectType = ECollisionChannel::WorldDynamic;
        Profile.Responses = FCollisionResponses(ECollisionResponse::Overlap);
        // The constructor gives every channel the same response and Set then changes one, so the
        // exceptions have to follow the fill.
        Profile.Responses.Set(ECollisionChannel::Visibility, ECollisionResponse::Ignore);
    }
    else if (Name == FName("CharacterMesh"))
    {
        Profile.ObjectType = ECollisionChannel::Pawn;
        Profile.Responses = FCollisionResponses(ECollisionResponse::Block);
        Profile.Responses.Set(ECollisionChannel::Pawn, ECollisionResponse::Ignore);
        Profile.Responses.Set(ECollisionChannel::Vehicle, ECollisionResponse::Ignore);
    }
    else if (Name == FName("NoCollision"))
    {
        Profile.ObjectType = ECollisionChannel::WorldStatic;
        Profile.Responses = FCollisionResponses(ECollisionResponse::Ignore);
    }
    else
    {
        return false;
    }
    // Out is written here in one go, after a name has matched; the unknown-name branch has already
    // returned.
    Out = Profile;
    return true;
}

FWorldCollision::FWorldCollision() = default;

FWorldCollision::~FWorldCollision() = default;

// Binds a new body to its component. The owner is recorded only once the scene has accepted the
// body, so a refused description leaves nothing in Owners to clean up.
FPhysicsBodyId FWorldCollision::AddBody(UPrimitiveComponent& Component, int32 Item, FPhysicsBodyDesc Desc)
{
    // Handles count up from 1 and are not reused, which leaves 0 free to mean no handle. A refused
    // body still uses up its number: if 5 is refused, the next body gets 6.
    const uint64 Handle = NextHandle++;
    Desc.UserHandle = Handle;
    const FPhysicsBodyId Body = Scene.AddBody(Desc);
    if (Body.IsValid())
    {
        // The pointer is weak, so this entry does not keep the component alive, and a handle may
        // outlast its component.
        Owners[Handle] = FBodyOwner{TWeakObjectPtr<UPrimitiveComponent>(&Component), Item, Body};
    }
    return Body;
}

// Takes the body out of the scene at once but only queues its handle; UpdateOverlaps erases the
// Owners entry later. An id the scene doesn't know is ignored and queues nothing.
void FWorldCollision::RemoveBody(FPhysicsBodyId Body)
{
    const FPhysicsBodyDesc* Desc = Scene.FindBody(Body);
    if (!Desc)
    {
        return;
    }
    // The handle still names its component for the end events the next update raises.
    RemovedHandles.push_back(Desc->UserHandle);
    // This comes after the handle was read, because the handle is reached through the scene's
    // description of the body.
    Scene.RemoveBody(Body);
}

// Null has two causes: the handle is not in Owners, or its component has died. OutItem is written
// in the second case too and left alone in the first, so callers set it to -1 beforehand.
UPrimitiveComponent* FWorldCollision::FindComponent(uint64 Handle, int32* OutItem) const
{
    const auto It = Owners.find(Handle);
    if (It == Owners.end())
    {
        return nullptr;
    }
    if (OutItem)
    {
        *OutItem = It->second.Item;
    }
    return It->second.Component.Get();
}

uint64 FWorldCollision::GetBodyHandle(FPhysicsBodyId Body) const
{
    const FPhysicsBodyDesc* Desc = Scene.FindBody(Body);
    // 0 can serve as the failure value because AddBody never hands it out.
    return Desc ? Desc->UserHandle : 0;
}

// Adds one ignored handle per body, so a component with many instances is left out of a query as a
// whole. Bodies the scene no longer knows give 0 and are skipped.
void FWorldCollision::AddComponentHandles(const UPrimitiveComponent& Component, FPhysicsQueryParams& Out) const
{
    for (const FPhysicsBodyId Body : Component.GetBodyIds())
    {
        if (const uint64 Handle = GetBodyHandle(Body))
        {
            Out.AddIgnoredHandle(Handle);
        }
    }
}

// Rewrites ignored actors and components as body handles, the form in which the scene takes its
// exclusions. The handles are collected anew for each query, so bodies a component has gained or
// lost since the last one are accounted for.
FPhysicsQueryParams FWorldCollision::ToSceneParams(const FCollisionQueryParams& Params) const
{
    FPhysicsQueryParams Out;
    Out.TraceTag = Params.TraceTag;
    for (const AActor* Actor : Params.IgnoredActors)
    {
        if (!IsValid(Actor))
        {
            continue;
        }
        // Ignoring an actor means ignoring all its primitive components, not just the root; other
        // kinds of component have no bodies to add.
        for (const UActorComponent* Component : Actor->GetComponents())
        {
            if (const UPrimitiveComponent* Primitive = Cast<UPrimitiveComponent>(Component))
            {
                AddComponentHandles(*Primitive, Out);
            }
        }
    }
    for (const UPrimitiveComponent* Component : Params.IgnoredComponents)
    {
        if (IsValid(Component))
        {
            AddComponentHandles(*Component, Out);
        }
    }
    return Out;
}

// Copies the scene's hit and adds the trace's end points and the owner. Out is reset first, so
// nothing from a reused result survives.
void FWorldCollision::ToHitResult(const FPhysicsHit& Hit, const FVector& Start, const FVector& End,
                                  FHitResult& Out) const
{
    Out = FHitResult();
    Out.bBlockingHit = Hit.bBlockingHit;
    Out.bStartPenetrating = Hit.bStartPenetrating;
    Out.Time = Hit.Time;
    Out.Distance = Hit.Distance;
    Out.Location = Hit.Location;
    Out.ImpactPoint = Hit.ImpactPoint;
    Out.Normal = Hit.Normal;
    Out.ImpactNormal = Hit.ImpactNormal;
    Out.PenetrationDepth = Hit.PenetrationDepth;
    Out.TraceStart = Start;
    Out.TraceEnd = End;
    int32 Item = -1;
    // If the handle doesn't resolve, the geometry above still stands while component, actor and
    // item keep their defaults. Callers must therefore expect a hit without a component.
    if (UPrimitiveComponent* Component = FindComponent(Hit.UserHandle, &Item))
    {
        Out.Component = Component;
        Out.Actor = Component->GetOwner();
        Out.Item = Item;
    }
}

// Gives one result per body, in the order of the input. A component with three overlapped
// instances appears three times, told apart by ItemIndex, and an overlap whose component is gone
// stays in the list without one.
void FWorldCollision::ToOverlapResults(const std::vector<FPhysicsOverlap>& In, std::vector<FOverlapResult>& Out) const
{
    Out.clear();
    Out.reserve(In.size());
    for (const FPhysicsOverlap& Overlap : In)
    {
        FOverlapResult Result;
        int32 Item = -1;
        if (UPrimitiveComponent* Component = FindComponent(Overlap.UserHandle, &Item))
        {
            Result.Component = Component;
            Result.Actor = Component->GetOwner();
        }
        Result.ItemIndex = Item;
        Result.bBlockingHit = Overlap.bBlockingHit;
        Out.push_back(Result);
    }
}

bool FWorldCollision::LineTraceSingleByChannel(FHitResult& OutHit, const FVector& Start, const FVector& End,
                                               ECollisionChannel Channel, const FCollisionQueryParams& Params) const
{
    FPhysicsHit Hit;
    const bool bHit = Scene.LineTraceSingleByChannel(Hit, Start, End, Channel, ToSceneParams(Params));
    // The conversion runs on a miss as well, so OutHit then still carries the trace's start and
    // end.
    ToHitResult(Hit, Start, End, OutHit);
    return bHit;
}

bool FWorldCollision::SweepSingleByChannel(FHitResult& OutHit, const FVector& Start, const FVector& End,
                                           const FQuat& Rotation, ECollisionChannel Channel,
                                           const FCollisionShape& Shape, const FCollisionQueryParams& Params) const
{
    FPhysicsHit Hit;
    const bool bHit = Scene.SweepSingleByChannel(Hit, Start, End, Rotation, Channel, Shape, ToSceneParams(Params));
    ToHitResult(Hit, Start, End, OutHit);
    return bHit;
}

bool FWorldCollision::OverlapMultiByChannel(std::vector<FOverlapResult>& OutOverlaps, const FVector& Location,
                                            const FQuat& Rotation, ECollisionChannel Channel,
                                            const FCollisionShape& Shape, const FCollisionQueryParams& Params) const
{
    std::vector<FPhysicsOverlap> Found;
    // The scene's return value is about blocking, not about whether anything was found, so false
    // can come with a filled list. OverlapBlockingTestByChannel relies on this.
    const bool bBlocking =
        Scene.OverlapMultiByChannel(Found, Location, Rotation, Channel, Shape, ToSceneParams(Params));
    ToOverlapResults(Found, OutOverlaps);
    return bBlocking;
}

bool FWorldCollision::OverlapMultiByObjectType(std::vector<FOverlapResult>& OutOverlaps, const FVector& Location,
                                               const FQuat& Rotation, const FCollisionObjectQueryParams& ObjectTypes,
                                               const FCollisionShape& Shape,
                                               const FCollisionQueryParams& Params) const
{
    std::vector<FPhysicsOverlap> Found;
    const bool bAny =
        Scene.OverlapMultiByObjectType(Found, Location, Rotation, ObjectTypes, Shape, ToSceneParams(Params));
    ToOverlapResults(Found, OutOverlaps);
    return bAny;
}

bool FWorldCollision::OverlapBlockingTestByChannel(const FVector& Location, const FQuat& Rotation,
                                                   ECollisionChannel Channel, const FCollisionShape& Shape,
                                                   const FCollisionQueryParams& Params) const
{
    std::vector<FPhysicsOverlap> Found;
    return Scene.OverlapMultiByChannel(Found, Location, Rotation, Channel, Shape, ToSceneParams(Params));
}

// Repeats the sweep with a growing ignore list until it meets nothing or meets something that
// really stops the move. A free move leaves OutHit at its defaults, without the trace end points
// that SweepSingleByChannel fills in on a miss.
bool FWorldCollision::SweepComponent(FHitResult& OutHit, const UPrimitiveComponent& Component, const FVector& Start,
                                     const FVector& End, const FQuat& Rotation,
                                     const FCollisionQueryParams& Params) const
{
    OutHit = FHitResult();
    FPhysicsQueryParams SceneParams = ToSceneParams(Params);
    // The component's own bodies may sit at Start, so without this the sweep could hit the very
    // thing being moved.
    AddComponentHandles(Component, SceneParams);
    const ECollisionChannel Channel = Component.GetCollisionObjectType();
    const FCollisionShape Shape = Component.GetCollisionShape();
    const FVector Direction = (End - Start).GetSafeNormal();
    // Each pass leaves out one more body the move leads out of; a handful is plenty
    // (a capsule wedged in a corner touches two or three).
    for (int32 Pass = 0; Pass < 8; ++Pass)
    {
        FPhysicsHit Hit;
        if (!Scene.SweepSingleByChannel(Hit, Start, End, Rotation, Channel, Shape, SceneParams))
        {
            return false;
        }
        // Moving along (1,0,0) out of a wall with normal (1,0,0) gives a product of 1, and the
        // wall is passed over. With normal (-1,0,0) it is -1 and the hit stands, as does a floor
        // with normal (0,0,1), which gives 0. A move of no length has a zero direction, so any
        // penetration is reported. Handle 0 can't be ignored by handle, so such a hit is reported
        // too.
        if (Hit.bStartPenetrating && FVector::DotProduct(Hit.Normal, Direction) > 0.0f && Hit.UserHandle != 0)
        {
            SceneParams.AddIgnoredHandle(Hit.UserHandle);
            continue;
        }
        ToHitResult(Hit, Start, End, OutHit);
        return true;
    }
    return false;
}

// Tests the root component's shape where it stands and, if the method allows, looks for a clear
// place nearby. A root that isn't primitive, has query collision off or has almost no size can't
// collide, so it passes at once. The answer only says whether a clear place was found; false is
// also returned for methods that spawn regardless, which leaves that decision to the caller.
bool FWorldCollision::TestSpawn(AActor& Actor, ESpawnActorCollisionHandlingMethod Method) const
{
    UPrimitiveComponent* Root = Cast<UPrimitiveComponent>(Actor.GetRootComponent());
    if (!Root || !Root->IsQueryCollisionEnabled())
    {
        return true;
    }
    const FCollisionShape Shape = Root->GetCollisionShape();
    if (Shape.IsNearlyZero())
    {
        return true;
    }
    const ECollisionChannel Channel = Root->GetCollisionObjectType();
    const FQuat Rotation = Root->GetComponentQuat();
    // The actor itself is ignored, as its own bodies may already be in the scene at this spot.
    const FCollisionQueryParams Params(FName("SpawnTest"), false, &Actor);
    FVector Location = Root->GetComponentLocation();
    if (!OverlapBlockingTestByChannel(Location, Rotation, Channel, Shape, Params))
    {
        return true;
    }
    if (Method != ESpawnActorCollisionHandlingMethod::AdjustIfPossibleButDontSpawnIfColliding &&
        Method != ESpawnActorCollisionHandlingMethod::AdjustIfPossibleButAlwaysSpawn)
    {
        return false;
    }
    const FPhysicsQueryParams SceneParams = ToSceneParams(Params);
    // Each push clears one penetration and may uncover the next. In a corner, 3 units deep in one
    // wall and 1 in the other, the first push moves 3.125 along one normal and the second 1.125
    // along the other.
    for (int32 Push = 0; Push < 4; ++Push)
    {
        // A short sweep reports the deepest penetration at its start with the normal
        // that pushes the shape out.
        FPhysicsHit Hit;
        if (!Scene.SweepSingleByChannel(Hit, Location, Location + FVector(0.0f, 0.0f, 1.0f), Rotation, Channel, Shape,
                                        SceneParams) ||
            !Hit.bStartPenetrating)
        {
            break;
        }
        // The extra 0.125 leaves a small gap, so the next test doesn't find the shape still
        // touching the surface it just left.
        Location += Hit.Normal * (Hit.PenetrationDepth + 0.125f);
        if (!OverlapBlockingTestByChannel(Location, Rotation, Channel, Shape, Params))
        {
            // Until now only the local Location has moved, so an actor that finds no clear place
            // stays where it was.
            Root->SetWorldLocation(Location);
            return true;
        }
    }
    return false;
}

// Collects the scene's overlap changes, raises them on both components, then forgets the handles
// of removed bodies. Handlers run game code that may destroy components, remove bodies or call
// back in here, and the order of steps is built around that.
void FWorldCollision::UpdateOverlaps()
{
    if (bUpdatingOverlaps)
    {
        // A handler that asks for an update gets none; the changes it caused wait for the next
        // regular call.
        return;
    }
    bUpdatingOverlaps = true;
    std::vector<FOverlapEvent> Events;
    Scene.UpdateOverlaps(Events);
    // Handles removed from here on still resolve during the next update.
    const std::vector<uint64> Forget = std::move(RemovedHandles);
    // A moved-from vector has an unspecified state, so it is emptied explicitly before handlers
    // start queueing into it again.
    RemovedHandles.clear();

    for (const FOverlapEvent& Event : Events)
    {
        int32 ItemA = -1;
        int32 ItemB = -1;
        UPrimitiveComponent* A = FindComponent(Event.HandleA, &ItemA);
        UPrimitiveComponent* B = FindComponent(Event.HandleB, &ItemB);
        AActor* OwnerA = IsValid(A) ? A->GetOwner() : nullptr;
        AActor* OwnerB = IsValid(B) ? B->GetOwner() : nullptr;
        if (Event.bBegin)
        {
            // A begin with a side already gone means nothing to either.
            if (!IsValid(A) || !IsValid(B))
            {
                continue;
            }
            const FHitResult NoSweep;
            A->OnComponentBeginOverlap.Broadcast(A, OwnerB, B, ItemB, false, NoSweep);
            // Checked again because the first broadcast may have destroyed either component.
            if (IsValid(B) && IsValid(A))
            {
                B->OnComponentBeginOverlap.Broadcast(B, OwnerA, A, ItemA, false, NoSweep);
            }
        }
        else
        {
            // An end is told to the side that is still there, whatever became of the other.
            if (IsValid(A))
            {
                A->OnComponentEndOverlap.Broadcast(A, IsValid(B) ? OwnerB : nullptr, IsValid(B) ? B : nullptr, ItemB);
            }
            if (IsValid(B))
            {
                B->OnComponentEndOverlap.Broadcast(B, IsValid(A) ? OwnerA : nullptr, IsValid(A) ? A : nullptr, ItemA);
            }
        }
    }
    // Erased only after the events, which needed these entries. A body removed by a handler during
    // this update is in RemovedHandles instead, and keeps its entry through the next update.
    for (const uint64 Handle : Forget)
    {
        Owners.erase(Handle);
    }
    bUpdatingOverlaps = false;
}

void FWorldCollision::GetOverlappingComponents(const UPrimitiveComponent& Component,
                                               std::vector<UPrimitiveComponent*>& OutComponents) const
{
    OutComponents.clear();
    for (const FPhysicsBodyId Body : Component.GetBodyIds())
    {
        for (const FPhysicsBodyId Other : Scene.GetOverlappingBodies(Body))
        {
            UPrimitiveComponent* OtherComponent = FindComponent(GetBodyHandle(Other));
            // Several bodies of one component can overlap, so repeats are dropped by a linear
            // search. That keeps the order of first appearance, which a set of pointers would
            // lose.
            if (IsValid(OtherComponent) &&
                std::find(OutComponents.begin(), OutComponents.end(), OtherComponent) == OutComponents.end())
            {
                OutComponents.push_back(OtherComponent);
            }
        }
    }
}

// The world's queries.

FPhysicsScene* UWorld::GetPhysicsScene() const
{
    // Null when the world has no collision, so callers have to check.
    return Collision ? &Collision->GetScene() : nullptr;
}

bool UWorld::LineTraceSingleByChannel(FHitResult& OutHit, const FVector& Start, const FVector& End,
                                      ECollisionChannel TraceChannel, const FCollisionQueryParams& Params,
                                      const FCollisionResponseParams&) const
{
    // Reset here as well, because without a Collision object the call below is skipped and the
    // caller's old hit would remain.
    OutHit = FHitResult();
    return Collision && Collision->LineTraceSingleByChannel(OutHit, Start, End, TraceChannel, Params);
}

bool UWorld::SweepSingleByChannel(FHitResult& OutHit, const FVector& Start, const FVector& End, const FQuat& Rot,
                                  ECollisionChannel TraceChannel, const FCollisionShape& CollisionShape,
                                  const FCollisionQueryParams& Params, const FCollisionResponseParams&) const
{
    OutHit = FHitResult();
    return Collision && Collision->SweepSingleByChannel(OutHit, Start, End, Rot, TraceChannel, CollisionShape, Params);
}

bool UWorld::OverlapMultiByChannel(std::vector<FOverlapResult>& OutOverlaps, const FVector& Pos, const FQuat& Rot,
                                   ECollisionChannel TraceChannel, const FCollisionShape& CollisionShape,
                                   const FCollisionQueryParams& Params, const FCollisionResponseParams&) const
{
    OutOverlaps.clear();
    return Collision && Collision->OverlapMultiByChannel(OutOverlaps, Pos, Rot, TraceChannel, CollisionShape, Params);
}

bool UWorld::OverlapMultiByObjectType(std::vector<FOverlapResult>& OutOverlaps, const FVector& Pos, const FQuat& Rot,
                                      const FCollisionObjectQueryParams& ObjectQueryParams,
                                      const FCollisionShape& CollisionShape, const FCollisionQueryParams& Params) const
{
    OutOverlaps.clear();
    return Collision &&
           Collision->OverlapMultiByObjectType(OutOverlaps, Pos, Rot, ObjectQueryParams, CollisionShape, Params);
}

bool UWorld::OverlapBlockingTestByChannel(const FVector& Pos, const FQuat& Rot, ECollisionChannel TraceChannel,
                                          const FCollisionShape& CollisionShape, const FCollisionQueryParams& Params,
                                          const FCollisionResponseParams&) const
{
    // A world without collision has nothing that blocks, so every place counts as free.
    return Collision && Collision->OverlapBlockingTestByChannel(Pos, Rot, TraceChannel, CollisionShape, Params);
}
