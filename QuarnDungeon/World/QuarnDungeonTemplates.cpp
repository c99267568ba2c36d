// Template rooms in the world: each placed room template becomes a room actor or a
// streamed room level, standing so that its footprint covers the room's cells; the
// room set's door frames go on every doorway and its socket caps on the sockets no
// doorway uses.

#include "World/QuarnTemplateRooms.h"

#include "Core/Vector2D.h"
#include "Props/QuarnRoomActor.h"
#include "Props/QuarnRoomSet.h"
#include "World/QuarnDungeon.h"

namespace
{
FVector2D SideMidpoint(FIntPoint Cell, EQuarnDirection Side)
{
    const FIntPoint D = DirectionStep(Side);
    return FVector2D(static_cast<float>(Cell.X) + 0.5f + 0.5f * static_cast<float>(D.X),
                     static_cast<float>(Cell.Y) + 0.5f + 0.5f * static_cast<float>(D.Y));
}

bool IsTemplateOf(const FQuarnRoom& Room, const std::vector<FQuarnTemplateInfo>& Templates)
{
    return Room.TemplateIndex >= 0 && static_cast<std::size_t>(Room.TemplateIndex) < Templates.size();
}
} // namespace

// Turning about the template's own corner swings its footprint off the cells, so the pivot is
// shifted to bring the low corner back to TemplateOrigin. A 3 by 2 template turned once covers X
// -2 to 0 and Y 0 to 3; the offset (Size.Y, 0) = (2, 0) moves that to X 0 to 2. Size is the
// unturned size.
FTransform GetTemplateRoomTransform(const FQuarnRoom& Room, const FIntVector& Size, float Cs, float Fh)
{
    const int32 Rotation = QuarterTurns(Room.TemplateRotation);
    FIntPoint Offset(0, 0);
    switch (Rotation)
    {
    case 1: Offset = FIntPoint(Size.Y, 0); break;
    case 2: Offset = FIntPoint(Size.X, Size.Y); break;
    case 3: Offset = FIntPoint(0, Size.X); break;
    default: break;
    }
    const FIntPoint Pivot = Room.TemplateOrigin + Offset;
    return FTransform(FRotator(0.0f, 90.0f * static_cast<float>(Rotation), 0.0f),
                      FVector(static_cast<float>(Pivot.X) * Cs, static_cast<float>(Pivot.Y) * Cs,
                              static_cast<float>(Room.Floor) * Fh));
}

void BuildTemplateDoorFrames(const FQuarnLayout& Layout, const UQuarnRoomSet& RoomSet,
                             const std::vector<FQuarnTemplateInfo>& Templates, float Cs, float Fh,
                             FQuarnPieceGroups& Groups)
{
    // Frame and cap meshes are optional, each on its own.
    if (RoomSet.DoorFrameMesh)
    {
        for (const FQuarnDoorway& Door : Layout.Doors)
        {
            if (!IsValidDirection(Door.Side))
            {
                continue; // a broken doorway has no edge to frame
            }
            const FVector2D Mid = SideMidpoint(Door.Cell, Door.Side);
            // A doorway facing PosY or NegY lies on an edge running along X, so its frame turns by
            // 90; the frame mesh has to span its own Y axis. Opposite sides share a yaw.
            const bool bAlongX = Door.Side == EQuarnDirection::PosY || Door.Side == EQuarnDirection::NegY;
            AddInstanceToBatchMap(Groups, RoomSet.DoorFrameMesh,
                                  FTransform(FRotator(0.0f, bAlongX ? 90.0f : 0.0f, 0.0f),
                                             FVector(Mid.X * Cs, Mid.Y * Cs, static_cast<float>(Door.Floor) * Fh)),
                                  Door.Floor);
        }
    }

    if (RoomSet.SocketCapMesh)
    {
        for (const FQuarnRoom& Room : Layout.Rooms)
        {
            if (!IsTemplateOf(Room, Templates))
            {
                continue;
            }
            const FQuarnTemplateInfo& Info = Templates[static_cast<std::size_t>(Room.TemplateIndex)];
            const int32 Rotation = QuarterTurns(Room.TemplateRotation);
            const FIntPoint Size(Info.Size.X, Info.Size.Y);
            for (std::size_t I = 0; I < Info.Sockets.size(); ++I)
            {
                const FQuarnDoorSocket& Socket = Info.Sockets[I];
                // SocketConnected can be shorter than the socket list; a socket past its end
                // counts as unconnected and gets a cap.
                if ((I < Room.SocketConnected.size() && Room.SocketConnected[I]) || !IsValidDirection(Socket.Side))
                {
                    continue;
                }
                // Sockets are given in the unturned template, so the cell is turned within the
                // unturned Size first and shifted by TemplateOrigin after; Side below has to turn
                // by the same amount.
                const FIntPoint Cell =
                    RotateTemplateCell(FIntPoint(Socket.Cell.X, Socket.Cell.Y), Size, Rotation) + Room.TemplateOrigin;
                // A template can span floors: a socket at Z 1 in a room on floor 2 belongs to
                // floor 3.
                const int32 Floor = Socket.Cell.Z + Room.Floor;
                const EQuarnDirection Side = RotateSide(Socket.Side, Rotation);
                // The yaw below multiplies the numeric value of Side by 90, so the order of
                // EQuarnDirection must follow the quarter turns.
                const FVector2D Mid = SideMidpoint(Cell, Side);
                // The cap faces back into the room.
                const float Yaw = 90.0f * static_cast<float>(static_cast<uint8>(Side)) + 180.0f;
                AddInstanceToBatchMap(Groups, RoomSet.SocketCapMesh,
                                      FTransform(FRotator(0.0f, Yaw, 0.0f),
                                                 FVector(Mid.X * Cs, Mid.Y * Cs, static_cast<float>(Floor) * Fh)),
                                      Floor);
            }
        }
    }
}

