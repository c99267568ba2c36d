// Cut-away, exploded and debug views of a built dungeon, switched at run time without
// regenerating: the cut-away hides the floors above a chosen one and, separately, the
// ceilings; the exploded view lifts floor f by f times a gap; the debug view draws the
// layout as lines.

#include "World/QuarnDungeon.h"

#include "Core/MathUtility.h"
#include "Core/StringConv.h"
#include "Layout/QuarnHash.h"
#include "Props/QuarnRoomActor.h"

#include <algorithm>
#include <cmath>

void AQuarnDungeon::SetCutaway(bool bInHideCeilings, int32 InHideAboveFloor)
{
    bHideCeilings = bInHideCeilings;
    // A negative floor shows them all; 1 keeps floors 0 and 1 and hides the rest.
    HideAboveFloor = InHideAboveFloor;
    ApplyView();
}

void AQuarnDungeon::SetExplodedView(float InExtraFloorGap)
{
    // The gap has to be stored before ApplyView, which reads it for mesh instances and actors
    // alike. It is the whole gap, not an addition to the one before.
    ExtraFloorGap = InExtraFloorGap;
    ApplyView();
    // Every actor is back on its base now: the next gap records fresh ones.
    if (ExtraFloorGap == 0.0f && !ExplodedBaseLocations.empty())
    {
        ExplodedBaseLocations.clear();
    }
}

void AQuarnDungeon::SetDebugView(bool bShow, bool bInGame)
{
    bShowDebug = bShow;
    bShowDebugInGame = bInGame;
    UpdateDebugLines();
}

void AQuarnDungeon::ApplyView()
{
    // InstancerList and InstancerFloors run in parallel, entry for entry, so they must grow and
    // shrink together.
    for (std::size_t I = 0; I < InstancerList.size() && I < InstancerFloors.size(); ++I)
    {
        UHierarchicalInstancedStaticMeshComponent* Instancer = InstancerList[I];
        if (!IsValid(Instancer))
        {
            continue;
        }
        const int32 Floor = InstancerFloors[I];
        const bool bFloorShown = HideAboveFloor < 0 || Floor <= HideAboveFloor;
        const bool bCeilingHidden = bHideCeilings && ActiveTheme && IsCeilingMesh(Instancer->GetStaticMesh());
        // Both reasons to hide meet in one call, so showing a floor again does not bring back its
        // ceilings while those are hidden.
        Instancer->SetVisibility(bFloorShown && !bCeilingHidden, true);

        // The engine refuses to move a component that is not movable, so mobility changes before
        // the first lift. It stays movable afterwards, which lets a later gap of 0 reach the call
        // below and put the floor back.
        if (!Instancer->IsMovable())
        {
            if (ExtraFloorGap == 0.0f)
            {
                continue; // never moved, nothing to put back
            }
            Instancer->SetMobility(EComponentMobility::Movable);
        }
        // The instances are in the dungeon's frame, so moving the component moves the
        // whole floor.
        Instancer->SetRelativeLocation(FVector(0.0f, 0.0f, static_cast<float>(Floor) * ExtraFloorGap));
    }
    ForEachSpawned([this](AActor* Actor) { ApplyViewToActor(Actor); });
}

void AQuarnDungeon::ForEachSpawned(const std::function<void(AActor*)>& Callback)
{
    // A copy: a callback must not be able to pull the list from under the loop.
    const std::vector<AActor*> Spawned = SpawnedActors;
    for (AActor* Actor : Spawned)
    {
        // Tested inside the loop because a callback may destroy an actor still ahead in the copy.
        if (IsValid(Actor) && !Actor->IsPendingKillPending())
        {
            Callback(Actor);
        }
    }

    // On a client the server-only actors (doors, keys, treasure, boss-room actors,
    // server-only props) arrive by replication, owned by this dungeon.
    const UWorld* World = GetWorld();
    if (HasAuthority() || !World || !World->IsGameWorld())
    {
        return;
    }
    // An actor waiting in PendingDestroyActors can still have this dungeon as its owner; without
    // this test the walk below would apply the callback to it too.
    const auto IsPendingLeftover = [this](const AActor* Actor)
    {
        return std::any_of(PendingDestroyActors.begin(), PendingDestroyActors.end(),
                           [Actor](const TWeakObjectPtr<AActor>& Leftover) { return Leftover.Get() == Actor; });
    };
    for (TActorIterator<AActor> It(World); It; ++It)
    {
        AActor* Actor = *It;
        // The search in Spawned keeps an actor the first loop already handled from getting a
        // second callback.
        if (Actor->GetOwner() != this ||
            std::find(Spawned.begin(), Spawned.end(), Actor) != Spawned.end() || IsPendingLeftover(Actor))
        {
            continue;
        }
        Callback(Actor);
    }
}

