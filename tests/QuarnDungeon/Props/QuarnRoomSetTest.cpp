// Room-set preparation on the game thread: class loading and defaults, the entry
// fields, message order, entry indices after failures; the room set's and the room
// actor's editor checks.

#include "DungeonTestSupport.h"

#include "Object/Content.h"
#include "Object/Function.h"
#include "Props/QuarnRoomActor.h"
#include "Props/QuarnRoomSet.h"

#include <gmock/gmock.h>

using FStrings = std::vector<FString>;

namespace
{
// The first test's expected messages, sizes and sockets are all read from this asset, so editing
// its entries or their order means updating that test too.
const FString RoomSetPath = "/QuarnDungeon/Tests/Rooms/DA_Quarn_RoomSet_Test.DA_Quarn_RoomSet_Test";

class QuarnRoomSets : public FDungeonTestBase
{
};

// Type defaults to the same name that preparation gives a socket with no door type, so only other
// types, such as Gate, are spelled out.
FQuarnDoorSocket Socket(int32 X, int32 Y, int32 Z, EQuarnDirection Side, const char* Type = "Default")
{
    FQuarnDoorSocket S;
    S.Cell = FIntVector(X, Y, Z);
    S.Side = Side;
    S.DoorType = FName(Type);
    return S;
}

// Compares by position, so the order of the sockets counts as well as their content. The size
// assert keeps the indexing below in bounds, but a failure returns from this helper only and the
// calling test goes on.
void ExpectSockets(const std::vector<FQuarnDoorSocket>& Actual, const std::vector<FQuarnDoorSocket>& Expected)
{
    ASSERT_EQ(Actual.size(), Expected.size());
    for (std::size_t I = 0; I < Actual.size(); ++I)
    {
        EXPECT_EQ(Actual[I].Cell, Expected[I].Cell) << I;
        EXPECT_EQ(Actual[I].Side, Expected[I].Side) << I;
        EXPECT_EQ(Actual[I].DoorType, Expected[I].DoorType) << I;
    }
}
} // namespace

