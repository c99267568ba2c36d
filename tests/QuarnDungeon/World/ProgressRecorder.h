#pragma once

// Records the dungeon's four progress events (keys, locks, goal, treasure) in the
// order they were raised, with their arguments.

#include "Object/Class.h"
#include "World/QuarnDungeon.h"

#include <ostream>
#include <vector>

struct FProgressEvent
{
    FString Kind; // "Key", "Lock", "Goal", "Treasure"
    int32 Id = 0; // the lock id, or the room id
    APawn* Pawn = nullptr;

    friend bool operator==(const FProgressEvent& A, const FProgressEvent& B)
    {
        return A.Kind == B.Kind && A.Id == B.Id && A.Pawn == B.Pawn;
    }
    friend std::ostream& operator<<(std::ostream& Out, const FProgressEvent& Event)
    {
        return Out << Event.Kind << " " << Event.Id << " " << (Event.Pawn ? Event.Pawn->GetName() : FString("none"));
    }
};

class UProgressRecorder : public UObject
{
    QUARN_CLASS(UProgressRecorder, UObject)
public:
    static void RegisterReflection(TClassBuilder<UProgressRecorder>& Builder);

    std::vector<FProgressEvent> Events;

    void HandleKey(int32 LockId, APawn* Pawn) { Events.push_back({"Key", LockId, Pawn}); }
    void HandleLock(int32 LockId, APawn* Pawn) { Events.push_back({"Lock", LockId, Pawn}); }
    void HandleGoal(APawn* Pawn, int32 RoomId) { Events.push_back({"Goal", RoomId, Pawn}); }
    void HandleTreasure(APawn* Pawn, int32 RoomId) { Events.push_back({"Treasure", RoomId, Pawn}); }

    // Binds the four handlers; the recorder is marked pending kill by its maker.
    static UProgressRecorder* Listen(AQuarnDungeon* Dungeon);
};
