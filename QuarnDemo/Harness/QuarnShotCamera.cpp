// The harness camera and the framing of its pictures: a room seen from its corner, a
// target seen from a fixed compass direction, the largest room of a floor.

#include "QuarnDemo/Harness/QuarnShotSubsystem.h"

#include "Game/Camera.h"
#include "World/QuarnDungeon.h"
#include "World/World.h"

#include <cmath>

namespace
{
// Every picture of the harness is taken at this field of view.
constexpr float ShotFieldOfView = 72.0f;
// Orbit and overview pictures always look from the same side of the dungeon.
constexpr float AroundYaw = 50.0f;
// Room pictures aim a little above the floor at the room's centre.
constexpr float RoomAimHeight = 60.0f;
} // namespace

void UQuarnShotSubsystem::SetShotCamera(const FVector& Location, const FRotator& Rotation)
{
    UWorld* World = GetWorld();
    if (!World)
    {
        return;
    }
    // A camera destroyed under us (a map change) is replaced, not moved.
    if (!IsValid(Camera) || Camera->IsPendingKillPending())
    {
        Camera = World->SpawnActor<ACameraActor>(ACameraActor::StaticClass(), Location, Rotation);
        if (!Camera)
        {
            return;
        }
        if (UCameraComponent* Component = Camera->GetCameraComponent())
        {
            Component->SetFieldOfView(ShotFieldOfView);
            // The shot's own size decides the aspect, never black bars.
            Component->SetConstraintAspectRatio(false);
        }
    }
    Camera->SetActorLocationAndRotation(Location, Rotation, false);
    APlayerController* Controller = World->GetFirstPlayerController();
    if (IsValid(Controller))
    {
        // Blend 0: the next frame is already the shot.
        Controller->SetViewTargetWithBlend(Camera, 0.0f);
    }
}

void UQuarnShotSubsystem::RestorePlayerView()
{
    SetOverviewLighting(false);
    UWorld* World = GetWorld();
    APlayerController* Controller = World ? World->GetFirstPlayerController() : nullptr;
    if (!IsValid(Controller))
    {
        return;
    }
    APawn* Pawn = Controller->GetPawn();
    // Without a pawn there is nothing better to look through: the view stays.
    if (IsValid(Pawn) && !Pawn->IsPendingKillPending())
    {
        Controller->SetViewTargetWithBlend(Pawn, 0.0f);
    }
}

void UQuarnShotSubsystem::PlaceCameraAround(float Pitch, float Distance, const FVector& Target)
{
    const FRotator Rotation(Pitch, AroundYaw, 0.0f);
    const FVector Forward = Rotation.Vector();
    SetShotCamera(Target - Forward * Distance, Rotation);
    SetOverviewLighting(true);
}

void UQuarnShotSubsystem::FrameRoomShot(int32 RoomId, float Height, float MaxOffset)
{
    AQuarnDungeon* Dungeon = FindDungeon();
    FQuarnRoom Room;
    if (!Dungeon || !Dungeon->GetRoom(RoomId, Room) || Room.Cells.empty())
    {
        // The camera keeps its last framing.
        return;
    }
    const float CellSize = Dungeon->GetCellSize();
    const FVector Center = Dungeon->GetRoomCenter(RoomId);

    // The corner nearest the grid's origin; the first such cell on ties.
    const FIntPoint* Corner = &Room.Cells.front();
    for (const FIntPoint& Cell : Room.Cells)
    {
        if (static_cast<int64>(Cell.X) + Cell.Y < static_cast<int64>(Corner->X) + Corner->Y)
        {
            Corner = &Cell;
        }
    }
    const FVector CornerCenter = Dungeon->CellToWorld(Corner->X, Corner->Y, Room.Floor);

    // Outward from the centre through the corner, flat; zero for a one-cell room.
    const FVector Outward = (CornerCenter - Center).GetSafeNormal2D();
    const float Offset = std::fmin(0.3f * CellSize, MaxOffset);
    const FVector Location(CornerCenter.X + Offset * Outward.X, CornerCenter.Y + Offset * Outward.Y,
                           CornerCenter.Z + Height);
    const FVector Aim(Center.X, Center.Y, Center.Z + RoomAimHeight);
    SetShotCamera(Location, (Aim - Location).Rotation());
}

int32 UQuarnShotSubsystem::FindLargestRoomOnFloor(const FQuarnLayout& Layout, int32 Floor, bool bPreferBossRoom)
{
    const int32 RoomCount = static_cast<int32>(Layout.Rooms.size());
    if (bPreferBossRoom && Layout.BossRoom >= 0 && Layout.BossRoom < RoomCount &&
        Layout.Rooms[static_cast<std::size_t>(Layout.BossRoom)].Floor == Floor)
    {
        return Layout.BossRoom;
    }
    int32 Best = -1;
    int64 BestSize = 0;
    for (const FQuarnRoom& Room : Layout.Rooms)
    {
        if (Room.Floor != Floor)
        {
            continue;
        }
        // 64-bit: a tall template room of many cells must not wrap.
        const int64 Size = static_cast<int64>(Room.Cells.size()) * Room.FloorSpan;
        if (Best < 0 || Size > BestSize)
        {
            Best = Room.Id;
            BestSize = Size;
        }
    }
    return Best;
}
