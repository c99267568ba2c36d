// World queries, held pawns and room tracking: the grid of the working layout in
// world space, where players start, which room a point lies in, and the room each
// pawn stands in.

#include "World/QuarnDungeon.h"

#include "Core/MathUtility.h"
#include "Core/Vector2D.h"
#include "Game/GameplayStatics.h"
#include "Props/QuarnRoomSet.h"
#include "Props/QuarnTheme.h"

#include <algorithm>
#include <cmath>

namespace
{
// A grid coordinate from a position in cells; a NaN position is outside every grid.
int32 CellCoordinate(float Cells)
{
    // Flooring rather than truncating sends -0.2 to -1, so a point just outside the low edge does
    // not land in cell 0.
    return std::isnan(Cells) ? -1 : FMath::FloorToInt(Cells);
}

// Works in cells, not world units: cell (2, 3) spans 2 to 3 and 3 to 4, so its PosX side is at (3,
// 3.5). Callers multiply by the cell size.
FVector2D SideMidpointInCells(const FIntPoint& Cell, EQuarnDirection Side)
{
    const float X = static_cast<float>(Cell.X);
    const float Y = static_cast<float>(Cell.Y);
    switch (Side)
    {
    case EQuarnDirection::PosX: return FVector2D(X + 1.0f, Y + 0.5f);
    case EQuarnDirection::PosY: return FVector2D(X + 0.5f, Y + 1.0f);
    case EQuarnDirection::NegX: return FVector2D(X, Y + 0.5f);
    case EQuarnDirection::NegY: return FVector2D(X + 0.5f, Y);
    }
    return FVector2D(X + 0.5f, Y + 0.5f);
}

// Seam for character movement. Holding stops a character's movement at once and
// disables it; releasing sets its movement mode back to the default. Only characters
// with a movement component are held, and the engine has no characters yet: no pawn
// is held.
bool HoldCharacterMovement(APawn* Pawn)
{
    (void)Pawn;
    return false;
}

void ReleaseCharacterMovement(APawn* Pawn)
{
    (void)Pawn;
}

// Cell size or floor height of 0 or less counts as not given.
float PickGridSize(float RoomSetValue, bool bUseRoomSet, float ThemeValue, bool bUseTheme)
{
    // The comparison is false for NaN as well, so a NaN size falls through to the next source just
    // as 0 does. A room set with 0 and a theme with 300 give 300.
    if (bUseRoomSet && RoomSetValue > 0.0f)
    {
        return RoomSetValue;
    }
    if (bUseTheme && ThemeValue > 0.0f)
    {
        return ThemeValue;
    }
    // With this fallback the result is above zero in each case, which lets WorldToCell and
    // GetActorFloor divide by the sizes without a check of their own.
    return 400.0f;
}
} // namespace

float AQuarnDungeon::GetCellSize() const
{
    // The current-state rule: the replicated state once a generation has run.
    const FQuarnSettings& Source = NetState.Revision >= 1 ? NetState.Settings : Settings;
    const UQuarnTheme* SourceTheme = NetState.Revision >= 1 ? NetState.Theme : Theme;
    const bool bRoomSet = Source.Mode == EQuarnMode::RoomTemplates && Source.RoomSet;
    return PickGridSize(bRoomSet ? Source.RoomSet->CellSize : 0.0f, bRoomSet,
                        SourceTheme ? SourceTheme->CellSize : 0.0f, SourceTheme != nullptr);
}

float AQuarnDungeon::GetFloorHeight() const
{
    const FQuarnSettings& Source = NetState.Revision >= 1 ? NetState.Settings : Settings;
    const UQuarnTheme* SourceTheme = NetState.Revision >= 1 ? NetState.Theme : Theme;
    const bool bRoomSet = Source.Mode == EQuarnMode::RoomTemplates && Source.RoomSet;
    return PickGridSize(bRoomSet ? Source.RoomSet->FloorHeight : 0.0f, bRoomSet,
                        SourceTheme ? SourceTheme->FloorHeight : 0.0f, SourceTheme != nullptr);
}

// X and Y give the middle of the cell, Z the level of its floor. With both sizes 400, cell (2, 0)
// on floor 1 is (1000, 200, 400) before the actor's transform. The cell is not checked against the
// grid.
FVector AQuarnDungeon::CellToWorld(int32 X, int32 Y, int32 Floor) const
{
    const float S = GetCellSize();
    const float H = GetFloorHeight();
    const FVector Local((static_cast<float>(X) + 0.5f) * S, (static_cast<float>(Y) + 0.5f) * S,
                        static_cast<float>(Floor) * H);
    return GetActorTransform().TransformPosition(Local);
}

