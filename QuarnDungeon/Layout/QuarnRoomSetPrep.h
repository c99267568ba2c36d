#pragma once

// The plain half of room-set preparation. The object layer reads a room set's entries
// (and loads their room classes) into FQuarnRoomEntryDesc records on the game thread;
// everything from there on (sizes, socket checks, weights, notes, message order) is
// here, on plain data.

#include "Core/CoreTypes.h"
#include "Core/IntVector.h"
#include "Core/Name.h"
#include "Core/ValueRecord.h"
#include "Layout/QuarnTemplateInfo.h"

#include <string_view>
#include <vector>

// One room-set entry as the object layer read it, with its room class's defaults when
// it names one.
struct FQuarnRoomEntryDescFields
{
    // The entry's own fields.
    bool bHasRoomClass = false; // a room class is set (it wins over a level)
    FString RoomClassPath;      // its soft path as text: asset path, ":" and sub-path when set
    bool bHasLevel = false;     // a level is set
    FString LevelPath;          // its soft path as text
    FIntVector Size = {3, 3, 1};           // used for a level entry only
    std::vector<FQuarnDoorSocket> Sockets; // used for a level entry only
    FName RoomType = FName("Normal");
    float Weight = 1.0f;
    int32 MinCount = 0;
    int32 MaxCount = -1;
    int32 MinFloor = -1;
    int32 MaxFloor = -1;
    bool bCanBeStart = false;
    bool bCanBeBoss = false;
    bool bOnCriticalPath = true;
    bool bInBranches = true;
    bool bAllowRotation = true;

    // Read from the room class when bHasRoomClass is set.
    bool bClassLoaded = false; // loaded, a room actor class or a child, with class defaults
    FString ClassName;         // the class's object name
    FIntVector ClassRoomSize = {3, 3, 1};
    std::vector<FQuarnDoorSocket> ClassDoorSockets;
    float ClassCellSize = 400.0f;
    float ClassFloorHeight = 400.0f;
};
struct FQuarnRoomEntryDesc : TValueRecord<FQuarnRoomEntryDescFields>
{
};

// Turns a room set's entries into the template list: Out is emptied, then filled in
// entry order (entries that fail are left out; EntryIndex keeps the entry's position);
// every problem is appended to Messages, which is never emptied. SetCellSize and
// SetFloorHeight are the room set's.
void PrepareRoomTemplates(const std::vector<FQuarnRoomEntryDesc>& Entries, float SetCellSize, float SetFloorHeight,
                          std::vector<FQuarnTemplateInfo>& Out, std::vector<FString>& Messages);

// Checks each socket against the footprint Size (taken as given, not raised), in input
// order: outside it, not facing out of it, or a duplicate of a kept socket's cell and
// side, it is dropped with a message; a kept socket without a door type gets "Default".
// Kept sockets are appended to OutSockets when it is given.
void SanitizeDoorSockets(FIntVector Size, const std::vector<FQuarnDoorSocket>& Sockets, const FString& Name,
                         std::vector<FString>& Messages, std::vector<FQuarnDoorSocket>* OutSockets = nullptr);

// The object name of a "package.object" path: the text after its first "."; empty
// when there is none.
FString GetAssetShortName(std::string_view Path);

// The room actor's own checks on its plain fields (Name is its object name): the socket
// messages over RoomSize as given, the size message, and stairs whose foot a socket
// opens onto from behind.
void CheckRoomTemplate(const FString& Name, FIntVector RoomSize, const std::vector<FQuarnDoorSocket>& Sockets,
                       const std::vector<FQuarnRoomStairs>& Stairs, std::vector<FString>& Messages);
