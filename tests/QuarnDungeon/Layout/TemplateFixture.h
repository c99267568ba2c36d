#pragma once

// Room templates made by hand, and a context with its own request for driving single
// room-template steps in tests.

#include "Layout/QuarnGenContext.h"
#include "Layout/QuarnGenerator.h"
#include "Layout/QuarnTemplateInfo.h"

#include <string>
#include <utility>
#include <vector>

inline FQuarnDoorSocket Sock(int32 X, int32 Y, int32 Z, EQuarnDirection Side, const char* Type = "Default")
{
    FQuarnDoorSocket S;
    S.Cell = {X, Y, Z};
    S.Side = Side;
    S.DoorType = FName(Type);
    return S;
}

// The middle of each side of an SX x SY footprint on level 0, in direction order.
inline std::vector<FQuarnDoorSocket> MidSockets(int32 SX, int32 SY, const char* Type = "Default")
{
    return {Sock(SX - 1, SY / 2, 0, EQuarnDirection::PosX, Type), Sock(SX / 2, SY - 1, 0, EQuarnDirection::PosY, Type),
            Sock(0, SY / 2, 0, EQuarnDirection::NegX, Type), Sock(SX / 2, 0, 0, EQuarnDirection::NegY, Type)};
}

inline FQuarnTemplateInfo MakeTemplate(const char* Name, FIntVector Size, std::vector<FQuarnDoorSocket> Sockets)
{
    FQuarnTemplateInfo T;
    T.Name = Name;
    T.Size = Size;
    T.Sockets = std::move(Sockets);
    return T;
}

inline FQuarnSettings TemplateSettings(int32 MinRooms = 12, int32 MaxRooms = 18, int32 Floors = 1)
{
    FQuarnSettings S;
    S.Mode = EQuarnMode::RoomTemplates;
    S.MinTemplateRooms = MinRooms;
    S.MaxTemplateRooms = MaxRooms;
    S.Floors = Floors;
    return S;
}

// Settings as the driver would see them.
inline FQuarnGenRequest TemplateRequest(std::vector<FQuarnTemplateInfo> Templates, const FQuarnSettings& Settings,
                                        int32 Seed)
{
    FQuarnGenRequest Request;
    Request.Seed = Seed;
    Request.Settings = Settings;
    Request.Templates = std::move(Templates);
    return Request;
}

class FTemplateContext
{
public:
    FTemplateContext(std::vector<FQuarnTemplateInfo> Templates, const FQuarnSettings& Settings, int32 Seed = 1,
                     int32 Attempt = 0)
        : Request(TemplateRequest(std::move(Templates), Settings, Seed))
        , Context(Request, Settings, Attempt)
    {
        Context.BeginTemplatePlacement();
    }

    FTemplateContext(const FTemplateContext&) = delete;
    FTemplateContext& operator=(const FTemplateContext&) = delete;

    FQuarnGenContext* operator->() { return &Context; }
    FQuarnGenContext& operator*() { return Context; }

    const FQuarnPlacedTemplate& Placed(int32 Index) const
    {
        return Context.TemplatePlacement.Placements.at(static_cast<std::size_t>(Index));
    }

    FQuarnGenRequest Request;
    FQuarnGenContext Context;
};

// The rotated door cell (grid coordinates, with its floor) and side of socket K of a
// template room.
struct FRoomSocketDoor
{
    FIntPoint Cell;
    int32 Floor = 0;
    EQuarnDirection Side = EQuarnDirection::PosX;
};
inline FRoomSocketDoor RoomSocketDoor(const FQuarnRoom& Room, const FQuarnTemplateInfo& T, std::size_t K)
{
    const FQuarnDoorSocket& S = T.Sockets[K];
    const FIntPoint Offset = RotateTemplateCell({S.Cell.X, S.Cell.Y}, {T.Size.X, T.Size.Y}, Room.TemplateRotation);
    return {Room.TemplateOrigin + Offset, Room.Floor + S.Cell.Z, RotateSide(S.Side, Room.TemplateRotation)};
}