// The outputs are written even when the result is false, so a caller must test the result before
// using them. With a floor height of 400, a local Z of -100 is still floor 0 and -101 is outside,
// while 300 already counts as floor 1.
bool AQuarnDungeon::WorldToCell(const FVector& WorldLocation, int32& X, int32& Y, int32& Floor) const
{
    const float S = GetCellSize();
    const float H = GetFloorHeight();
    const FVector Local = GetActorTransform().InverseTransformPosition(WorldLocation);
    X = CellCoordinate(Local.X / S);
    Y = CellCoordinate(Local.Y / S);
    // Up to a quarter of a floor below a floor's level still counts as that floor.
    Floor = CellCoordinate((Local.Z + 0.25f * H) / H);
    return X >= 0 && X < Layout.GridSize.X && Y >= 0 && Y < Layout.GridSize.Y && Floor >= 0 && Floor < Layout.Floors;
}

FBox AQuarnDungeon::GetDungeonBounds() const
{
    const float S = GetCellSize();
    const float H = GetFloorHeight();
    // The box reaches 50 units below the ground floor and 50 above the top storey, and has at
    // least one storey's height even when the layout has no floors.
    const FBox Local(FVector(0.0f, 0.0f, -50.0f),
                     FVector(static_cast<float>(Layout.GridSize.X) * S, static_cast<float>(Layout.GridSize.Y) * S,
                             static_cast<float>(std::max(Layout.Floors, 1)) * H + 50.0f));
    return Local.TransformBy(GetActorTransform());
}

float AQuarnDungeon::GetBuildProgress() const
{
    if (bBuilt)
    {
        return 1.0f;
    }
    // A total of 0 would divide by zero, so it counts as no progress. Otherwise 30 of 120 gives
    // 0.25, and a share below 0 or above 1 is clamped.
    if (bGenerating && TotalBuildWork > 0)
    {
        const float Share = static_cast<float>(BuildWorkDone) / static_cast<float>(TotalBuildWork);
        return Share < 0.0f ? 0.0f : (Share > 1.0f ? 1.0f : Share);
    }
    return 0.0f;
}

FQuarnLayout AQuarnDungeon::GetLayout() const
{
    return Layout;
}

// Sorts the start room's cells from the centre outwards and deals them out by player index, then
// turns the player towards the room's first doorway. Without a usable start room the actor's own
// transform is returned.
FTransform AQuarnDungeon::GetPlayerStart(int32 PlayerIndex) const
{
    if (Layout.StartRoom < 0 || static_cast<std::size_t>(Layout.StartRoom) >= Layout.Rooms.size())
    {
        return GetActorTransform();
    }
    const FQuarnRoom& Room = Layout.Rooms[static_cast<std::size_t>(Layout.StartRoom)];
    if (Room.Cells.empty())
    {
        return GetActorTransform(); // a broken layout: a start room always has cells
    }
    const float S = GetCellSize();
    const float H = GetFloorHeight();
    // Half of Min + Max is the centre when Max is one past the last cell: cells 2 to 4 have Min 2
    // and Max 5, giving 3.5, the middle of cell 3.
    const float MX = static_cast<float>(Room.Min.X + Room.Max.X) * 0.5f * S;
    const float MY = static_cast<float>(Room.Min.Y + Room.Max.Y) * 0.5f * S;
    const auto DistanceSquared = [S, MX, MY](const FIntPoint& Cell)
    {
        const float DX = (static_cast<float>(Cell.X) + 0.5f) * S - MX;
        const float DY = (static_cast<float>(Cell.Y) + 0.5f) * S - MY;
        return DX * DX + DY * DY;
    };

    std::vector<FIntPoint> Cells = Room.Cells;
    // Distance ties are common: the four cells of a 2 by 2 room are equally far from its centre.
    // std::sort does not keep equal elements in order, so Y and then X settle ties and a given
    // player index keeps its cell.
    std::sort(Cells.begin(), Cells.end(),
              [&DistanceSquared](const FIntPoint& A, const FIntPoint& B)
              {
                  const float DA = DistanceSquared(A);
                  const float DB = DistanceSquared(B);
                  if (DA != DB)
                  {
                      return DA < DB;
                  }
                  return A.Y != B.Y ? A.Y < B.Y : A.X < B.X;
              });

    // In a room of more than four cells the cell nearest the centre stays free.
    const int32 Count = static_cast<int32>(Cells.size());
    // Nine cells give Skip 1 and Spread 8: players 0 to 7 take sorted cells 1 to 8, and player 8
    // shares cell 1 with player 0. Four cells give Skip 0, so player 0 stands on the first.
    const int32 Skip = Count > 4 ? 1 : 0;
    const int32 Spread = std::max(Count - Skip, 1);
    const int32 Player = std::max(PlayerIndex, 0);
    const FIntPoint& Cell = Cells[static_cast<std::size_t>(Skip + Player % Spread)];

    // The exploded view's gap is part of the height, so the start follows a lifted floor: floor 2
    // with height 400 and gap 600 gives 2000 + 110.
    const FVector Location((static_cast<float>(Cell.X) + 0.5f) * S, (static_cast<float>(Cell.Y) + 0.5f) * S,
                           static_cast<float>(Room.Floor) * (H + ExtraFloorGap) + 110.0f);
    FRotator Rotation = FRotator::ZeroRotator;
    if (!Room.Doors.empty() && Room.Doors.front() >= 0 &&
        static_cast<std::size_t>(Room.Doors.front()) < Layout.Doors.size())
    {
        const FQuarnDoorway& Door = Layout.Doors[static_cast<std::size_t>(Room.Doors.front())];
        const FVector2D Mid = SideMidpointInCells(Door.Cell, Door.Side);
        const FVector Toward(Mid.X * S - Location.X, Mid.Y * S - Location.Y, 0.0f);
        Rotation = FRotator(0.0f, Toward.Rotation().Yaw, 0.0f);
    }
    return FTransform(Rotation, Location) * GetActorTransform();
}

