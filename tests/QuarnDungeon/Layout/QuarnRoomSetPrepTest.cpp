// Room-set preparation on plain entry descriptions: socket checks, sizes, weights,
// entry indices, notes and the room actor's own checks.

#include "Layout/QuarnRoomSetPrep.h"
#include "TemplateFixture.h"

#include <gtest/gtest.h>

namespace
{
using D = EQuarnDirection;
using FStrings = std::vector<FString>;

// One row of the socket table: a footprint, the sockets fed in, and what must come out. Kept names
// the survivors by input position, so a row need not repeat their cells, sides and door types.
struct FSocketCase
{
    const char* Label;
    FIntVector Size;
    std::vector<FQuarnDoorSocket> Sockets;
    std::vector<int32> Kept; // input indices kept, in order
    // The texts of one call that starts with an empty list, in the order of the input sockets. The
    // test itself adds the text that was there before the call.
    FStrings Messages;
};

// Empty on purpose: it ties the parameter type to the suite name, and each row arrives through
// GetParam.
class SanitizeSockets : public testing::TestWithParam<FSocketCase>
{
};

// Sock gives its sockets a door type, as the rows with plain Sock sockets expect no missing-type
// message. Clearing the type afterwards is what produces an untyped socket.
FQuarnDoorSocket NoType(int32 X, int32 Y, int32 Z, D Side)
{
    FQuarnDoorSocket S = Sock(X, Y, Z, Side);
    S.DoorType = FName();
    return S;
}

// Turns the row's label into the test's name suffix. GoogleTest accepts only letters, digits and
// underscores there and needs each name to be unique within the suite, so new labels must follow
// the same rule.
std::string SocketCaseName(const testing::TestParamInfo<FSocketCase>& Info)
{
    return Info.param.Label;
}
} // namespace

TEST_P(SanitizeSockets, KeepsOnlySocketsOnTheRimTheyFace)
{
    const FSocketCase& C = GetParam();
    // A list that already holds a text shows that messages are appended and that earlier ones
    // survive the call.
    FStrings Messages{"earlier"};
    std::vector<FQuarnDoorSocket> Out;
    SanitizeDoorSockets(C.Size, C.Sockets, "Crypt", Messages, &Out);

    FStrings Expected{"earlier"};
    Expected.insert(Expected.end(), C.Messages.begin(), C.Messages.end());
    EXPECT_EQ(Messages, Expected);
    // Stops the test when the counts differ, because the loop below uses the output position to
    // index Kept.
    ASSERT_EQ(Out.size(), C.Kept.size());
    for (std::size_t I = 0; I < Out.size(); ++I)
    {
        // Maps an output position back to its input socket. In InteriorPosXOnUpperLevel Kept is
        // {1}, so Out[0] is compared with Sockets[1], the one in cell 3,0,1.
        const FQuarnDoorSocket& In = C.Sockets[static_cast<std::size_t>(C.Kept[I])];
        EXPECT_EQ(Out[I].Cell, In.Cell);
        EXPECT_EQ(Out[I].Side, In.Side);
        // A kept socket carries its own door type through, and an untyped one must come out as
        // Default. In the duplicate row this also shows that the first socket's type stays and the
        // second one's "Iron" is not merged in.
        EXPECT_EQ(Out[I].DoorType, In.DoorType.IsNone() ? FName("Default") : In.DoorType);
    }

    // Without an output list the messages are the same.
    FStrings Again;
    SanitizeDoorSockets(C.Size, C.Sockets, "Crypt", Again);
    EXPECT_EQ(Again, C.Messages);
}