TEST_F(QuarnRoomSets, PreparesEntriesFromContentInOrderWithEveryMessage)
{
    FString Error;
    const UQuarnRoomSet* Set = LoadObject<UQuarnRoomSet>(RoomSetPath, &Error);
    ASSERT_NE(Set, nullptr) << Error;
    EXPECT_EQ(Set->DoorChance, 0.25f);

    // Two stale elements make a missing clear visible: the three templates expected below would
    // then be five.
    std::vector<FQuarnTemplateInfo> Templates(2); // emptied first
    FStrings Messages{"earlier"};                 // appended to
    PrepareRoomSet(Set, Templates, Messages);

    // Messages follow the entries 0 to 5, with the notes about the whole set last. An entry that
    // yields no class or level is named by its index. Socket numbers count the source list,
    // skipped ones included: in L_Test_Room socket 1 is dropped and the next is still socket 2.
    // There is no Can Be Start note because the Cross entry has that flag.
    const FStrings Expected{
        "earlier",
        "room 0: class /QuarnDungeon/Tests/Rooms/BP_Test_Room_Missing.BP_Test_Room_Missing_C could not be loaded",
        "BP_Test_Room_Cross_C: socket 2 (cell 1,1,0 side NegY) does not face out of the footprint - skipped",
        "room 2 has neither a Room Class nor a Level",
        "L_Test_Room: socket 1 (cell 0,1,0 side NegY) does not face out of the footprint - skipped",
        "L_Test_Room: socket 2 has no door type - set to Default",
        "room BP_Test_Room_Big_C: cell size / floor height 500 / 400 differ from the room set's 400 / 400",
        "BP_Test_Room_Big_C has no door sockets",
        "room 5: class /Script/QuarnDungeon.QuarnDoor could not be loaded",
        "door type Gate appears on a single socket only: it can never connect",
        "no room is marked Can Be Boss: the last path room is the boss room",
    };
    EXPECT_EQ(Messages, Expected);

    // Entries 0, 2 and 5 fail and leave no gap, so entries 1, 3 and 4 become templates 0, 1 and 2.
    // EntryIndex is what leads back to the set's own list.
    ASSERT_EQ(Templates.size(), 3u);
    // A class entry takes its size and sockets from the class defaults, not the entry.
    const FQuarnTemplateInfo& Cross = Templates[0];
    EXPECT_EQ(Cross.Name, "BP_Test_Room_Cross_C");
    EXPECT_EQ(Cross.EntryIndex, 1);
    EXPECT_EQ(Cross.Size, FIntVector(4, 3, 1));
    // Source socket 2, cell (1, 1, 0) facing NegY, is gone because its neighbour (1, 0, 0) lies
    // inside the 4 x 3 footprint.
    ExpectSockets(Cross.Sockets, {Socket(3, 1, 0, EQuarnDirection::PosX), Socket(0, 1, 0, EQuarnDirection::NegX),
                                  Socket(2, 2, 0, EQuarnDirection::PosY, "Gate")});
    EXPECT_EQ(Cross.Weight, 1235); // 1.2345 in thousandths, halves up
    EXPECT_TRUE(Cross.bCanBeStart);

    // A level entry: its own size raised to 1, its own sockets.
    const FQuarnTemplateInfo& Level = Templates[1];
    EXPECT_EQ(Level.Name, "L_Test_Room");
    EXPECT_EQ(Level.EntryIndex, 3);
    EXPECT_EQ(Level.Size, FIntVector(1, 2, 1));
    // The second socket here is source socket 2, whose empty door type became Default.
    ExpectSockets(Level.Sockets, {Socket(0, 1, 0, EQuarnDirection::PosY), Socket(0, 0, 0, EQuarnDirection::PosX)});
    EXPECT_EQ(Level.Weight, 1000);

    // A differing cell size is only a note: the entry is kept.
    const FQuarnTemplateInfo& Big = Templates[2];
    EXPECT_EQ(Big.Name, "BP_Test_Room_Big_C");
    EXPECT_EQ(Big.EntryIndex, 4);
    EXPECT_EQ(Big.Size, FIntVector(3, 3, 1));
    EXPECT_TRUE(Big.Sockets.empty());
    EXPECT_EQ(Big.MaxCount, 2);

    // The editor check reports the same, from a scratch list, callable by name.
    FStrings Checked;
    // The cast is needed because Set is const here, while the call by name is given a mutable
    // object.
    ASSERT_TRUE(CallFunctionByNameWithResult(const_cast<UQuarnRoomSet*>(Set), "Check", Checked));
    // Skips "earlier", which was only in the list handed to PrepareRoomSet.
    EXPECT_EQ(Checked, FStrings(Expected.begin() + 1, Expected.end()));
}

TEST_F(QuarnRoomSets, NativeRoomClassAndEmptySets)
{
    std::vector<FQuarnTemplateInfo> Templates(1);
    FStrings Messages;
    // A null set still empties the templates, and it adds no message.
    PrepareRoomSet(nullptr, Templates, Messages);
    EXPECT_TRUE(Templates.empty());
    EXPECT_TRUE(Messages.empty());

    UQuarnRoomSet* Set = NewObject<UQuarnRoomSet>();
    PrepareRoomSet(Set, Templates, Messages);
    EXPECT_TRUE(Templates.empty());
    EXPECT_TRUE(Messages.empty()); // the notes are for a list that is not empty

    FQuarnRoomEntry Entry;
    Entry.RoomClass = TSoftClassPtr<AQuarnRoomActor>(AQuarnRoomActor::StaticClass());
    Entry.RoomType = FName("Crypt");
    // A negative weight is raised to 0 and the entry is kept, as the template checks below show.
    Entry.Weight = -2.0f;
    Set->Rooms.push_back(Entry);
    PrepareRoomSet(Set, Templates, Messages);
    // Neither flag is set on the entry, so both notes appear. Messages was still empty after the
    // two calls above, so nothing else precedes them.
    EXPECT_EQ(Messages, (FStrings{"no room is marked Can Be Start: any path room is used",
                                  "no room is marked Can Be Boss: the last path room is the boss room"}));
    ASSERT_EQ(Templates.size(), 1u);
    // A native class has no _C ending, unlike the Blueprint classes in the content set.
    EXPECT_EQ(Templates[0].Name, "QuarnRoomActor");
    EXPECT_EQ(Templates[0].Size, FIntVector(3, 3, 1));
    EXPECT_EQ(Templates[0].Sockets.size(), 4u);
    EXPECT_EQ(Templates[0].RoomType, FName("Crypt"));
    EXPECT_EQ(Templates[0].Weight, 0);
    Set->MarkPendingKill();
}

