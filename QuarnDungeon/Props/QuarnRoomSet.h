#pragma once

// The room set: the input of room-template mode. Each entry names a room actor class
// (whose class defaults give the room's size and door sockets) or a level to stream
// (whose size and sockets the entry gives). PrepareRoomSet turns a set into the plain
// template list the generator reads on any thread.

#include "Core/IntVector.h"
#include "Core/Name.h"
#include "Core/ValueRecord.h"
#include "Layout/QuarnTemplateInfo.h"
#include "Object/DataAsset.h"
#include "Object/SoftObjectPtr.h"
#include "Object/SubclassOf.h"
#include "Props/QuarnDoor.h"
#include "World/QuarnLayoutReflection.h"

#include <vector>

class AQuarnRoomActor;
class UStaticMesh;
class UWorld;

struct FQuarnRoomEntryFields
{
    TSoftClassPtr<AQuarnRoomActor> RoomClass;
    TSoftObjectPtr<UWorld> Level;          // used only without a RoomClass
    FIntVector Size = {3, 3, 1};           // level entries only
    std::vector<FQuarnDoorSocket> Sockets; // level entries only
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
};
// One room template of a room set.
struct FQuarnRoomEntry : TValueRecord<FQuarnRoomEntryFields>
{
};

QUARN_DECLARE_STRUCT(FQuarnRoomEntry);

class UQuarnRoomSet : public UPrimaryDataAsset
{
    QUARN_CLASS(UQuarnRoomSet, UPrimaryDataAsset)
public:
    static void RegisterReflection(TClassBuilder<UQuarnRoomSet>& Builder);

    std::vector<FQuarnRoomEntry> Rooms;
    float CellSize = 400.0f;
    float FloorHeight = 400.0f;
    UStaticMesh* DoorFrameMesh = nullptr; // at every doorway of a room-template layout
    UStaticMesh* SocketCapMesh = nullptr; // on every door socket no doorway uses
    TSubclassOf<AQuarnDoor> DoorClass;    // none: the theme's
    float DoorChance = 0.3f;

    // The editor check: the messages of a preparation into a scratch list.
    std::vector<FString> Check() const;
};

// Prepares a room set into templates on the game thread (room classes are loaded
// here): Out is emptied, then filled in entry order, leaving out entries that fail;
// every problem is appended to Messages, which is never emptied. A null set gives an
// empty list and no message (the generator reports the missing set itself).
void PrepareRoomSet(const UQuarnRoomSet* RoomSet, std::vector<FQuarnTemplateInfo>& Out,
                    std::vector<FString>& Messages);