void AQuarnDungeon::ApplyViewToActor(AActor* Actor)
{
    ApplyExplodedToActor(Actor);
    ApplyCutawayToActor(Actor);
}

void AQuarnDungeon::ApplyCutawayToActor(AActor* Actor)
{
    if (!IsValid(Actor))
    {
        return;
    }
    int32 Floor = 0;
    // A room actor knows the floor it was placed on and switches its own ceiling; for other actors
    // the floor is worked out from their position.
    if (AQuarnRoomActor* RoomActor = Cast<AQuarnRoomActor>(Actor))
    {
        RoomActor->SetCeilingVisible(!bHideCeilings);
        Floor = RoomActor->PlacedRoom.Floor;
    }
    else
    {
        Floor = GetActorFloor(Actor);
    }

    const TWeakObjectPtr<AActor> Key(Actor);
    if (HideAboveFloor < 0 || Floor <= HideAboveFloor)
    {
        // Only what the cut-away hid itself comes back.
        if (CutawayHiddenActors.erase(Key) != 0)
        {
            Actor->SetActorHiddenInGame(false);
        }
    }
    else if (!Actor->IsHidden())
    {
        // Only an actor that was visible is hidden and recorded, so one hidden for another reason
        // stays hidden when the cut-away ends.
        Actor->SetActorHiddenInGame(true);
        CutawayHiddenActors.insert(Key);
    }
}

// Each lift starts from the recorded base, not from where the actor stands, so gaps do not add up.
// In an upright dungeon an actor on floor 2 with base Z 800 goes to 1400 for a gap of 300, then to
// 1800 for 500, and back to 800 for 0.
void AQuarnDungeon::ApplyExplodedToActor(AActor* Actor)
{
    if (!IsValid(Actor))
    {
        return;
    }
    const TWeakObjectPtr<AActor> Key(Actor);
    FVector Base;
    if (const auto It = ExplodedBaseLocations.find(Key); It != ExplodedBaseLocations.end())
    {
        Base = It->second;
    }
    else if (ExtraFloorGap == 0.0f)
    {
        return;
    }
    else
    {
        Base = Actor->GetRootComponent() ? Actor->GetRootComponent()->GetComponentLocation() : FVector::ZeroVector;
        ExplodedBaseLocations.emplace(Key, Base);
    }
    // The lift follows the dungeon's own up axis, so a tilted dungeon opens along its tilt.
    const FVector Up = Root ? Root->GetUpVector() : FVector(0.0f, 0.0f, 1.0f);
    Actor->SetActorLocation(Base + Up * (static_cast<float>(GetActorFloor(Actor)) * ExtraFloorGap));
}

int32 AQuarnDungeon::GetActorFloor(const AActor* Actor) const
{
    if (!Actor)
    {
        return 0;
    }
    FVector Location;
    // The recorded base wins because a lifted position would give the wrong floor: with height 400
    // and gap 400, an actor of floor 1 stands at 800 and would read as floor 2.
    if (const auto It = ExplodedBaseLocations.find(TWeakObjectPtr<AActor>(Actor)); It != ExplodedBaseLocations.end())
    {
        Location = It->second;
    }
    else
    {
        Location = Actor->GetRootComponent() ? Actor->GetRootComponent()->GetComponentLocation() : FVector::ZeroVector;
    }
    // The unit added below absorbs small rounding errors: with height 400, a local Z of 399 is
    // floor 1 and 398 is floor 0.
    const FVector Local = GetActorTransform().InverseTransformPosition(Location);
    // One unit below a floor's level already counts as that floor.
    const float Floor = std::floor((Local.Z + 1.0f) / GetFloorHeight());
    if (!(Floor > 0.0f)) // below the ground floor, or NaN
    {
        return 0;
    }
    // 2147483520 is the largest float that fits in int32; converting a larger one is undefined, so
    // such values end at INT32_MAX.
    return Floor >= 2147483520.0f ? INT32_MAX : static_cast<int32>(Floor);
}