// A socket must lie inside the footprint and in the outermost row of its side: with Size.X 4, PosX
// is refused at X 2 and kept at X 3. The facing check comes before the duplicate check, and a
// dropped socket is not remembered: of four sockets, 0 and 1 both fail on facing and only 3 counts
// as a duplicate of 2. An empty input gets a note of its own, but a list emptied by drops does
// not. With width 2147483647 the last column is 2147483646, so the limits have to hold without
// overflow.
INSTANTIATE_TEST_SUITE_P(
    Table, SanitizeSockets,
    testing::Values(
        FSocketCase{"MiddleOfEachSide", {3, 3, 1}, MidSockets(3, 3), {0, 1, 2, 3}, {}},
        FSocketCase{"EmptyList", {3, 3, 1}, {}, {}, {"Crypt has no door sockets"}},
        FSocketCase{"AllDroppedGivesNoEmptyNote",
                    {3, 3, 1},
                    {Sock(5, 1, 0, D::PosX)},
                    {},
                    {"Crypt: socket 0 (cell 5,1,0) is outside the 3x3x1 footprint - skipped"}},
        FSocketCase{"OutsideOnEveryAxis",
                    {3, 2, 2},
                    {Sock(-1, 0, 0, D::NegX), Sock(0, 2, 0, D::PosY), Sock(2, 1, 2, D::PosX), Sock(0, 0, -1, D::NegY)},
                    {},
                    {"Crypt: socket 0 (cell -1,0,0) is outside the 3x2x2 footprint - skipped",
                     "Crypt: socket 1 (cell 0,2,0) is outside the 3x2x2 footprint - skipped",
                     "Crypt: socket 2 (cell 2,1,2) is outside the 3x2x2 footprint - skipped",
                     "Crypt: socket 3 (cell 0,0,-1) is outside the 3x2x2 footprint - skipped"}},
        FSocketCase{"NegYOneRowInDoesNotFaceOut",
                    {3, 3, 1},
                    {Sock(1, 1, 0, D::NegY)},
                    {},
                    {"Crypt: socket 0 (cell 1,1,0 side NegY) does not face out of the footprint - skipped"}},
        FSocketCase{"InteriorPosXOnUpperLevel",
                    {4, 2, 2},
                    {Sock(2, 0, 1, D::PosX), Sock(3, 0, 1, D::PosX)},
                    {1},
                    {"Crypt: socket 0 (cell 2,0,1 side PosX) does not face out of the footprint - skipped"}},
        FSocketCase{"CornerCellTwoSidesBothKept",
                    {3, 3, 1},
                    {Sock(2, 2, 0, D::PosX), Sock(2, 2, 0, D::PosY)},
                    {0, 1},
                    {}},
        FSocketCase{"SameCellSameSideIsADuplicate",
                    {3, 3, 1},
                    {Sock(2, 2, 0, D::PosX), Sock(2, 2, 0, D::PosX, "Iron")},
                    {0},
                    {"Crypt: socket 1 duplicates another socket - skipped"}},
        FSocketCase{"DuplicatesOfDroppedSocketsAreDroppedForTheirOwnReason",
                    {3, 3, 1},
                    {Sock(1, 1, 0, D::PosX), Sock(1, 1, 0, D::PosX), Sock(2, 1, 0, D::PosX), Sock(2, 1, 0, D::PosX)},
                    {2},
                    {"Crypt: socket 0 (cell 1,1,0 side PosX) does not face out of the footprint - skipped",
                     "Crypt: socket 1 (cell 1,1,0 side PosX) does not face out of the footprint - skipped",
                     "Crypt: socket 3 duplicates another socket - skipped"}},
        FSocketCase{"NoDoorTypeBecomesDefault",
                    {2, 2, 1},
                    {NoType(1, 0, 0, D::PosX)},
                    {0},
                    {"Crypt: socket 0 has no door type - set to Default"}},
        FSocketCase{"SideThatIsNoDirection",
                    {2, 2, 1},
                    {Sock(1, 0, 0, static_cast<D>(7))},
                    {},
                    {"Crypt: socket 0 (cell 1,0,0 side 7) does not face out of the footprint - skipped"}},
        FSocketCase{"ZeroFootprintHasNoInside",
                    {0, 0, 0},
                    {Sock(0, 0, 0, D::PosX)},
                    {},
                    {"Crypt: socket 0 (cell 0,0,0) is outside the 0x0x0 footprint - skipped"}},
        FSocketCase{"ExtremeCoordinates",
                    {INT32_MAX, 1, 1},
                    {Sock(INT32_MAX - 1, 0, 0, D::PosX), Sock(INT32_MIN, 0, 0, D::NegX)},
                    {0},
                    {"Crypt: socket 1 (cell -2147483648,0,0) is outside the 2147483647x1x1 footprint - skipped"}}),
    SocketCaseName);

// The name is cut at the first dot, not the last. A path without a dot and a path that ends in one
// both give an empty name.
TEST(AssetShortName, IsTheTextAfterTheFirstDot)
{
    EXPECT_EQ(GetAssetShortName("/Game/Rooms/L_Crypt.L_Crypt"), "L_Crypt");
    // The second dot belongs to the sub-object part and stays in the result; a search from the end
    // would return "Node" here.
    EXPECT_EQ(GetAssetShortName("/Game/Rooms/L_Crypt.L_Crypt:Sub.Node"), "L_Crypt:Sub.Node");
    EXPECT_EQ(GetAssetShortName("/Game/Rooms/L_Crypt"), "");
    EXPECT_EQ(GetAssetShortName(""), "");
    EXPECT_EQ(GetAssetShortName("Trailing."), "");
}

