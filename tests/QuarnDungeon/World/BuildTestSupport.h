#pragma once

// Shared pieces of the build tests: a small two-floor kit layout drawn by hand, the
// kit test theme, a clock that moves a fixed step whenever it is read (so budgets run
// out after a known number of checks), and applying a hand-made layout to a dungeon
// as if it had been generated.

#include "Core/PlatformTime.h"
#include "Layout/LayoutFixture.h"
#include "Object/Content.h"
#include "Props/QuarnTheme.h"
#include "World/QuarnDungeon.h"
#include "World/StaticMesh.h"

#include <atomic>

inline const FString KitThemePath = "/QuarnDungeon/Tests/Themes/DA_Quarn_Theme_Kit.DA_Quarn_Theme_Kit";

inline UStaticMesh* TestMesh(const char* Name)
{
    const FString N(Name);
    return LoadObject<UStaticMesh>("/QuarnDungeon/Tests/Meshes/" + N + "." + N);
}

// Floor 0 (rows from y = 0):   Floor 1:
//   0 0 # #                      . . . .
//   0 0 S .                      1 . H .
//   . . S .                      1 . H .
//   . . . .                      # # # .
// Stairs climb +Y from (2, 1); doorway 0 on (1, 0) PosX, doorway 1 on (0, 2) PosY
// (lock 0). Room 0 is the start room, room 1 the boss room.
inline FQuarnLayout MakeTwoFloorLayout(int32 Seed = 2024)
{
    FQuarnLayout Layout = FLayoutSketch({{"00##", "00..", "....", "...."}, {"....", "1...", "1...", "##.."}})
                              .Stairs(0, {2, 1}, EQuarnDirection::PosY)
                              .Door(0, {1, 0}, EQuarnDirection::PosX)
                              .Door(1, {0, 2}, EQuarnDirection::PosY, 0)
                              .Build();
    Layout.LinkDoorsToRooms();
    Layout.Seed = Seed;
    Layout.bSuccess = true;
    Layout.StartRoom = 0;
    Layout.BossRoom = 1;
    Layout.Rooms[0].Role = EQuarnRoomRole::Start;
    Layout.Rooms[1].Role = EQuarnRoomRole::Boss;
    Layout.LockCount = 1;
    return Layout;
}

// Every read moves the clock on by Step seconds.
class FSteppingClock : public IPlatformClock
{
public:
    explicit FSteppingClock(double InStepSeconds) : StepCycles(static_cast<uint64>(InStepSeconds * 1e9)) {}

    uint64 Cycles64() const override { return Cycles.fetch_add(StepCycles) + StepCycles; }
    double GetSecondsPerCycle64() const override { return 1e-9; }

private:
    uint64 StepCycles;
    mutable std::atomic<uint64> Cycles{0};
};

// The state a generation leaves before its layout is applied: the replicated theme
// and mode in force (revision 1), the build state of a started generation.
inline void PrepareApply(AQuarnDungeon& Dungeon, UQuarnTheme* Theme, EQuarnMode Mode = EQuarnMode::Kit)
{
    Dungeon.NetState.Theme = Theme;
    Dungeon.NetState.Settings.Mode = Mode;
    Dungeon.NetState.Revision = 1;
    Dungeon.AppliedRevision = 1;
    Dungeon.DestroyBuiltWorld();
    Dungeon.bGenerating = true;
}

// Instances over all of the dungeon's instancers of Mesh on Floor.
inline int32 CountInstances(const AQuarnDungeon& Dungeon, const UStaticMesh* Mesh, int32 Floor)
{
    int32 Count = 0;
    for (std::size_t I = 0; I < Dungeon.InstancerList.size(); ++I)
    {
        const UHierarchicalInstancedStaticMeshComponent* Instancer = Dungeon.InstancerList[I];
        if (Instancer && Instancer->GetStaticMesh() == Mesh && Dungeon.InstancerFloors[I] == Floor)
        {
            Count += Instancer->GetInstanceCount();
        }
    }
    return Count;
}
