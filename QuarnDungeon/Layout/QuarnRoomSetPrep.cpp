/*
 * Turns room-set entries into the template list and reports problems as text appended to a shared
 * message list. PrepareRoomTemplates takes each entry's size and sockets from its class or its
 * level, raises the size to at least one cell per axis, and only then filters the sockets, because
 * the filter tests them against that size. Notes about the set as a whole come last, since they
 * count what survived. CheckRoomTemplate runs the same socket filter on a single room for its
 * messages alone, then adds checks on size and stairs.
 */
#include "Layout/QuarnRoomSetPrep.h"

#include "Core/Format.h"
#include "Layout/QuarnRandom.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <tuple>
#include <utility>

namespace
{
// The side's enumerator name; a byte that is no direction is named by its number.
FString SideText(EQuarnDirection Side)
{
    const char* Name = EnumName(Side);
    return Name ? FString(Name) : std::to_string(static_cast<uint32>(Side));
}

// A socket faces out of the footprint when it lies on the rim its side faces.
bool FacesOut(const FQuarnDoorSocket& Socket, FIntVector Size)
{
    // Cells count from 0, so on an axis of size 3 the far rim is cell 2 and the near rim is cell
    // 0. Z plays no part, as the four sides are all horizontal.
    switch (Socket.Side)
    {
    case EQuarnDirection::PosX: return Socket.Cell.X == Size.X - 1;
    case EQuarnDirection::NegX: return Socket.Cell.X == 0;
    case EQuarnDirection::PosY: return Socket.Cell.Y == Size.Y - 1;
    case EQuarnDirection::NegY: return Socket.Cell.Y == 0;
    }
    // Reached when the side byte is no direction. Such a socket counts as not facing out and is
    // dropped, which is why the message there needs SideText's number fallback.
    return false;
}

// The tolerance is absolute and far below the spacing of floats near 400 (about 0.00003), so at
// such sizes any two unequal values differ. A NaN on either side compares false and so counts as
// no difference.
bool DiffersFrom(float A, float B)
{
    return std::fabs(A - B) > 0.00000001f;
}
} // namespace

// OutSockets must not be the vector passed as Sockets: appending could reallocate it while S still
// refers into it.
void SanitizeDoorSockets(FIntVector Size, const std::vector<FQuarnDoorSocket>& Sockets, const FString& Name,
                         std::vector<FString>& Messages, std::vector<FQuarnDoorSocket>* OutSockets)
{
    const char* N = Name.c_str();
    // The key is cell and side without the door type, so of two sockets on the same side of a cell
    // the first wins even if their types differ. Rejected sockets never get in, because both
    // earlier checks continue first.
    std::set<std::tuple<int32, int32, int32, uint8>> Kept;
    for (std::size_t Index = 0; Index < Sockets.size(); ++Index)
    {
        const FQuarnDoorSocket& S = Sockets[Index];
        const int32 I = static_cast<int32>(Index);
        const FIntVector C = S.Cell;
        if (C.X < 0 || C.Y < 0 || C.Z < 0 || C.X >= Size.X || C.Y >= Size.Y || C.Z >= Size.Z)
        {
            Messages.push_back(Printf("%s: socket %d (cell %d,%d,%d) is outside the %dx%dx%d footprint - skipped", N, I,
                                      C.X, C.Y, C.Z, Size.X, Size.Y, Size.Z));
            continue;
        }
        if (!FacesOut(S, Size))
        {
            Messages.push_back(Printf("%s: socket %d (cell %d,%d,%d side %s) does not face out of the footprint - skipped",
                                      N, I, C.X, C.Y, C.Z, SideText(S.Side).c_str()));
            continue;
        }
        // emplace tests and records in one step; second is false when the key was already there.
        if (!Kept.emplace(C.X, C.Y, C.Z, static_cast<uint8>(S.Side)).second)
        {
            Messages.push_back(Printf("%s: socket %d duplicates another socket - skipped", N, I));
            continue;
        }
        // The default type goes into a copy, leaving the caller's socket unchanged. This runs
        // without OutSockets too, so the messages are the same either way.
        FQuarnDoorSocket Copy = S;
        if (Copy.DoorType.IsNone())
        {
            Messages.push_back(Printf("%s: socket %d has no door type - set to Default", N, I));
            Copy.DoorType = FName("Default");
        }
        if (OutSockets)
        {
            OutSockets->push_back(std::move(Copy));
        }
    }
    // This looks at the input, not at what was kept: a room whose sockets were all dropped gets
    // their messages but not this one.
    if (Sockets.empty())
    {
        Messages.push_back(Printf("%s has no door sockets", N));
    }
}