namespace
{
// Describes an entry backed by a level alone. The template's name is later taken from the path, so
// a short "/L.A" is enough to get the name "A".
FQuarnRoomEntryDesc LevelEntry(const char* Path, FIntVector Size, std::vector<FQuarnDoorSocket> Sockets)
{
    FQuarnRoomEntryDesc E;
    E.bHasLevel = true;
    E.LevelPath = Path;
    E.Size = Size;
    E.Sockets = std::move(Sockets);
    return E;
}

// Describes an entry backed by a loaded room class. "BP_Crypt" gives the path
// "/Game/Rooms/BP_Crypt.BP_Crypt_C" and the class name "BP_Crypt_C", and messages use one or the
// other. Size and sockets go into the class fields, not the entry's own. Cell size and floor
// height keep their defaults, which agree with the 400 that Prepare passes.
FQuarnRoomEntryDesc ClassEntry(const char* Name, FIntVector RoomSize, std::vector<FQuarnDoorSocket> Sockets)
{
    FQuarnRoomEntryDesc E;
    E.bHasRoomClass = true;
    E.RoomClassPath = FString("/Game/Rooms/") + Name + "." + Name + "_C";
    // Needed for the entry to become a template; the test for failed entries clears it to act out
    // a class that did not load.
    E.bClassLoaded = true;
    E.ClassName = FString(Name) + "_C";
    E.ClassRoomSize = RoomSize;
    E.ClassDoorSockets = std::move(Sockets);
    return E;
}

// Both outputs of one preparation call, so that a test can check the templates and the texts of
// the same run.
struct FPrepared
{
    std::vector<FQuarnTemplateInfo> Templates;
    FStrings Messages;
};

// Runs the preparation with an output list that already holds one default template. If the list
// were not cleared, the tests that count templates would find one too many.
FPrepared Prepare(const std::vector<FQuarnRoomEntryDesc>& Entries, float CellSize = 400.f, float FloorHeight = 400.f)
{
    FPrepared P;
    P.Templates.push_back(FQuarnTemplateInfo()); // emptied first
    PrepareRoomTemplates(Entries, CellSize, FloorHeight, P.Templates, P.Messages);
    return P;
}

// These two notes come last, and each appears when at least one template was made and none carries
// its flag. Tests that expect an exact list without them set bCanBeStart and bCanBeBoss on some
// entry.
const char* const NoStartNote = "no room is marked Can Be Start: any path room is used";
const char* const NoBossNote = "no room is marked Can Be Boss: the last path room is the boss room";
} // namespace

TEST(PrepareRoomTemplates, CopiesTheEntryAndConvertsItsWeight)
{
    // The four middle sockets share one door type and both role flags are set below, so no note
    // applies and the message list can be expected to be empty.
    FQuarnRoomEntryDesc E = LevelEntry("/Game/Rooms/L_Hall.L_Hall", {4, 2, 2}, MidSockets(4, 2));
    E.RoomType = FName("Shrine");
    E.Weight = 2.5f;
    E.MinCount = 1;
    E.MaxCount = 3;
    E.MinFloor = 0;
    E.MaxFloor = 4;
    E.bCanBeStart = true;
    E.bCanBeBoss = true;
    E.bOnCriticalPath = false;
    E.bInBranches = false;
    E.bAllowRotation = false;
    const FPrepared P = Prepare({E});

    ASSERT_EQ(P.Templates.size(), 1u);
    const FQuarnTemplateInfo& T = P.Templates[0];
    EXPECT_EQ(T.Size, FIntVector(4, 2, 2));
    EXPECT_EQ(T.Sockets.size(), 4u);
    // Weights are stored as whole thousandths: 2.5 * 1000 = 2500.
    EXPECT_EQ(T.Weight, 2500);
    EXPECT_EQ(T.MinCount, 1);
    EXPECT_EQ(T.MaxCount, 3);
    EXPECT_EQ(T.MinFloor, 0);
    EXPECT_EQ(T.MaxFloor, 4);
    EXPECT_TRUE(T.bCanBeStart);
    EXPECT_TRUE(T.bCanBeBoss);
    EXPECT_FALSE(T.bOnCriticalPath);
    EXPECT_FALSE(T.bInBranches);
    EXPECT_FALSE(T.bAllowRotation);
    EXPECT_EQ(T.RoomType.ToString(), "Shrine");
    EXPECT_EQ(T.Name, "L_Hall");
    EXPECT_EQ(T.EntryIndex, 0);
    EXPECT_TRUE(P.Messages.empty());
}