// One room and the exact messages it should give. Empty Sockets means that the actor keeps its
// default sockets, not that it has none; empty Stairs really means no stairs.
struct FRoomCheckCase
{
    const char* Label;
    FIntVector Size;
    std::vector<FQuarnDoorSocket> Sockets;
    std::vector<FQuarnRoomStairs> Stairs;
    FStrings Expected;
};

class QuarnRoomActorCheck : public FDungeonTestBase, public ::testing::WithParamInterface<FRoomCheckCase>
{
};

TEST_P(QuarnRoomActorCheck, ReportsItsOwnProblems)
{
    const FRoomCheckCase& C = GetParam();
    // The object name matters: socket messages begin with it. The actor is created directly rather
    // than spawned, so the check is run without a construction step.
    AQuarnRoomActor* Room = NewObject<AQuarnRoomActor>(nullptr, nullptr, FName("Crypt"));
    Room->RoomSize = C.Size;
    // ZeroSize relies on this: its four messages are about the default sockets, which an
    // unconditional assignment would wipe out.
    if (!C.Sockets.empty())
    {
        Room->DoorSockets = C.Sockets;
    }
    Room->Stairs = C.Stairs;
    EXPECT_EQ(Room->CheckRoom(), C.Expected);
    // The call by name must give the same list as the direct call, which also shows that running
    // the check twice does not pile up messages.
    FStrings ByName;
    ASSERT_TRUE(CallFunctionByNameWithResult(Room, "CheckRoom", ByName));
    EXPECT_EQ(ByName, C.Expected);
    Room->MarkPendingKill();
}

// Labels become part of the test names, so they must be unique and free of spaces. In
// SocketBehindStairs the stairs climb PosX from (0, 0, 0), which puts their foot at the NegX side,
// right where the socket opens. SmallRoomStairs has the same arrangement turned to Y in a 1 x 3
// footprint and must give no message.
INSTANTIATE_TEST_SUITE_P(
    Rooms, QuarnRoomActorCheck,
    ::testing::Values(
        FRoomCheckCase{"Defaults", {3, 3, 1}, {}, {}, {}},
        FRoomCheckCase{"ZeroSize",
                       {0, 0, 0},
                       {},
                       {},
                       {"Crypt: socket 0 (cell 2,1,0) is outside the 0x0x0 footprint - skipped",
                        "Crypt: socket 1 (cell 1,2,0) is outside the 0x0x0 footprint - skipped",
                        "Crypt: socket 2 (cell 0,1,0) is outside the 0x0x0 footprint - skipped",
                        "Crypt: socket 3 (cell 1,0,0) is outside the 0x0x0 footprint - skipped",
                        "Room Size must be at least 1 x 1 x 1"}},
        FRoomCheckCase{"SocketBehindStairs",
                       {2, 2, 1},
                       {Socket(0, 0, 0, EQuarnDirection::NegX)},
                       {FQuarnRoomStairs{{0, 0, 0}, EQuarnDirection::PosX}},
                       {"Crypt: the socket in cell 0,0,0 opens onto the foot of the stairs: their side walls cut it "
                        "off from the rest of level 0. Leave a floor cell in front of the stairs."}},
        FRoomCheckCase{"SmallRoomStairs",
                       {1, 3, 1},
                       {Socket(0, 0, 0, EQuarnDirection::NegY)},
                       {FQuarnRoomStairs{{0, 0, 0}, EQuarnDirection::PosY}},
                       {}}),
    [](const ::testing::TestParamInfo<FRoomCheckCase>& Info) { return FString(Info.param.Label); });