FString GetAssetShortName(std::string_view Path)
{
    const std::size_t Dot = Path.find('.');
    // "/Game/Crypt.Crypt" gives "Crypt", and "A.B.C" gives "B.C". A dot at the very end gives an
    // empty text, since substr accepts a start equal to the length.
    return Dot == std::string_view::npos ? FString() : FString(Path.substr(Dot + 1));
}

void PrepareRoomTemplates(const std::vector<FQuarnRoomEntryDesc>& Entries, float SetCellSize, float SetFloorHeight,
                          std::vector<FQuarnTemplateInfo>& Out, std::vector<FString>& Messages)
{
    Out.clear();
    for (std::size_t Index = 0; Index < Entries.size(); ++Index)
    {
        const FQuarnRoomEntryDesc& E = Entries[Index];
        const int32 I = static_cast<int32>(Index);

        // 1. The entry's own numbers and flags.
        FQuarnTemplateInfo T;
        T.Size = {1, 1, 1};
        T.Weight = ToIntegerWeight(E.Weight);
        T.MinCount = E.MinCount;
        T.MaxCount = E.MaxCount;
        T.MinFloor = E.MinFloor;
        T.MaxFloor = E.MaxFloor;
        T.bCanBeStart = E.bCanBeStart;
        T.bCanBeBoss = E.bCanBeBoss;
        T.bOnCriticalPath = E.bOnCriticalPath;
        T.bInBranches = E.bInBranches;
        T.bAllowRotation = E.bAllowRotation;
        T.RoomType = E.RoomType;
        // Failed entries leave no gap in Out, so the two positions can drift apart: if entry 0
        // fails, entry 1 lands in Out[0] with EntryIndex 1.
        T.EntryIndex = I;

        // Points into Entries to avoid a copy. Both branches either set it or continue, so it is
        // never null when dereferenced below.
        const std::vector<FQuarnDoorSocket>* Sockets = nullptr;
        if (E.bHasRoomClass)
        {
            // 2. A class entry: size and sockets come from the class defaults.
            if (!E.bClassLoaded)
            {
                Messages.push_back(Printf("room %d: class %s could not be loaded", I, E.RoomClassPath.c_str()));
                continue;
            }
            T.Name = E.ClassName;
            T.Size = E.ClassRoomSize;
            Sockets = &E.ClassDoorSockets;
            // A mismatch is only reported; the template is still added. The text rounds to whole
            // numbers, so 400.25 against 400 prints as 400 on both sides.
            if (DiffersFrom(E.ClassCellSize, SetCellSize) || DiffersFrom(E.ClassFloorHeight, SetFloorHeight))
            {
                Messages.push_back(Printf("room %s: cell size / floor height %.0f / %.0f differ from the room set's "
                                          "%.0f / %.0f",
                                          T.Name.c_str(), static_cast<double>(E.ClassCellSize),
                                          static_cast<double>(E.ClassFloorHeight), static_cast<double>(SetCellSize),
                                          static_cast<double>(SetFloorHeight)));
            }
        }
        else
        {
            // 3. A level entry: size and sockets are the entry's.
            if (!E.bHasLevel)
            {
                Messages.push_back(Printf("room %d has neither a Room Class nor a Level", I));
                continue;
            }
            T.Name = GetAssetShortName(E.LevelPath);
            T.Size = E.Size;
            Sockets = &E.Sockets;
        }

        // 4. No axis below one cell.
        T.Size = {std::max(T.Size.X, 1), std::max(T.Size.Y, 1), std::max(T.Size.Z, 1)};

        // 5. Only sockets the generator can use.
        SanitizeDoorSockets(T.Size, *Sockets, T.Name, Messages, &T.Sockets);
        Out.push_back(std::move(T));
    }

    // 6. A door type on one socket only can never join anything.
    std::map<FName, std::size_t> TypeIndex;
    // The map iterates in key order, so this vector holds the counts and the map only stores each
    // type's slot in it.
    std::vector<std::pair<FName, int32>> TypeCounts; // in order of first appearance
    for (const FQuarnTemplateInfo& T : Out)
    {
        for (const FQuarnDoorSocket& S : T.Sockets)
        {
            // The current length is the slot a new type will take; for a known type emplace
            // changes nothing and returns the old slot. Sockets of types A, B, A give slots 0, 1,
            // 0 and counts A 2, B 1, so only B is reported.
            const auto [It, bNew] = TypeIndex.emplace(S.DoorType, TypeCounts.size());
            if (bNew)
            {
                TypeCounts.emplace_back(S.DoorType, 0);
            }
            ++TypeCounts[It->second].second;
        }
    }
    for (const auto& [Type, Count] : TypeCounts)
    {
        if (Count == 1)
        {
            Messages.push_back(
                Printf("door type %s appears on a single socket only: it can never connect", Type.ToString().c_str()));
        }
    }

    // 7. Notes on the start and boss choice; the list is complete either way.
    if (!Out.empty())
    {
        // Flags are read from the prepared templates, so a start or boss mark on an entry that
        // failed does not count.
        bool bAnyStart = false;
        bool bAnyBoss = false;
        for (const FQuarnTemplateInfo& T : Out)
        {
            bAnyStart = bAnyStart || T.bCanBeStart;
            bAnyBoss = bAnyBoss || T.bCanBeBoss;
        }
        if (!bAnyStart)
        {
            Messages.push_back("no room is marked Can Be Start: any path room is used");
        }
        if (!bAnyBoss)
        {
            Messages.push_back("no room is marked Can Be Boss: the last path room is the boss room");
        }
    }
}