TEST(PrepareRoomTemplates, WeightsBecomeWholeThousandthsWithinBounds)
{
    // The weight is multiplied by 1000, rounded to the nearest whole number and held between 0 and
    // 1000000000. So 0.0004 gives 0.4 and then 0, while 0.0005 gives 0.5 and then 1. 1.0e7 would
    // give 10000000000, which does not fit an int32, and stops at the upper bound. NaN becomes 0
    // and infinity takes the upper bound.
    const std::vector<std::pair<float, int32>> Cases = {
        {1.0f, 1000}, {0.0004f, 0}, {0.0005f, 1}, {-3.0f, 0}, {1.0e7f, 1000000000}, {NAN, 0}, {INFINITY, 1000000000}};
    for (const auto& [Weight, Expected] : Cases)
    {
        FQuarnRoomEntryDesc E = LevelEntry("/L.L", {3, 3, 1}, MidSockets(3, 3));
        E.Weight = Weight;
        // The lookup with at() throws when no template was made, so a lost entry fails the test
        // instead of reading past the end.
        EXPECT_EQ(Prepare({E}).Templates.at(0).Weight, Expected) << Weight;
    }
}

TEST(PrepareRoomTemplates, AClassWinsOverALevelAndBringsItsOwnSizeAndSockets)
{
    // The socket faces out of the class's 5-wide room, as X 4 is its last column. Against the
    // level's width of 9 it would be an inner cell and be dropped.
    FQuarnRoomEntryDesc E = ClassEntry("BP_Crypt", {5, 4, 1}, {Sock(4, 1, 0, D::PosX)});
    // The level fields are filled with different values throughout, so a mix of the two sources
    // would show up in the name, the size or the socket count (one against four).
    E.bHasLevel = true;
    E.LevelPath = "/Game/L_Other.L_Other";
    E.Size = {9, 9, 9};
    E.Sockets = MidSockets(9, 9);
    const FPrepared P = Prepare({E});
    ASSERT_EQ(P.Templates.size(), 1u);
    EXPECT_EQ(P.Templates[0].Name, "BP_Crypt_C");
    EXPECT_EQ(P.Templates[0].Size, FIntVector(5, 4, 1));
    ASSERT_EQ(P.Templates[0].Sockets.size(), 1u);
    EXPECT_EQ(P.Templates[0].Sockets[0].Cell, FIntVector(4, 1, 0));
}

TEST(PrepareRoomTemplates, SizeIsRaisedBeforeTheSocketsAreChecked)
{
    // (0, 2, 1) becomes (1, 2, 1): the PosX socket at X 0 then faces out.
    const FPrepared P = Prepare({LevelEntry("/L.L_Thin", {0, 2, 1}, {Sock(0, 1, 0, D::PosX), Sock(1, 0, 0, D::PosX)})});
    ASSERT_EQ(P.Templates.size(), 1u);
    EXPECT_EQ(P.Templates[0].Size, FIntVector(1, 2, 1));
    ASSERT_EQ(P.Templates[0].Sockets.size(), 1u);
    // The text quotes the raised size, not the entered 0x2x1. Only the first message is compared,
    // because the start and boss notes follow it.
    EXPECT_EQ(P.Messages.at(0), "L_Thin: socket 1 (cell 1,0,0) is outside the 1x2x1 footprint - skipped");

    // Each axis is raised to 1 on its own: -4 and -1 become 1, and the 3 stays.
    const FPrepared Negative = Prepare({LevelEntry("/L.L_Neg", {-4, 3, -1}, {})});
    EXPECT_EQ(Negative.Templates.at(0).Size, FIntVector(1, 3, 1));
}