void AQuarnDungeon::UpdateDebugLines()
{
    if (!DebugLines)
    {
        return;
    }
    // Flushing comes before the tests that return early, so switching the view off also removes
    // lines drawn before.
    DebugLines->Flush();
    DebugLines->SetHiddenInGame(!bShowDebugInGame, true);

    const UWorld* World = GetWorld();
    // Outside a game world bShowDebug alone is enough; in a game both flags are needed.
    if (!bShowDebug || (World && World->IsGameWorld() && !bShowDebugInGame) || Layout.Rooms.empty())
    {
        return;
    }

    const float Cs = GetCellSize();
    const float Fh = GetFloorHeight();
    const FTransform ToWorld = GetActorTransform();
    const auto Line = [this, &ToWorld](const FVector& A, const FVector& B, const FLinearColor& Color, float Thickness)
    {
        DebugLines->DrawLine(ToWorld.TransformPosition(A), ToWorld.TransformPosition(B), Color, SDPG_Foreground,
                             Thickness, 0.0f);
    };
    const auto IsRoom = [this](int32 RoomId)
    { return RoomId >= 0 && static_cast<std::size_t>(RoomId) < Layout.Rooms.size(); };
    const auto RoomCentre = [this, Cs, Fh](const FQuarnRoom& Room, float Lift)
    {
        return FVector(static_cast<float>(Room.Min.X + Room.Max.X) * 0.5f * Cs,
                       static_cast<float>(Room.Min.Y + Room.Max.Y) * 0.5f * Cs,
                       static_cast<float>(Room.Floor) * Fh + Lift);
    };

    // Room outlines, 12 units inside each outer cell side, broken at every corner.
    const float HalfLength = Cs * 0.5f - 12.0f;
    for (std::size_t R = 0; R < Layout.Rooms.size(); ++R)
    {
        const FQuarnRoom& Room = Layout.Rooms[R];
        const FLinearColor Color = GetRoomDebugColor(Room);
        const float Z = static_cast<float>(Room.Floor) * Fh + 25.0f;
        const float Thickness = (Room.bCriticalPath ? 0.0625f : 0.0375f) * Cs;
        for (const FIntPoint& Cell : Room.Cells)
        {
            for (EQuarnDirection Side : QuarnDirections)
            {
                const FIntPoint D = DirectionStep(Side);
                const FIntPoint Next = Cell + D;
                // An edge to a cell of the same room gets no line, so only the outline remains.
                // Rooms are told apart by their position R, which is compared with the cell's
                // owner.
                if (Layout.GetCellType(Next.X, Next.Y, Room.Floor) == EQuarnCellType::Room &&
                    Layout.GetCellOwner(Next.X, Next.Y, Room.Floor) == static_cast<int32>(R))
                {
                    continue;
                }
                const float DX = static_cast<float>(D.X);
                const float DY = static_cast<float>(D.Y);
                const float MX = (static_cast<float>(Cell.X) + 0.5f + DX * 0.5f) * Cs - 12.0f * DX;
                const float MY = (static_cast<float>(Cell.Y) + 0.5f + DY * 0.5f) * Cs - 12.0f * DY;
                // (-DY, DX) is the side's direction turned by 90 degrees, so the line runs along
                // the edge. With cells of 400 it reaches 188 units either way, leaving 24 between
                // the lines of two cells in a row.
                Line(FVector(MX - DY * HalfLength, MY + DX * HalfLength, Z),
                     FVector(MX + DY * HalfLength, MY - DX * HalfLength, Z), Color, Thickness);
            }
        }
    }

    // The critical path, centre to centre.
    const FLinearColor PathColor(1.0f, 0.2f, 0.9f, 1.0f);
    for (std::size_t I = 1; I < Layout.CriticalPath.size(); ++I)
    {
        const int32 A = Layout.CriticalPath[I - 1];
        const int32 B = Layout.CriticalPath[I];
        if (IsRoom(A) && IsRoom(B))
        {
            Line(RoomCentre(Layout.Rooms[static_cast<std::size_t>(A)], 80.0f),
                 RoomCentre(Layout.Rooms[static_cast<std::size_t>(B)], 80.0f), PathColor, 0.05f * Cs);
        }
    }

    // Doorways along their edges; a locked one in its key colour, thick until its key
    // is collected, with a line to each room holding its key.
    for (const FQuarnDoorway& Door : Layout.Doors)
    {
        if (!IsValidDirection(Door.Side))
        {
            continue;
        }
        const FIntPoint D = DirectionStep(Door.Side);
        const float DX = static_cast<float>(D.X);
        const float DY = static_cast<float>(D.Y);
        const float MX = (static_cast<float>(Door.Cell.X) + 0.5f + DX * 0.5f) * Cs;
        const float MY = (static_cast<float>(Door.Cell.Y) + 0.5f + DY * 0.5f) * Cs;
        const float Z = static_cast<float>(Door.Floor) * Fh + 30.0f;
        // Going 0.3 of a cell each way from the middle covers 240 units of a 400-unit edge.
        const FVector From(MX - DY * 0.3f * Cs, MY + DX * 0.3f * Cs, Z);
        const FVector To(MX + DY * 0.3f * Cs, MY - DX * 0.3f * Cs, Z);
        if (Door.LockId < 0)
        {
            Line(From, To, FLinearColor(0.9f, 0.9f, 0.9f, 1.0f), 0.05f * Cs);
            continue;
        }
        const FLinearColor Color = GetKeyColor(Door.LockId);
        // With cells of 400 the thickness drops from 45 to 20 once the key is held, but only when
        // the lines are next rebuilt.
        Line(From, To, Color, (HasKey(Door.LockId) ? 0.05f : 0.1125f) * Cs);
        for (const FQuarnRoom& Room : Layout.Rooms)
        {
            if (Room.KeyId == Door.LockId)
            {
                Line(FVector(MX, MY, Z + 110.0f), RoomCentre(Room, 140.0f), Color, 0.01875f * Cs);
            }
        }
    }

    // Stairs as arrows from the foot to the top.
    const FLinearColor StairsColor(0.75f, 0.6f, 1.0f, 1.0f);
    for (const FQuarnStairs& Stairs : Layout.Stairs)
    {
        if (!IsValidDirection(Stairs.Direction))
        {
            continue;
        }
        const FIntPoint D = DirectionStep(Stairs.Direction);
        const float DX = static_cast<float>(D.X);
        const float DY = static_cast<float>(D.Y);
        // The foot is the midpoint of the edge behind the stairs, and the top lies two cells on
        // and one floor up: from cell 0 towards PosX with cells of 400, X runs from 0 to 800.
        const FVector Foot((static_cast<float>(Stairs.Cell.X) + 0.5f - DX * 0.5f) * Cs,
                           (static_cast<float>(Stairs.Cell.Y) + 0.5f - DY * 0.5f) * Cs,
                           static_cast<float>(Stairs.Floor) * Fh + 30.0f);
        const FVector Top = Foot + FVector(2.0f * Cs * DX, 2.0f * Cs * DY, Fh);
        const float Thickness = 0.0625f * Cs;
        Line(Foot, Top, StairsColor, Thickness);
        // Each barb of the arrowhead ends 80 units back from the top, 60 to one side and 40 down.
        Line(FVector(Top.X - 80.0f * DX - 60.0f * DY, Top.Y - 80.0f * DY + 60.0f * DX, Top.Z - 40.0f), Top, StairsColor,
             Thickness);
        Line(FVector(Top.X - 80.0f * DX + 60.0f * DY, Top.Y - 80.0f * DY - 60.0f * DX, Top.Z - 40.0f), Top, StairsColor,
             Thickness);
    }
}