// The size is not raised first, unlike in PrepareRoomTemplates: with an axis of 0 every socket is
// reported as outside, followed by the size message.
void CheckRoomTemplate(const FString& Name, FIntVector RoomSize, const std::vector<FQuarnDoorSocket>& Sockets,
                       const std::vector<FQuarnRoomStairs>& Stairs, std::vector<FString>& Messages)
{
    // 1. The socket messages over the size as given.
    SanitizeDoorSockets(RoomSize, Sockets, Name, Messages, nullptr);

    // 2. The size itself.
    if (RoomSize.X < 1 || RoomSize.Y < 1 || RoomSize.Z < 1)
    {
        Messages.push_back("Room Size must be at least 1 x 1 x 1");
    }

    // 3. A socket right behind the foot of stairs: in a room of more than three cells the
    // stairs' side walls cut that door off from the rest of its level.
    const bool bRoomy = static_cast<int64>(RoomSize.X) * RoomSize.Y > 3;
    // Only the cells of one level count towards bRoomy: 3 x 1 is exempt, 2 x 2 is not. The product
    // is taken in 64 bits so large sizes cannot overflow.
    for (const FQuarnRoomStairs& St : Stairs)
    {
        // Without a valid direction there is no side behind the foot to compare with.
        if (!IsValidDirection(St.Direction))
        {
            continue;
        }
        for (const FQuarnDoorSocket& S : Sockets)
        {
            // Stairs climbing PosX from cell 0,1,0 match a NegX socket in that same cell. The raw
            // input list is searched, so sockets the first step rejected are compared as well.
            if (S.Cell == St.Cell && S.Side == OppositeDirection(St.Direction) && bRoomy)
            {
                const FIntVector C = S.Cell;
                Messages.push_back(Printf("%s: the socket in cell %d,%d,%d opens onto the foot of the stairs: their side "
                                          "walls cut it off from the rest of level %d. Leave a floor cell in front of "
                                          "the stairs.",
                                          Name.c_str(), C.X, C.Y, C.Z, C.Z));
            }
        }
    }
}
