// World queries, held pawns and room tracking.
//
// PLACEHOLDER in part: the lookups below that need no grid geometry are written; the
// cell/world mapping, the dungeon bounds, player starts, holding pawns and room
// tracking give neutral values until they are written.

#include "World/QuarnDungeon.h"

#include "Props/QuarnRoomSet.h"
#include "Props/QuarnTheme.h"

namespace
{
// Cell size or floor height of 0 or less counts as not given.
float PickGridSize(float RoomSetValue, bool bUseRoomSet, float ThemeValue, bool bUseTheme)
{
    if (bUseRoomSet && RoomSetValue > 0.0f)
    {
        return RoomSetValue;
    }
    if (bUseTheme && ThemeValue > 0.0f)
    {
        return ThemeValue;
    }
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

FVector AQuarnDungeon::CellToWorld(int32 X, int32 Y, int32 Floor) const
{
    // PLACEHOLDER
    (void)X;
    (void)Y;
    (void)Floor;
    return GetActorLocation();
}

bool AQuarnDungeon::WorldToCell(const FVector& WorldLocation, int32& X, int32& Y, int32& Floor) const
{
    // PLACEHOLDER
    (void)WorldLocation;
    X = -1;
    Y = -1;
    Floor = -1;
    return false;
}

FBox AQuarnDungeon::GetDungeonBounds() const
{
    // PLACEHOLDER
    return FBox();
}

float AQuarnDungeon::GetBuildProgress() const
{
    if (bBuilt)
    {
        return 1.0f;
    }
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

FTransform AQuarnDungeon::GetPlayerStart(int32 PlayerIndex) const
{
    // PLACEHOLDER
    (void)PlayerIndex;
    return GetActorTransform();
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
    // PLACEHOLDER
    (void)WorldLocation;
    return -1;
}

FVector AQuarnDungeon::GetRoomCenter(int32 RoomId) const
{
    // PLACEHOLDER
    (void)RoomId;
    return GetActorLocation();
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
    // PLACEHOLDER: there is no character movement to stop yet; a release forgets the
    // held pawns.
    if (!bHold)
    {
        HeldPawns.clear();
    }
}

void AQuarnDungeon::TrackPawnRooms()
{
    // PLACEHOLDER
}

void AQuarnDungeon::RaiseRoomEvent(const FQuarnRoomSignature& Event, APawn* Pawn, int32 RoomId, const FQuarnRoom& Room)
{
    const FQuarnRoom Copy = Room;
    Event.Broadcast(Pawn, RoomId, Copy);
}
