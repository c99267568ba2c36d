#pragma once

#include "Core/CoreTypes.h"
#include "Core/IntPoint.h"
#include "Core/Name.h"
#include "Core/ValueRecord.h"
#include "Layout/QuarnTypes.h"

#include <vector>

// The room-set data asset lives in the world layer; the generator only carries the
// pointer and never dereferences it.
class UQuarnRoomSet;

// One room type that rooms may be given by role assignment.
struct FQuarnRoomRuleFields
{
    FName RoomType = FName("Hall");
    float Weight = 1.0f;
    int32 MinCount = 0;
    int32 MaxCount = -1;    // below 0: no limit
    int32 MaxPerFloor = -1; // below 0: no limit
    int32 MinFloor = -1;    // below 0: no limit
    int32 MaxFloor = -1;    // below 0: no limit
    int32 MinCells = 0;     // cells times floor span; 0: no limit
    int32 MaxCells = 0;     // cells times floor span; 0: no limit
    bool bAllowOnCriticalPath = true;
    bool bOnlyDeadEnds = false;
};
struct FQuarnRoomRule : TValueRecord<FQuarnRoomRuleFields>
{
};

// The generation settings. Ranges are enforced by settings sanitising, not here.
struct FQuarnSettingsFields
{
    EQuarnMode Mode = EQuarnMode::Kit;
    EQuarnLayoutStyle Style = EQuarnLayoutStyle::Scatter;
    int32 Floors = 1;
    int32 MinRoomsPerFloor = 8;
    int32 MaxRoomsPerFloor = 12;
    FIntPoint MinRoomSize = {3, 3};
    FIntPoint MaxRoomSize = {6, 6};
    FIntPoint AreaSize = {0, 0}; // either axis below 1: sized from the room counts
    int32 RoomSpacing = 1;
    float LoopChance = 0.15f;
    int32 StairsPerFloor = 1;
    float TunnelWidening = 0.3f;
    UQuarnRoomSet* RoomSet = nullptr;
    int32 MinTemplateRooms = 12;
    int32 MaxTemplateRooms = 18;
    float CriticalPathShare = 0.5f;
    int32 MaxBranchLength = 3;
    int32 KeyLocks = 1;
    int32 TreasureRooms = 1;
    int32 MinBossRoomCells = 16;
    int32 MinCriticalPathRooms = 3;
    std::vector<FQuarnRoomRule> RoomRules;
    float NormalRoomWeight = 2.0f;
    int32 MaxAttempts = 12;
};
struct FQuarnSettings : TValueRecord<FQuarnSettingsFields>
{
};