TEST(PrepareRoomTemplates, FailedEntriesAreLeftOutAndKeepTheirIndexInTheMessages)
{
    // Everything but the loaded flag is valid here, so that flag alone is what keeps the entry
    // out.
    FQuarnRoomEntryDesc BadClass = ClassEntry("BP_Gone", {3, 3, 1}, MidSockets(3, 3));
    BadClass.bClassLoaded = false;
    FQuarnRoomEntryDesc Nothing;
    FQuarnRoomEntryDesc Start = LevelEntry("/Game/L_Start.L_Start", {3, 3, 1}, MidSockets(3, 3));
    Start.bCanBeStart = true;
    FQuarnRoomEntryDesc Boss = ClassEntry("BP_Boss", {3, 3, 1}, MidSockets(3, 3));
    Boss.bCanBeBoss = true;

    // Failed and good entries alternate so that a template's position and its EntryIndex differ:
    // template 0 comes from entry 1 and template 1 from entry 3. Code that goes back from a
    // template to its entry has to use EntryIndex.
    const FPrepared P = Prepare({BadClass, Start, Nothing, Boss});
    ASSERT_EQ(P.Templates.size(), 2u);
    EXPECT_EQ(P.Templates[0].Name, "L_Start");
    EXPECT_EQ(P.Templates[0].EntryIndex, 1);
    EXPECT_EQ(P.Templates[1].Name, "BP_Boss_C");
    EXPECT_EQ(P.Templates[1].EntryIndex, 3);
    EXPECT_EQ(P.Messages, (FStrings{"room 0: class /Game/Rooms/BP_Gone.BP_Gone_C could not be loaded",
                                    "room 2 has neither a Room Class nor a Level"}));
}

TEST(PrepareRoomTemplates, AClassWithoutSocketsIsKeptWithItsNote)
{
    const FPrepared P = Prepare({ClassEntry("BP_Solo", {2, 2, 1}, {})});
    ASSERT_EQ(P.Templates.size(), 1u);
    EXPECT_TRUE(P.Templates[0].Sockets.empty());
    // The exact list also shows that a class left at its default cell size and floor height brings
    // no mismatch message.
    EXPECT_EQ(P.Messages, (FStrings{"BP_Solo_C has no door sockets", NoStartNote, NoBossNote}));
}

TEST(PrepareRoomTemplates, ReportsACellSizeOrFloorHeightOtherThanTheSets)
{
    FQuarnRoomEntryDesc Wide = ClassEntry("BP_Wide", {3, 3, 1}, MidSockets(3, 3));
    Wide.ClassCellSize = 500.f;
    FQuarnRoomEntryDesc Tall = ClassEntry("BP_Tall", {3, 3, 1}, MidSockets(3, 3));
    // The comparison uses the exact floats while the message prints whole numbers. This entry
    // therefore reads "400 / 400 differ from 400 / 400", although its floor height is 400.4.
    Tall.ClassFloorHeight = 400.4f;
    FQuarnRoomEntryDesc Near = ClassEntry("BP_Near", {3, 3, 1}, MidSockets(3, 3));
    Near.ClassCellSize = 400.00003f; // the next float above 400: any difference counts
    FQuarnRoomEntryDesc Level = LevelEntry("/L.L_Level", {3, 3, 1}, MidSockets(3, 3));
    Level.ClassCellSize = 1.f; // class defaults mean nothing for a level entry
    const FPrepared P = Prepare({Wide, Tall, Near, Level});
    EXPECT_EQ(P.Templates.size(), 4u);
    // Mismatch messages follow the order of the entries, ahead of the start and boss notes. A
    // mismatch is only reported: all four templates are still made.
    EXPECT_EQ(P.Messages,
              (FStrings{"room BP_Wide_C: cell size / floor height 500 / 400 differ from the room set's 400 / 400",
                        "room BP_Tall_C: cell size / floor height 400 / 400 differ from the room set's 400 / 400",
                        "room BP_Near_C: cell size / floor height 400 / 400 differ from the room set's 400 / 400",
                        NoStartNote, NoBossNote}));
}

TEST(PrepareRoomTemplates, NamesEachDoorTypeOnASingleSocketOnceInOrderOfAppearance)
{
    // Counts over both entries: Gold 1, Iron 2 (in both spellings), Default 1 here plus 1 from the
    // second entry, Bone 1. Types with a count of 1 are named, in the order they were first met.
    FQuarnRoomEntryDesc A = LevelEntry("/L.A", {3, 3, 1},
                                       {Sock(2, 1, 0, D::PosX, "Gold"), Sock(1, 2, 0, D::PosY, "Iron"),
                                        Sock(0, 1, 0, D::NegX, "iron"), Sock(1, 0, 0, D::NegY, "Default")});
    FQuarnRoomEntryDesc B = LevelEntry("/L.B", {3, 3, 1}, {Sock(2, 1, 0, D::PosX, "Bone"), NoType(0, 1, 0, D::NegX)});
    A.bCanBeStart = true;
    A.bCanBeBoss = true;
    const FPrepared P = Prepare({A, B});
    // "iron" is "Iron" (names ignore case); B's untyped socket became a second "Default".
    EXPECT_EQ(P.Messages, (FStrings{"B: socket 1 has no door type - set to Default",
                                    "door type Gold appears on a single socket only: it can never connect",
                                    "door type Bone appears on a single socket only: it can never connect"}));
}