bool AQuarnDungeon::GetRoom(int32 RoomId, FQuarnRoom& OutRoom) const
{
    if (RoomId < 0 || static_cast<std::size_t>(RoomId) >= Layout.Rooms.size())
    {
        return false;
    }
    OutRoom = Layout.Rooms[static_cast<std::size_t>(RoomId)];
    return true;
}

int32 AQuarnDungeon::GetRoomAtLocation(const FVector& WorldLocation) const
{
    int32 X = -1;
    int32 Y = -1;
    int32 Floor = -1;
    if (!WorldToCell(WorldLocation, X, Y, Floor))
    {
        return -1;
    }
    // Corridors, stairs and shafts belong to no room.
    const int32 Index = Layout.GetCellIndex(X, Y, Floor);
    // Types and owners are separate arrays, so the index is checked against both. The type is
    // tested before the owner is read, which keeps a corridor's owner value from being returned as
    // a room.
    if (Index < 0 || static_cast<std::size_t>(Index) >= Layout.CellTypes.size() ||
        static_cast<std::size_t>(Index) >= Layout.CellOwners.size() ||
        Layout.CellTypes[static_cast<std::size_t>(Index)] != static_cast<uint8>(EQuarnCellType::Room))
    {
        return -1;
    }
    return Layout.CellOwners[static_cast<std::size_t>(Index)];
}

FVector AQuarnDungeon::GetRoomCenter(int32 RoomId) const
{
    if (RoomId < 0 || static_cast<std::size_t>(RoomId) >= Layout.Rooms.size())
    {
        return GetActorLocation();
    }
    const FQuarnRoom& Room = Layout.Rooms[static_cast<std::size_t>(RoomId)];
    const float S = GetCellSize();
    const float H = GetFloorHeight();
    const FVector Local(static_cast<float>(Room.Min.X + Room.Max.X) * 0.5f * S,
                        static_cast<float>(Room.Min.Y + Room.Max.Y) * 0.5f * S, static_cast<float>(Room.Floor) * H);
    return GetActorTransform().TransformPosition(Local);
}

std::vector<int32> AQuarnDungeon::GetRoomsOfType(FName RoomType) const
{
    std::vector<int32> Ids;
    for (const FQuarnRoom& Room : Layout.Rooms)
    {
        if (Room.RoomType == RoomType)
        {
            Ids.push_back(Room.Id);
        }
    }
    return Ids;
}

std::vector<int32> AQuarnDungeon::GetRoomsWithRole(EQuarnRoomRole RoomRole) const
{
    std::vector<int32> Ids;
    for (const FQuarnRoom& Room : Layout.Rooms)
    {
        if (Room.Role == RoomRole)
        {
            Ids.push_back(Room.Id);
        }
    }
    return Ids;
}

std::vector<AActor*> AQuarnDungeon::GetSpawnedActors() const
{
    std::vector<AActor*> Actors;
    for (AActor* Actor : SpawnedActors)
    {
        if (IsValid(Actor) && !Actor->IsPendingKillPending())
        {
            Actors.push_back(Actor);
        }
    }
    return Actors;
}

std::vector<FQuarnSpawnPoint> AQuarnDungeon::GetSpawnPoints(FName Tag) const
{
    // No tag means all points, not the points without a tag.
    if (Tag.IsNone())
    {
        return SpawnPoints;
    }
    std::vector<FQuarnSpawnPoint> Points;
    for (const FQuarnSpawnPoint& Point : SpawnPoints)
    {
        if (Point.Tag == Tag)
        {
            Points.push_back(Point);
        }
    }
    return Points;
}

