/*
 * Starts an attempt's state and adds its doorways, with DoorMap keeping one per door key.
 */
#include "Layout/QuarnGenContext.h"

// InRequest is kept by reference and must outlive the context; widening before the + 1 keeps the
// largest attempt number from overflowing.
FQuarnGenContext::FQuarnGenContext(const FQuarnGenRequest& InRequest, const FQuarnSettings& SanitisedSettings,
                                   int32 InAttempt)
    : Request(InRequest)
    , Settings(SanitisedSettings)
    , Attempt(InAttempt)
    , Random(MakeSeedStream(InRequest.Seed, static_cast<uint64>(static_cast<int64>(InAttempt) + 1)))
{
    Layout.Seed = InRequest.Seed;
    Layout.Version = 1;
    Layout.Attempt = InAttempt;
}

int32 FQuarnGenContext::FindOrAddDoorway(int32 X, int32 Y, int32 Floor, EQuarnDirection Side, FName DoorType)
{
    const int64 Key = Layout.MakeDoorKey(X, Y, Floor, Side);
    if (const auto It = DoorMap.find(Key); It != DoorMap.end())
    {
        return It->second;
    }
    FQuarnDoorway Door;
    // Taken before the push, so Id equals the index: with three doors stored, the next gets 3.
    Door.Id = static_cast<int32>(Layout.Doors.size());
    Door.Floor = Floor;
    Door.Cell = {X, Y};
    Door.Side = Side;
    Door.DoorType = DoorType;
    Layout.Doors.push_back(Door);
    DoorMap.emplace(Key, Door.Id);
    return Door.Id;
}