TEST(PrepareRoomTemplates, NoNotesForAnEmptyListAndTheOutputIsEmptiedFirst)
{
    FQuarnRoomEntryDesc Nothing;
    const FPrepared P = Prepare({Nothing});
    EXPECT_TRUE(P.Templates.empty());
    // A list whose entries all fail ends with no templates, and then the start and boss notes are
    // left out as well.
    EXPECT_EQ(P.Messages, FStrings{"room 0 has neither a Room Class nor a Level"});
    EXPECT_TRUE(Prepare({}).Templates.empty());
    EXPECT_TRUE(Prepare({}).Messages.empty());
}

TEST(CheckRoomTemplate, AZeroSizeReportsEverySocketThenTheSize)
{
    FStrings Messages;
    // Unlike PrepareRoomTemplates, this check does not raise a zero size to 1. No cell lies inside
    // such a footprint, so all four sockets are reported before the size.
    CheckRoomTemplate("BP_Room_C", {0, 0, 0}, MidSockets(3, 3), {}, Messages);
    EXPECT_EQ(Messages, (FStrings{"BP_Room_C: socket 0 (cell 2,1,0) is outside the 0x0x0 footprint - skipped",
                                  "BP_Room_C: socket 1 (cell 1,2,0) is outside the 0x0x0 footprint - skipped",
                                  "BP_Room_C: socket 2 (cell 0,1,0) is outside the 0x0x0 footprint - skipped",
                                  "BP_Room_C: socket 3 (cell 1,0,0) is outside the 0x0x0 footprint - skipped",
                                  "Room Size must be at least 1 x 1 x 1"}));
}

TEST(CheckRoomTemplate, WarnsOfASocketBehindTheFootOfStairsInRoomsOfMoreThanThreeCells)
{
    const FQuarnRoomStairs Up{{0, 1, 0}, D::PosX}; // foot at (0, 1), climbing along +X
    const char* const Warning = "BP_Room_C: the socket in cell 0,1,0 opens onto the foot of the stairs: their side walls "
                                "cut it off from the rest of level 0. Leave a floor cell in front of the stairs.";
    struct FCase
    {
        FIntVector Size;
        FQuarnDoorSocket Socket;
        bool bWarns;
    };
    // The stairs climb along +X from (0, 1), so the side behind their foot is NegX. A warning
    // needs a socket in the foot's own cell, on that side, and a footprint of more than three
    // cells: 2 x 2 = 4 warns, 1 x 3 = 3 does not. Each later row breaks one of these conditions.
    const FCase Cases[] = {
        {{2, 2, 1}, Sock(0, 1, 0, D::NegX), true},
        {{1, 3, 1}, Sock(0, 1, 0, D::NegX), false}, // three cells: nothing else to reach
        {{2, 2, 1}, Sock(0, 1, 0, D::PosY), false}, // beside the stairs, not behind
        {{2, 2, 1}, Sock(0, 0, 0, D::NegX), false}, // another cell
    };
    for (const FCase& C : Cases)
    {
        FStrings Messages;
        CheckRoomTemplate("BP_Room_C", C.Size, {C.Socket}, {Up}, Messages);
        EXPECT_EQ(Messages, C.bWarns ? FStrings{Warning} : FStrings{}) << C.Size.X << "x" << C.Size.Y;
    }

    FStrings Upper;
    // The same arrangement one level up. Both the cell and the level number in the text must
    // follow the Z of the stairs, so only those two parts are looked up.
    CheckRoomTemplate("BP_Room_C", {3, 3, 2}, {Sock(0, 1, 1, D::NegX)}, {{{0, 1, 1}, D::PosX}}, Upper);
    ASSERT_EQ(Upper.size(), 1u);
    EXPECT_NE(Upper[0].find("cell 0,1,1 opens"), FString::npos);
    EXPECT_NE(Upper[0].find("rest of level 1."), FString::npos);
}