// Rooms only become jobs in SpawnQueue here, while door frames and socket caps are added as mesh
// instances straight away. Without a room set neither happens.
void AQuarnDungeon::BuildTemplateRooms()
{
    const UQuarnRoomSet* RoomSet = NetState.Settings.RoomSet;
    if (!RoomSet)
    {
        return;
    }
    std::vector<FQuarnTemplateInfo> Templates;
    std::vector<FString> Messages; // reported by the generation's own preparation
    // TemplateIndex is a position in this list, so preparation must list the templates in the same
    // order as when the layout was generated.
    PrepareRoomSet(RoomSet, Templates, Messages);
    // The room set's sizes, with the queries' fallback for one that gives none, so
    // rooms stand where the queries say their cells are.
    const float Cs = GetCellSize();
    const float Fh = GetFloorHeight();

    for (const FQuarnRoom& Room : Layout.Rooms)
    {
        if (!IsTemplateOf(Room, Templates))
        {
            continue;
        }
        const FQuarnTemplateInfo& Info = Templates[static_cast<std::size_t>(Room.TemplateIndex)];
        // The lookup takes two steps: TemplateIndex picks a prepared template, whose EntryIndex
        // picks the room set entry behind it. A room failing either step gets no job.
        if (Info.EntryIndex < 0 || static_cast<std::size_t>(Info.EntryIndex) >= RoomSet->Rooms.size())
        {
            continue;
        }
        const FQuarnRoomEntry& Entry = RoomSet->Rooms[static_cast<std::size_t>(Info.EntryIndex)];
        FQuarnSpawnJob Job;
        Job.Transform = GetTemplateRoomTransform(Room, Info.Size, Cs, Fh);
        Job.RoomId = Room.Id;
        Job.Index = -1;
        // Preparation loaded the class; it is resolved here without loading.
        if (UClass* RoomClass = Entry.RoomClass.Get())
        {
            // The class default object tells whether the room replicates before any actor is
            // spawned.
            const AActor* Defaults = Cast<AActor>(RoomClass->GetDefaultObject(true));
            Job.Kind = EQuarnSpawnKind::RoomActor;
            Job.ActorClass = RoomClass;
            // A replicating room reaches clients from the authority.
            Job.bServerOnly = Defaults && Defaults->GetIsReplicated();
        }
        else if (!Entry.Level.IsNull())
        {
            // The level is used only when no class resolved; an entry with neither queues nothing.
            Job.Kind = EQuarnSpawnKind::RoomLevel;
            Job.Level = Entry.Level;
            Job.bServerOnly = false;
        }
        else
        {
            continue;
        }
        SpawnQueue.push_back(std::move(Job));
    }

    FQuarnPieceGroups Groups;
    BuildTemplateDoorFrames(Layout, *RoomSet, Templates, Cs, Fh, Groups);
    for (const FQuarnPieceGroup& Group : Groups.Groups)
    {
        for (const FTransform& Transform : Group.Transforms)
        {
            AddMeshInstance(Group.Mesh, Transform, Group.Floor, true);
        }
    }
}