void AQuarnDungeon::HoldPawns(bool bHold)
{
    // Releasing comes before the checks on the setting and the world, so pawns held earlier go
    // free even if bHoldPawnsUntilBuilt has been switched off since.
    if (!bHold)
    {
        for (const TWeakObjectPtr<APawn>& Held : HeldPawns)
        {
            if (APawn* Pawn = Held.Get())
            {
                ReleaseCharacterMovement(Pawn);
            }
        }
        HeldPawns.clear();
        return;
    }
    UWorld* World = GetWorld();
    if (!bHoldPawnsUntilBuilt || !World)
    {
        return;
    }
    for (APlayerController* Controller : World->GetPlayerControllerIterator())
    {
        APawn* Pawn = Controller ? Controller->GetPawn() : nullptr;
        // The authority may hold the pawn of any controller, a client only its own. Skipping pawns
        // already in the set lets this run again for late arrivals without holding one twice.
        if (!IsValid(Pawn) || Pawn->IsPendingKillPending() || HeldPawns.count(TWeakObjectPtr<APawn>(Pawn)) != 0 ||
            !(Pawn->IsLocallyControlled() || HasAuthority()))
        {
            continue;
        }
        if (HoldCharacterMovement(Pawn))
        {
            HeldPawns.insert(TWeakObjectPtr<APawn>(Pawn));
        }
    }
}

void AQuarnDungeon::TrackPawnRooms()
{
    UWorld* World = GetWorld();
    if (!World)
    {
        return;
    }
    std::unordered_set<TWeakObjectPtr<APawn>> Seen;
    for (TActorIterator<APawn> It(World); It; ++It)
    {
        APawn* Pawn = *It;
        if (!bTrackAllPawns && !Pawn->GetPlayerState())
        {
            continue;
        }
        const TWeakObjectPtr<APawn> Key(Pawn);
        // Marked before the unchanged-room test below: a pawn standing still would otherwise be
        // pruned at the end and raise a second enter on the next call.
        Seen.insert(Key);
        // Seam for characters: a character's point is its feet (the root lowered by
        // the capsule half height); other pawns use the root.
        const int32 RoomId = GetRoomAtLocation(Pawn->GetActorLocation());
        // A new pawn starts at -1, so appearing inside a room raises an enter without an exit. The
        // number is copied out because a handler may change the map.
        const int32 Previous = PawnRooms.try_emplace(Key, -1).first->second;
        if (RoomId == Previous)
        {
            continue;
        }
        // The old room may no longer exist if the layout has changed; then the exit is dropped.
        // Going from room 3 through a corridor to room 5 raises the exit from 3 on reaching the
        // corridor and later only the enter for 5.
        if (Previous >= 0 && static_cast<std::size_t>(Previous) < Layout.Rooms.size())
        {
            RaiseRoomEvent(OnRoomExited, Pawn, Previous, Layout.Rooms[static_cast<std::size_t>(Previous)]);
        }
        // A handler may have changed the map (or cleared the build): look the pawn up
        // again rather than keep the entry.
        PawnRooms[Key] = RoomId;
        if (RoomId < 0 || static_cast<std::size_t>(RoomId) >= Layout.Rooms.size())
        {
            continue;
        }
        if (Pawn->IsLocallyControlled())
        {
            VisitedRooms.insert(RoomId);
            if (RoomId == Layout.BossRoom && !bBossSoundPlayed && ActiveTheme && ActiveTheme->BossRoomSound)
            {
                bBossSoundPlayed = true;
                UGameplayStatics::PlaySound2D(this, ActiveTheme->BossRoomSound, 1.0f, 1.0f, 0.0f, nullptr, nullptr,
                                              true);
            }
        }
        RaiseRoomEvent(OnRoomEntered, Pawn, RoomId, Layout.Rooms[static_cast<std::size_t>(RoomId)]);
    }

    // Pawns gone or no longer tracked drop out without an exit.
    for (auto It = PawnRooms.begin(); It != PawnRooms.end();)
    {
        if (!It->first.IsValid() || Seen.count(It->first) == 0)
        {
            It = PawnRooms.erase(It);
        }
        else
        {
            ++It;
        }
    }
}

void AQuarnDungeon::RaiseRoomEvent(const FQuarnRoomSignature& Event, APawn* Pawn, int32 RoomId, const FQuarnRoom& Room)
{
    // The room passed in lives in Layout.Rooms, and a handler that replaces the layout could free
    // it while later handlers still read it. The copy outlives the whole broadcast.
    const FQuarnRoom Copy = Room;
    Event.Broadcast(Pawn, RoomId, Copy);
}