FLinearColor AQuarnDungeon::GetRoomDebugColor(const FQuarnRoom& Room)
{
    switch (Room.Role)
    {
    case EQuarnRoomRole::Start: return FLinearColor(0.2f, 1.0f, 0.4f, 1.0f);
    case EQuarnRoomRole::Boss: return FLinearColor(1.0f, 0.15f, 0.15f, 1.0f);
    case EQuarnRoomRole::Treasure: return FLinearColor(1.0f, 0.8f, 0.1f, 1.0f);
    case EQuarnRoomRole::Key: return GetKeyColor(Room.KeyId);
    case EQuarnRoomRole::Normal: break;
    }
    if (Room.RoomType == FName("Normal")) // names compare without regard to case
    {
        return FLinearColor(0.45f, 0.55f, 0.8f, 1.0f);
    }
    // A hue of its own per room type: the text-seed hash of the name as stored (not
    // lower-cased), folded to 8 bits.
    FQuarnHasher Hasher;
    Hasher.Utf16(Utf8ToUtf16(Room.RoomType.ToString()));
    Hasher.MultiplyByPrime();
    // Only 256 hues exist, so two types can share one. The same stored name gives the same colour
    // on each run.
    const uint8 Hue = static_cast<uint8>(static_cast<uint32>(Hasher.Fold()) & 0xFFu);
    // The hue is in degrees: 64 gives 90, and 255 gives about 358.6, short of 360, which would
    // repeat the red of 0.
    return FLinearColor(static_cast<float>(Hue) * (360.0f / 256.0f), 150.0f / 255.0f, 1.0f, 1.0f).HSVToLinearRGB();
}
