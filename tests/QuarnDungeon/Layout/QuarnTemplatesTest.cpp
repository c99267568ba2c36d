// Room-template steps: rotation, placement, socket matching, picking, taking back, and
// the attempt's orders, notes and failure texts.

#include "Core/Format.h"
#include "KitFixture.h"
#include "TemplateFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>

namespace
{
using D = EQuarnDirection;
using FStrings = std::vector<FString>;

// Tells whether Cell lies on the rim that Side points at, which is what a usable socket needs. On
// a 3 x 2 footprint (2, 0) faces out towards PosX and NegY, but not towards NegX or PosY.
bool FacesOutOf(FIntPoint Cell, D Side, FIntPoint Size)
{
    switch (Side)
    {
    case D::PosX: return Cell.X == Size.X - 1;
    case D::NegX: return Cell.X == 0;
    case D::PosY: return Cell.Y == Size.Y - 1;
    case D::NegY: return Cell.Y == 0;
    }
    return false;
}

// Counts exact matches only, so a text that differs in one number is not counted.
int32 CountOf(const FStrings& Messages, const FString& Text)
{
    return static_cast<int32>(std::count(Messages.begin(), Messages.end(), Text));
}
} // namespace

// --- Rotation ---

TEST(TemplateRotation, FollowsTheQuarterTurnTable)
{
    // An oblong size is used on purpose: with a square one, mixing up width and height in the
    // formula would go unnoticed.
    const FIntPoint Size(3, 2);
    struct FCase
    {
        FIntPoint Cell;
        FIntPoint Expected[4];
    };
    // One quarter turn sends (X, Y) to (Size.Y - 1 - Y, X). For (2, 0) that is (1, 2), and three
    // more turns lead back to (2, 0). Each row lists the results for 0 to 3 turns.
    const FCase Cases[] = {
        {{2, 0}, {{2, 0}, {1, 2}, {0, 1}, {0, 0}}},
        {{0, 1}, {{0, 1}, {0, 0}, {2, 0}, {1, 2}}},
        {{1, 0}, {{1, 0}, {1, 1}, {1, 1}, {0, 1}}},
    };
    for (const FCase& C : Cases)
    {
        for (int32 R = 0; R < 4; ++R)
        {
            EXPECT_EQ(RotateTemplateCell(C.Cell, Size, R), C.Expected[R]) << C.Cell.X << "," << C.Cell.Y << " r" << R;
            EXPECT_EQ(RotateTemplateCell(C.Cell, Size, R + 4), C.Expected[R]); // taken modulo 4
        }
    }
    EXPECT_EQ(RotatedFootprint(Size, 0), FIntPoint(3, 2));
    EXPECT_EQ(RotatedFootprint(Size, 1), FIntPoint(2, 3));
    EXPECT_EQ(RotatedFootprint(Size, 2), FIntPoint(3, 2));
    EXPECT_EQ(RotatedFootprint(Size, 3), FIntPoint(2, 3));

    // Sides are numbered in turning order, so a quarter turn adds one and wraps after three.
    for (int32 S = 0; S < 4; ++S)
    {
        for (int32 R = 0; R < 4; ++R)
        {
            EXPECT_EQ(static_cast<int32>(RotateSide(static_cast<D>(S), R)), (S + R) % 4);
        }
    }
    // A value that is no direction comes back unchanged and is not wrapped into a valid one.
    EXPECT_EQ(static_cast<int32>(RotateSide(static_cast<D>(9), 1)), 9);
}

TEST(TemplateRotation, MapsTheFootprintOntoItselfAndKeepsSocketsFacingOut)
{
    // Covers a single cell, an oblong, a strip and a square, so a swap of the two sizes shows up
    // in at least the uneven ones.
    for (const FIntPoint Size : {FIntPoint(1, 1), FIntPoint(2, 3), FIntPoint(4, 1), FIntPoint(5, 5)})
    {
        for (int32 R = 0; R < 4; ++R)
        {
            const FIntPoint Foot = RotatedFootprint(Size, R);
            std::set<std::pair<int32, int32>> Seen;
            for (int32 Y = 0; Y < Size.Y; ++Y)
            {
                for (int32 X = 0; X < Size.X; ++X)
                {
                    const FIntPoint C = RotateTemplateCell({X, Y}, Size, R);
                    EXPECT_TRUE(C.X >= 0 && C.Y >= 0 && C.X < Foot.X && C.Y < Foot.Y);
                    Seen.emplace(C.X, C.Y);
                    for (const D Side : QuarnDirections)
                    {
                        // A socket on the rim it faces still faces out once turned.
                        if (FacesOutOf({X, Y}, Side, Size))
                        {
                            EXPECT_TRUE(FacesOutOf(C, RotateSide(Side, R), Foot))
                                << Size.X << "x" << Size.Y << " r" << R << " cell " << X << "," << Y;
                        }
                    }
                }
            }
            // The cells all lie inside the turned footprint, so as many different results as there
            // are cells means each target is hit exactly once.
            EXPECT_EQ(static_cast<int32>(Seen.size()), Size.X * Size.Y);
        }
    }
}

// --- Placing ---

TEST(PlaceTemplate, RefusesCoveredCellsAndFloorsOutsideTheSettings)
{
    // The context wraps the generator's working state: the arrow reaches its methods and Placed(I)
    // the record of placement I. The settings ask for a single room but allow two floors.
    FTemplateContext C({MakeTemplate("Flat", {3, 2, 1}, MidSockets(3, 2)), MakeTemplate("Tall", {2, 2, 2}, {})},
                       TemplateSettings(1, 1, 2));

    // Turned once, the 3 x 2 template covers X 0 to 1 and Y 0 to 2 on floor 0. The cases below are
    // laid out around this box.
    const int32 First = C->PlaceTemplate(0, 1, {0, 0, 0});
    ASSERT_EQ(First, 0);
    const FQuarnPlacedTemplate& P = C.Placed(0);
    EXPECT_EQ(P.Extent, FIntVector(2, 3, 1));
    EXPECT_EQ(P.Rotation, 1);
    // -1 marks a free socket in both lists, one entry for each of the four sockets.
    EXPECT_EQ(P.SocketRoom, std::vector<int32>(4, -1));
    EXPECT_EQ(P.SocketLink, std::vector<int32>(4, -1));
    EXPECT_TRUE(P.bAlive);

    struct FCase
    {
        int32 Template;
        int32 Rotation;
        FIntVector Origin;
        bool bPlaced;
    };
    const FCase Cases[] = {
        {0, 0, {1, 0, 0}, false},   // meets the first on (1, 0) and (1, 1)
        {0, 0, {-2, 2, 0}, false},  // its corner (0, 2) is covered
        {1, 0, {0, 0, 1}, false},   // two levels from floor 1 with two floors
        {1, 0, {5, 5, -1}, false},  // below floor 0
        {2, 0, {9, 9, 0}, false},   // no such template
        {-1, 0, {9, 9, 0}, false},
        {0, 0, {2, 0, 0}, true},    // touching is fine
        {0, 0, {0, 0, 1}, true},    // the floor above is free
        {1, 2, {0, -2, 0}, true},
    };
    // Placements are numbered in the order they succeed. A refused one must not use up a number,
    // so Expected moves on only after a success.
    int32 Expected = 1;
    for (const FCase& Case : Cases)
    {
        // Copied before the call, so that a refusal can be shown to leave the counts as they were.
        const std::vector<int32> Counts = C->TemplatePlacement.Counts;
        const int32 Got = C->PlaceTemplate(Case.Template, Case.Rotation, Case.Origin);
        if (Case.bPlaced)
        {
            EXPECT_EQ(Got, Expected++);
        }
        else
        {
            EXPECT_EQ(Got, -1) << Case.Origin.X << "," << Case.Origin.Y << "," << Case.Origin.Z;
            EXPECT_EQ(C->TemplatePlacement.Counts, Counts);
        }
    }
    // Flat stands three times, the first one and two from the table, and Tall once, which makes
    // four living placements.
    EXPECT_EQ(C->TemplatePlacement.Counts, (std::vector<int32>{3, 1}));
    EXPECT_EQ(C->TemplatePlacement.Living, 4);
    const FQuarnTemplatePlacement& S = C->TemplatePlacement;
    EXPECT_EQ(S.Occupancy.Find(S.Placements, {1, 2, 0}), 0);
    EXPECT_EQ(S.Occupancy.Find(S.Placements, {2, 1, 0}), 1);
    // Tall covers X 0 to 1 and Y -2 to -1 on both floors, so the same column must answer 3 on
    // floor 1 and on floor 0.
    EXPECT_EQ(S.Occupancy.Find(S.Placements, {1, -1, 1}), 3);
    EXPECT_EQ(S.Occupancy.Find(S.Placements, {1, -1, 0}), 3);
    EXPECT_EQ(S.Occupancy.Find(S.Placements, {0, 3, 0}), -1);
}

TEST(PlaceTemplate, BoxesAcrossChunkBordersAndNegativeCoordinatesOverlapExactly)
{
    FTemplateContext C({MakeTemplate("Hall", {20, 3, 1}, {}), MakeTemplate("Dot", {1, 1, 1}, {})},
                       TemplateSettings(1, 1, 1));
    // The scan goes two cells past the box on each side and crosses zero on both axes. Integer
    // division in C++ rounds towards zero, so an index computed by plain division would fold cells
    // on both sides of zero together, and that would show here.
    ASSERT_EQ(C->PlaceTemplate(0, 0, {-17, -1, 0}), 0); // X -17 .. 2, Y -1 .. 1
    for (int32 X = -19; X <= 4; ++X)
    {
        for (int32 Y = -3; Y <= 3; ++Y)
        {
            const bool bInside = X >= -17 && X <= 2 && Y >= -1 && Y <= 1;
            const FQuarnTemplatePlacement& S = C->TemplatePlacement;
            EXPECT_EQ(S.Occupancy.Find(S.Placements, {X, Y, 0}), bInside ? 0 : -1) << X << "," << Y;
            // A single-cell box must give the same answer as Find, so the two ways of asking
            // cannot drift apart.
            EXPECT_EQ(S.Occupancy.Overlaps(S.Placements, {X, Y, 0}, {1, 1, 1}), bInside) << X << "," << Y;
        }
    }
}

// --- Socket matching ---

namespace
{
// One row of the matching table. Origin is read only when Rotation is 0 or more, so the rows that
// expect no attach leave it empty.
struct FMatchCase
{
    const char* Label;
    FQuarnDoorSocket Socket; // the one socket of a 3 x 2 template
    bool bAllowRotation;
    int32 Rotation; // expected; -1: no attach
    FIntVector Origin;
};

class SocketMatching : public testing::TestWithParam<FMatchCase>
{
};

std::string MatchCaseName(const testing::TestParamInfo<FMatchCase>& Info)
{
    return Info.param.Label;
}
} // namespace

TEST_P(SocketMatching, JoinsSocketsFacingEachOther)
{
    const FMatchCase& M = GetParam();
    FQuarnTemplateInfo Anchor = MakeTemplate("Anchor", {3, 3, 1}, {Sock(2, 1, 0, D::PosX)});
    // Weight 0 keeps a template out of the weighted pick, yet PlaceTemplate still accepts it. That
    // is how the anchor gets on the map without ever being chosen as its own neighbour.
    Anchor.Weight = 0; // only B may answer
    FQuarnTemplateInfo B = MakeTemplate("B", {3, 2, 1}, {M.Socket});
    B.bAllowRotation = M.bAllowRotation;
    FTemplateContext C({Anchor, B}, TemplateSettings(1, 1, 1));
    ASSERT_EQ(C->PlaceTemplate(0, 0, {0, 0, 0}), 0);

    // Returns the index of the new placement, or -1 when nothing could be joined to placement 0.
    const int32 New = C->TryAttachTemplate(0, QuarnRoleCriticalPath);
    if (M.Rotation < 0)
    {
        EXPECT_EQ(New, -1);
        // A failed attach must leave the anchor's socket free for a later try.
        EXPECT_EQ(C.Placed(0).SocketRoom[0], -1);
        return;
    }
    ASSERT_EQ(New, 1);
    const FQuarnPlacedTemplate& P = C.Placed(1);
    EXPECT_EQ(P.Rotation, M.Rotation);
    EXPECT_EQ(P.Origin, M.Origin);
    // Each side records the other: SocketRoom holds the placement across the door and SocketLink
    // the socket used there. Both are 0 for the new room, because it joined placement 0 through
    // its socket 0.
    EXPECT_EQ(C.Placed(0).SocketRoom[0], 1);
    EXPECT_EQ(C.Placed(0).SocketLink[0], 0);
    EXPECT_EQ(P.SocketRoom[0], 0);
    EXPECT_EQ(P.SocketLink[0], 0);

    // The joined socket opens onto the anchor's door cell (2, 1) from (3, 1), facing back.
    const FIntPoint Offset = RotateTemplateCell({M.Socket.Cell.X, M.Socket.Cell.Y}, {3, 2}, P.Rotation);
    // For PosYNeedsOneQuarterTurn, the socket (1, 1) moves to (0, 1) in the turned 2 x 3
    // footprint, and the origin (3, 0) plus that offset is (3, 1).
    EXPECT_EQ(FIntPoint(P.Origin.X, P.Origin.Y) + Offset, FIntPoint(3, 1));
    EXPECT_EQ(RotateSide(M.Socket.Side, P.Rotation), D::NegX);
}

// Turning a socket by q quarter turns takes PosY to NegX with q = 1 (the quarter turn
// takes +X onto +Y, so +Y onto -X).
INSTANTIATE_TEST_SUITE_P(
    Table, SocketMatching,
    testing::Values(FMatchCase{"NegXJoinsWithoutRotation", Sock(0, 1, 0, D::NegX), false, 0, {3, 0, 0}},
                    FMatchCase{"PosXNeedsAHalfTurn", Sock(2, 1, 0, D::PosX), true, 2, {3, 1, 0}},
                    FMatchCase{"PosYNeedsOneQuarterTurn", Sock(1, 1, 0, D::PosY), true, 1, {3, 0, 0}},
                    FMatchCase{"NegYNeedsThreeQuarterTurns", Sock(1, 0, 0, D::NegY), true, 3, {3, 0, 0}},
                    FMatchCase{"PosYWithoutRotationNeverJoins", Sock(1, 1, 0, D::PosY), false, -1, {}},
                    FMatchCase{"PosXWithoutRotationNeverJoins", Sock(2, 1, 0, D::PosX), false, -1, {}},
                    FMatchCase{"AnotherDoorTypeNeverJoins", Sock(0, 1, 0, D::NegX, "Iron"), true, -1, {}},
                    FMatchCase{"DoorTypesIgnoreCase", Sock(0, 1, 0, D::NegX, "DEFAULT"), true, 0, {3, 0, 0}}),
    MatchCaseName);

TEST(TryAttachTemplate, AdmitsOnlyTemplatesTheMaskCountsAndFloorsAllow)
{
    // Edit changes the candidate template before the attempt, Mask is the set of roles asked for,
    // and Only limits the choice to one template index, with -1 for no limit.
    struct FCase
    {
        const char* Label;
        // A plain function pointer is enough since the lambdas in the table capture nothing.
        void (*Edit)(FQuarnTemplateInfo&);
        int32 Mask;
        int32 Only;
        bool bJoins;
    };
    const FCase Cases[] = {
        {"plain", [](FQuarnTemplateInfo&) {}, QuarnRoleCriticalPath, -1, true},
        {"weight 0", [](FQuarnTemplateInfo& T) { T.Weight = 0; }, QuarnRoleCriticalPath, -1, false},
        {"negative weight", [](FQuarnTemplateInfo& T) { T.Weight = -5; }, QuarnRoleCriticalPath, -1, false},
        {"max count 0", [](FQuarnTemplateInfo& T) { T.MaxCount = 0; }, QuarnRoleCriticalPath, -1, false},
        {"max count 1", [](FQuarnTemplateInfo& T) { T.MaxCount = 1; }, QuarnRoleCriticalPath, -1, true},
        {"door level below min floor", [](FQuarnTemplateInfo& T) { T.MinFloor = 1; }, QuarnRoleCriticalPath, -1, false},
        {"max floor 0", [](FQuarnTemplateInfo& T) { T.MaxFloor = 0; }, QuarnRoleCriticalPath, -1, true},
        {"off the path", [](FQuarnTemplateInfo& T) { T.bOnCriticalPath = false; }, QuarnRoleCriticalPath, -1, false},
        {"off the path, branch asked",
         [](FQuarnTemplateInfo& T) { T.bOnCriticalPath = false; }, QuarnRoleCriticalPath | QuarnRoleBranch, -1, true},
        {"boss asked", [](FQuarnTemplateInfo&) {}, QuarnRoleBoss, -1, false},
        {"boss asked and given", [](FQuarnTemplateInfo& T) { T.bCanBeBoss = true; }, QuarnRoleBoss, -1, true},
        {"start asked", [](FQuarnTemplateInfo&) {}, QuarnRoleStart, -1, false},
        {"restricted to it", [](FQuarnTemplateInfo&) {}, QuarnRoleCriticalPath, 1, true},
        {"restricted to another", [](FQuarnTemplateInfo&) {}, QuarnRoleCriticalPath, 0, false},
        {"restricted to no template", [](FQuarnTemplateInfo&) {}, QuarnRoleCriticalPath, 7, false},
    };
    // The mask is met by any one shared role, which is why the template kept off the path still
    // joins when branches are asked for as well. Each case builds a fresh context, so counts from
    // earlier cases cannot reach the MaxCount rows.
    for (const FCase& Case : Cases)
    {
        FQuarnTemplateInfo Anchor = MakeTemplate("Anchor", {3, 3, 1}, {Sock(2, 1, 0, D::PosX, "Gate")});
        Anchor.Weight = 0;
        FQuarnTemplateInfo B = MakeTemplate("B", {2, 2, 1}, {Sock(0, 0, 0, D::NegX, "Gate")});
        Case.Edit(B);
        FTemplateContext C({Anchor, B}, TemplateSettings(1, 1, 2));
        ASSERT_EQ(C->PlaceTemplate(0, 0, {0, 0, 0}), 0);
        EXPECT_EQ(C->TryAttachTemplate(0, Case.Mask, Case.Only) >= 0, Case.bJoins) << Case.Label;
    }
}

TEST(TryAttachTemplate, BaseFloorComesFromTheJoiningSocketsLevel)
{
    // The anchor's door is on level 1; the tower's socket on its level 1, so the tower
    // stands on floor 0 and reaches floor 1.
    FQuarnTemplateInfo Anchor = MakeTemplate("Anchor", {2, 2, 1}, {Sock(1, 0, 0, D::PosX)});
    Anchor.Weight = 0;
    FQuarnTemplateInfo Tower = MakeTemplate("Tower", {2, 2, 2}, {Sock(0, 1, 1, D::NegX)});
    FTemplateContext C({Anchor, Tower}, TemplateSettings(1, 1, 2));
    // The anchor is a single-level room placed on floor 1, so its door level is 1 although the
    // socket is on level 0.
    ASSERT_EQ(C->PlaceTemplate(0, 0, {0, 0, 1}), 0);
    ASSERT_EQ(C->TryAttachTemplate(0, QuarnRoleCriticalPath), 1);
    // The anchor's door (1, 0) opens onto (2, 0). Taking away the tower's socket cell (0, 1) gives
    // the corner (2, -1), and door level 1 minus socket level 1 gives floor 0.
    EXPECT_EQ(C.Placed(1).Origin, FIntVector(2, -1, 0));

    // With MinFloor 1 the base floor 0 is refused, though the door level 1 is allowed.
    FQuarnTemplateInfo High = Tower;
    High.MinFloor = 1;
    FTemplateContext H({Anchor, High}, TemplateSettings(1, 1, 2));
    ASSERT_EQ(H->PlaceTemplate(0, 0, {0, 0, 1}), 0);
    // MinFloor is compared with the floor the room stands on. Testing the door level would let
    // this tower in.
    EXPECT_EQ(H->TryAttachTemplate(0, QuarnRoleCriticalPath), -1);
}

TEST(TryAttachTemplate, DrawsInTheOrderOfTheRules)
{
    FQuarnTemplateInfo Anchor = MakeTemplate("Anchor", {3, 3, 1}, {Sock(2, 1, 0, D::PosX)});
    Anchor.Weight = 0;
    FQuarnTemplateInfo One = MakeTemplate("One", {1, 1, 1}, {Sock(0, 0, 0, D::NegX)});
    FQuarnTemplateInfo Two = MakeTemplate("Two", {1, 2, 1}, {Sock(0, 0, 0, D::NegX), Sock(0, 1, 0, D::NegX)});
    // Without rotation both sockets keep facing NegX, so both fit the anchor and there is
    // something to shuffle.
    Two.bAllowRotation = false;

    // One free socket, one template with one socket: the weighted pick's two draws.
    {
        FTemplateContext C({Anchor, One}, TemplateSettings(1, 1, 1), 5);
        ASSERT_EQ(C->PlaceTemplate(0, 0, {0, 0, 0}), 0);
        // Takes a copy of the stream before the call. Next and Below then replay the expected
        // draws on the copy, and SameStream compares where both ended. One draw more or less would
        // shift all later choices and change the pinned layouts.
        FDrawCounter Expect{C->Random};
        ASSERT_EQ(C->TryAttachTemplate(0, QuarnRoleCriticalPath), 1);
        EXPECT_TRUE(SameStream(C->Random, Expect.Next(2).Random));
    }
    // A template with two matching sockets shuffles them: one more bounded draw.
    {
        FTemplateContext C({Anchor, Two}, TemplateSettings(1, 1, 1), 5);
        ASSERT_EQ(C->PlaceTemplate(0, 0, {0, 0, 0}), 0);
        FDrawCounter Expect{C->Random};
        ASSERT_EQ(C->TryAttachTemplate(0, QuarnRoleCriticalPath), 1);
        EXPECT_TRUE(SameStream(C->Random, Expect.Next(2).Below(2).Random));
    }
    // A covered target costs no draw beyond the shuffle of the free sockets (none here).
    {
        FTemplateContext C({Anchor, One}, TemplateSettings(1, 1, 1), 5);
        ASSERT_EQ(C->PlaceTemplate(0, 0, {0, 0, 0}), 0);
        // Fills (3, 1), the only cell the anchor's door opens onto.
        ASSERT_EQ(C->PlaceTemplate(1, 0, {3, 1, 0}), 1);
        FDrawCounter Expect{C->Random};
        EXPECT_EQ(C->TryAttachTemplate(0, QuarnRoleCriticalPath), -1);
        EXPECT_TRUE(SameStream(C->Random, Expect.Random));
    }
    // Each template that fits nowhere is drawn once and dropped: two picks, then -1.
    {
        FQuarnTemplateInfo Dot = MakeTemplate("Dot", {1, 1, 1}, {});
        // The dot only serves as an obstacle, and weight 0 keeps it out of the picks that are
        // being counted.
        Dot.Weight = 0;
        FQuarnTemplateInfo Bar = MakeTemplate("Bar", {1, 2, 1}, {Sock(0, 0, 0, D::NegX)});
        Bar.bAllowRotation = false;
        // Bar is listed twice so that the pick has a second template to go on to after the first
        // one is dropped.
        FTemplateContext C({Anchor, Dot, Bar, Bar}, TemplateSettings(1, 1, 1), 5);
        ASSERT_EQ(C->PlaceTemplate(0, 0, {0, 0, 0}), 0);
        ASSERT_EQ(C->PlaceTemplate(1, 0, {3, 2, 0}), 1); // a bar at (3, 1) would need (3, 2)
        FDrawCounter Expect{C->Random};
        EXPECT_EQ(C->TryAttachTemplate(0, QuarnRoleCriticalPath), -1);
        // Two picks of two draws each make four. A bar has a single matching socket, so no shuffle
        // adds to that.
        EXPECT_TRUE(SameStream(C->Random, Expect.Next(4).Random));
    }
}

// --- Picking and taking back ---

TEST(PickRoomWithFreeSocket, EntersPathRoomsTwiceAndSkipsTheBoss)
{
    FTemplateContext C({MakeTemplate("Hall", {3, 3, 1}, MidSockets(3, 3))}, TemplateSettings(1, 1, 1), 9);
    for (int32 I = 0; I < 4; ++I)
    {
        // The halls stand ten cells apart, so none touches another and each keeps its four sockets
        // free.
        ASSERT_EQ(C->PlaceTemplate(0, 0, {I * 10, 0, 0}), I);
    }
    FQuarnTemplatePlacement& S = C->TemplatePlacement;
    // The path state is set by hand here. Placement 2 is on the path and is the boss, so its
    // absence from the candidates shows that the boss rule outweighs the path rule.
    S.Path = {0, 2};
    S.OnPath = {1, 0, 1, 0};
    S.BossPlacement = 2;

    // Candidates with the path favoured: 0, 0, 1, 3.
    {
        FQuarnRandom Copy = C->Random;
        const std::vector<int32> Entries{0, 0, 1, 3};
        // The copy predicts the pick: candidates run in placement order, and one bounded draw
        // selects among them. Entering path room 0 twice gives it 2 chances in 4 where it would
        // have 1 in 3.
        const int32 Expected = Entries[Copy.NextBelow(4)];
        EXPECT_EQ(C->PickRoomWithFreeSocket(true), Expected);
        EXPECT_TRUE(SameStream(C->Random, Copy));
    }
    // Not favoured: 0, 1, 3.
    {
        FQuarnRandom Copy = C->Random;
        const std::vector<int32> Entries{0, 1, 3};
        const int32 Expected = Entries[Copy.NextBelow(3)];
        EXPECT_EQ(C->PickRoomWithFreeSocket(false), Expected);
        EXPECT_TRUE(SameStream(C->Random, Copy));
    }
    // A placement without free sockets and a taken-back one are no candidates: only the
    // path room 0 is left, entered twice when favoured (a draw below 2), once otherwise
    // (no draw).
    S.Placements[1].FreeSockets = 0;
    C->TakeBackPlacement(3);
    {
        FQuarnRandom Copy = C->Random;
        EXPECT_EQ(C->PickRoomWithFreeSocket(true), 0);
        Copy.NextBelow(2);
        EXPECT_TRUE(SameStream(C->Random, Copy));
        const FQuarnRandom Before = C->Random;
        EXPECT_EQ(C->PickRoomWithFreeSocket(false), 0);
        EXPECT_TRUE(SameStream(C->Random, Before));
    }
    S.Placements[0].FreeSockets = 0;
    // With no candidate left the answer is -1 and, as with a single one, the stream must not move.
    const FQuarnRandom Before = C->Random;
    EXPECT_EQ(C->PickRoomWithFreeSocket(true), -1);
    EXPECT_TRUE(SameStream(C->Random, Before));
}

TEST(TakeBackPlacement, FreesItsCellsAndTheSocketsJoinedToIt)
{
    FQuarnTemplateInfo Hall = MakeTemplate("Hall", {3, 3, 1}, {Sock(2, 1, 0, D::PosX)});
    FQuarnTemplateInfo Cap = MakeTemplate("Cap", {1, 1, 1}, {Sock(0, 0, 0, D::NegX)});
    // Only Cap may be drawn, so the attach below has one possible outcome: the cap at (3, 1), in
    // front of the hall's door.
    Hall.Weight = 0;
    FTemplateContext C({Hall, Cap}, TemplateSettings(1, 1, 1));
    ASSERT_EQ(C->PlaceTemplate(0, 0, {0, 0, 0}), 0);
    ASSERT_EQ(C->TryAttachTemplate(0, QuarnRoleCriticalPath), 1);
    EXPECT_EQ(C.Placed(0).FreeSockets, 0);

    // Undoes both halves of the join. If the hall kept its link to the dead placement, its socket
    // would stay lost for the rest of the attempt.
    C->TakeBackPlacement(1);
    const FQuarnTemplatePlacement& S = C->TemplatePlacement;
    EXPECT_FALSE(C.Placed(1).bAlive);
    EXPECT_EQ(C.Placed(0).SocketRoom[0], -1);
    EXPECT_EQ(C.Placed(0).SocketLink[0], -1);
    EXPECT_EQ(C.Placed(0).FreeSockets, 1);
    EXPECT_EQ(S.Counts, (std::vector<int32>{1, 0}));
    EXPECT_EQ(S.Living, 1);
    EXPECT_EQ(S.Occupancy.Find(S.Placements, {3, 1, 0}), -1);
    // The dead record stays in the list. SocketRoom, Path and BossPlacement hold indices into it,
    // and erasing an entry would make them point at other rooms.
    EXPECT_EQ(S.Placements.size(), 2u); // indices stay stable

    // The socket attaches again, as a new placement.
    EXPECT_EQ(C->TryAttachTemplate(0, QuarnRoleCriticalPath), 2);
    C->TakeBackPlacement(1); // already taken back: nothing changes
    // The two are the hall and the second cap. A repeated take-back that counted again would leave
    // 1.
    EXPECT_EQ(S.Living, 2);
}

// --- Whole attempts ---

namespace
{
// Runs one placement attempt on construction and keeps the context for inspection. It calls the
// step directly, without the driver, so there are no retries and the failure text and random
// stream can be read as the attempt left them.
struct FAttempt
{
    FAttempt(std::vector<FQuarnTemplateInfo> Templates, const FQuarnSettings& Settings, int32 Seed = 1)
        : C(std::move(Templates), Settings, Seed)
    {
        bOk = C->GenerateFromTemplates();
    }
    FTemplateContext C;
    bool bOk = false;
};

// Two templates whose only door types differ can never join (the start one, a start
// only, never joins itself).
std::vector<FQuarnTemplateInfo> Strangers()
{
    FQuarnTemplateInfo A = MakeTemplate("Left", {3, 3, 1}, MidSockets(3, 3, "Left"));
    FQuarnTemplateInfo B = MakeTemplate("Right", {3, 3, 1}, MidSockets(3, 3, "Right"));
    A.bCanBeStart = true;
    A.bOnCriticalPath = false;
    A.bInBranches = false;
    return {A, B};
}

// Builds the expected failure text of the path growth. The tests compare the whole string, so a
// change of wording in the generator has to be made here too.
FString PathFailure(int32 Grown, int32 Wanted)
{
    return Printf("could only grow the critical path to %d of %d rooms (templates need more free door sockets or "
                  "matching door types)",
                  Grown, Wanted);
}
} // namespace

TEST(GenerateFromTemplates, PathLengthIsTheRoundedShareRaisedToTwo)
{
    struct FCase
    {
        int32 Rooms;
        float Share;
        int32 Path;
    };
    const FCase Cases[] = {
        {5, 0.5f, 3},  // 2.5 rounds up
        {5, 0.1f, 2},  // 0.5 rounds to 1, raised to 2
        {5, 1.0f, 5},
        {5, 0.7f, 4},  // 5 x 0.7f is 3.5 in single precision
        {2, 0.1f, 2},
        {9, 0.25f, 2}, // 2.25
        {9, 0.3f, 3},  // 2.7
    };
    // The path length is read from the failure text: strangers never join, so growth stops at one
    // room and the message names the length that was wanted. Equal minimum and maximum fix the
    // room count the share is taken from.
    for (const FCase& Case : Cases)
    {
        FQuarnSettings S = TemplateSettings(Case.Rooms, Case.Rooms);
        S.CriticalPathShare = Case.Share;
        FAttempt A(Strangers(), S);
        EXPECT_FALSE(A.bOk);
        EXPECT_EQ(A.C->FailureText, PathFailure(1, Case.Path)) << Case.Rooms << " x " << Case.Share;
        EXPECT_TRUE(A.C->Layout.Rooms.empty()); // nothing before the grid touches the layout
        EXPECT_EQ(A.C->Layout.GridSize, FIntPoint(0, 0));
    }
}

TEST(GenerateFromTemplates, ASingleRoomIsStartAndBossAndNeedsNoSocket)
{
    FQuarnTemplateInfo Solo = MakeTemplate("Solo", {4, 3, 2}, {});
    Solo.bAllowRotation = false;
    // A room type that was never set has to come out as Normal, which is checked below.
    Solo.RoomType = FName();
    FAttempt A({Solo}, TemplateSettings(1, 1, 2));
    ASSERT_TRUE(A.bOk) << A.C->FailureText;
    EXPECT_EQ(A.C->Messages, FStrings{"room template Solo has no door sockets and can only be the whole dungeon"});
    const FQuarnLayout& L = A.C->Layout;
    ASSERT_EQ(L.Rooms.size(), 1u);
    EXPECT_EQ(A.C->PresetStartRoom, 0);
    EXPECT_EQ(A.C->PresetBossRoom, 0);
    // The 4 x 3 footprint plus one empty cell on each side.
    EXPECT_EQ(L.GridSize, FIntPoint(6, 5));
    EXPECT_EQ(L.Floors, 2);
    const FQuarnRoom& R = L.Rooms[0];
    EXPECT_EQ(R.Min, FIntPoint(1, 1));
    EXPECT_EQ(R.Max, FIntPoint(5, 4));
    EXPECT_EQ(R.FloorSpan, 2);
    // The footprint of 4 x 3 is listed once, although the room covers it on both floors.
    EXPECT_EQ(R.Cells.size(), 12u);
    EXPECT_EQ(R.RoomType.ToString(), "Normal");
    EXPECT_TRUE(R.SocketConnected.empty());
    for (int32 F = 0; F < 2; ++F)
    {
        // (4, 3) is the last covered cell, since Max (5, 4) is exclusive; (5, 3) already belongs
        // to the empty ring. Both must hold on each level of the room.
        EXPECT_EQ(L.GetRoomAtCell(4, 3, F), 0);
        EXPECT_EQ(L.GetCellType(5, 3, F), EQuarnCellType::Empty);
    }

    // Through the driver: valid, the start room alone on the critical path.
    FQuarnLayout Whole = GenerateWithAttempts(TemplateRequest({Solo}, TemplateSettings(1, 1, 2), 3));
    EXPECT_TRUE(Whole.bSuccess);
    EXPECT_EQ(Whole.StartRoom, 0);
    EXPECT_EQ(Whole.BossRoom, 0);
    // The single room is start and boss at once, and the start role is the one it keeps.
    EXPECT_EQ(Whole.Rooms[0].Role, EQuarnRoomRole::Start);
    EXPECT_EQ(Whole.CriticalPath, std::vector<int32>{0});
}

TEST(GenerateFromTemplates, StartFailsWhenNoTemplateMayStart)
{
    const FString NoStart = "no room template can be the start room (check weights, max counts and floors)";
    struct FCase
    {
        const char* Label;
        void (*Edit)(FQuarnTemplateInfo&);
        int32 Floors;
    };
    // Each row rules the only template out in a different way. The row with MinFloor 1 fails even
    // with three floors, because the start stands on floor 0, and the three-level room fails
    // because only two floors are allowed.
    const FCase Cases[] = {
        {"weight 0", [](FQuarnTemplateInfo& T) { T.Weight = 0; }, 1},
        {"negative weight", [](FQuarnTemplateInfo& T) { T.Weight = -1000; }, 1},
        {"max count 0", [](FQuarnTemplateInfo& T) { T.MaxCount = 0; }, 1},
        {"min floor 1", [](FQuarnTemplateInfo& T) { T.MinFloor = 1; }, 3},
        {"taller than the floors", [](FQuarnTemplateInfo& T) { T.Size.Z = 3; }, 2},
        {"neither path nor branch",
         [](FQuarnTemplateInfo& T) {
             T.bOnCriticalPath = false;
             T.bInBranches = false;
         },
         1},
    };
    for (const FCase& Case : Cases)
    {
        FQuarnTemplateInfo T = MakeTemplate("Hall", {3, 3, 1}, MidSockets(3, 3));
        Case.Edit(T);
        FAttempt A({T}, TemplateSettings(3, 3, Case.Floors));
        EXPECT_FALSE(A.bOk) << Case.Label;
        EXPECT_EQ(A.C->FailureText, NoStart) << Case.Label;
    }

    // Min floor 0, a two-level start on two floors, and a start-only template all start.
    for (const auto Edit : {+[](FQuarnTemplateInfo& T) { T.MinFloor = 0; },
                            +[](FQuarnTemplateInfo& T) { T.Size.Z = 2; },
                            +[](FQuarnTemplateInfo& T) {
                                T.bOnCriticalPath = false;
                                T.bInBranches = false;
                                T.bCanBeStart = true;
                            }})
    {
        // Edit is a function pointer: the unary plus turns each lambda into one, which gives the
        // braced list a single element type.
        FQuarnTemplateInfo T = MakeTemplate("Hall", {3, 3, 1}, MidSockets(3, 3));
        Edit(T);
        FQuarnTemplateInfo Other = MakeTemplate("Other", {3, 3, 1}, MidSockets(3, 3));
        FAttempt A({T, Other}, TemplateSettings(1, 1, 2));
        EXPECT_TRUE(A.bOk) << A.C->FailureText;
    }
}

TEST(GenerateFromTemplates, StartComesFromStartCapableTemplatesWhenThereAreAny)
{
    FQuarnTemplateInfo Closet = MakeTemplate("Closet", {2, 2, 1}, MidSockets(2, 2));
    // With neither role and no start mark the closet can never be chosen, so its presence in the
    // lists must not change the outcome.
    Closet.bOnCriticalPath = false;
    Closet.bInBranches = false;
    FQuarnTemplateInfo Hall = MakeTemplate("Hall", {3, 3, 1}, MidSockets(3, 3));
    FQuarnTemplateInfo Gate = MakeTemplate("Gate", {3, 3, 1}, MidSockets(3, 3));
    FQuarnTemplateInfo DeadGate = Gate;
    Gate.bCanBeStart = true;
    DeadGate.bCanBeStart = true;
    DeadGate.Weight = 0; // start-capable in name only: the others may start

    for (int32 Seed = 0; Seed < 30; ++Seed)
    {
        // Index 1 is the expected start in all three lists: Hall beside a closet, the marked Gate
        // ahead of an ordinary Hall, and Hall again when the only marked template has weight 0.
        // Thirty seeds make a wrong candidate likely to be drawn at least once.
        FAttempt Any({Closet, Hall}, TemplateSettings(1, 1, 1), Seed);
        ASSERT_TRUE(Any.bOk);
        EXPECT_EQ(Any.C->Layout.Rooms[0].TemplateIndex, 1);

        FAttempt Marked({Hall, Gate, Closet}, TemplateSettings(1, 1, 1), Seed);
        ASSERT_TRUE(Marked.bOk);
        EXPECT_EQ(Marked.C->Layout.Rooms[0].TemplateIndex, 1);

        FAttempt Fallback({DeadGate, Hall}, TemplateSettings(1, 1, 1), Seed);
        ASSERT_TRUE(Fallback.bOk);
        EXPECT_EQ(Fallback.C->Layout.Rooms[0].TemplateIndex, 1);
    }
}

TEST(GenerateFromTemplates, StartRotationCostsOneDrawOnlyWhenAllowed)
{
    FQuarnTemplateInfo Fixed = MakeTemplate("Fixed", {3, 2, 1}, {});
    Fixed.bAllowRotation = false;
    FQuarnTemplateInfo Free = Fixed;
    Free.bAllowRotation = true;
    for (int32 Seed = 0; Seed < 8; ++Seed)
    {
        // Target (no draw for 1 to 1), the start's weighted pick (two draws), then the
        // rotation's one output when allowed.
        FAttempt A({Fixed}, TemplateSettings(1, 1, 1), Seed);
        // Rebuilds the attempt's own stream from the seed, so the expected draws can be replayed
        // from its very start.
        FQuarnRandom Expect = MakeSeedStream(Seed, 1);
        Expect.Next();
        Expect.Next();
        EXPECT_TRUE(SameStream(A.C->Random, Expect));
        EXPECT_EQ(A.C->Layout.Rooms.at(0).TemplateRotation, 0);

        FAttempt B({Free}, TemplateSettings(1, 1, 1), Seed);
        // B makes the same two draws as A first, so Expect goes on from where A ended and gives
        // the third output.
        const uint32 Bits = Expect.Next();
        EXPECT_TRUE(SameStream(B.C->Random, Expect));
        // The low two bits give a rotation from 0 to 3; an output ending in binary 10 means a half
        // turn.
        EXPECT_EQ(B.C->Layout.Rooms.at(0).TemplateRotation, static_cast<int32>(Bits & 3));
        EXPECT_EQ(B.C->Layout.Rooms[0].Max - B.C->Layout.Rooms[0].Min, RotatedFootprint({3, 2}, Bits & 3));
    }
}

TEST(GenerateFromTemplates, FailsWithTheRoomsThatFit)
{
    // A start and one dead end: the path of two fits, nothing else does.
    FQuarnTemplateInfo Door = MakeTemplate("Door", {2, 2, 1}, {Sock(1, 0, 0, D::PosX)});
    Door.bAllowRotation = false;
    FQuarnTemplateInfo End = MakeTemplate("End", {2, 2, 1}, {Sock(0, 0, 0, D::NegX)});
    End.bAllowRotation = false;
    Door.bCanBeStart = true;
    FQuarnSettings S = TemplateSettings(6, 6);
    // 6 x 0.1 is 0.6, which rounds to 1 and is raised to 2, so the path is complete and the
    // failure comes from the rooms that should follow it.
    S.CriticalPathShare = 0.1f;
    FAttempt A({Door, End}, S);
    EXPECT_FALSE(A.bOk);
    // The door's only socket is taken by the first End, and an End has no second one. Another Door
    // cannot join because it faces PosX and may not turn.
    EXPECT_EQ(A.C->FailureText, "only 2 of 6 rooms fit (add templates with more door sockets, or allow more floors)");
    EXPECT_TRUE(A.C->Layout.Rooms.empty());
}

TEST(GenerateFromTemplates, ThePathStopsAtOneRoomWithoutAnyMatchingDoor)
{
    FQuarnSettings S = TemplateSettings(12, 12);
    FAttempt A(Strangers(), S, 4);
    EXPECT_FALSE(A.bOk);
    EXPECT_EQ(A.C->FailureText, PathFailure(1, 6));
    EXPECT_EQ(A.C->TemplatePlacement.TakeBacks, 0); // nothing to take back below two path rooms
}

namespace
{
// A start-only hall, a one-socket link for the path, and a boss whose door type
// nothing else has.
std::vector<FQuarnTemplateInfo> BossNobodyReaches(bool bLinkIsDeadEnd)
{
    FQuarnTemplateInfo Hall = MakeTemplate("Hall", {3, 3, 1}, MidSockets(3, 3));
    Hall.bCanBeStart = true;
    FQuarnTemplateInfo Link = MakeTemplate("Link", {3, 3, 1},
                                           bLinkIsDeadEnd ? std::vector<FQuarnDoorSocket>{Sock(0, 1, 0, D::NegX)}
                                                          : MidSockets(3, 3));
    if (bLinkIsDeadEnd)
    {
        // Otherwise a second Hall could continue the path, and the dead end would not be reached
        // every time.
        Hall.bOnCriticalPath = false; // only the link may grow the path
    }
    // Gold sockets match no other template, so the boss attach fails at the end of the path each
    // time it is tried.
    FQuarnTemplateInfo Throne = MakeTemplate("Throne", {3, 3, 1}, MidSockets(3, 3, "Gold"));
    Throne.bCanBeBoss = true;
    return {Hall, Link, Throne};
}
} // namespace

TEST(GenerateFromTemplates, FallsBackToAPathRoomForTheBossAfterThirtyTakeBacks)
{
    FQuarnSettings S = TemplateSettings(3, 3);
    // A share of 1 makes the path three rooms long, so the boss has to be the third and last one.
    S.CriticalPathShare = 1.0f;
    const FString Fallback = "no boss room template fits at the end of the path; a path room was used";

    FAttempt A(BossNobodyReaches(false), S, 2);
    ASSERT_TRUE(A.bOk) << A.C->FailureText;
    EXPECT_EQ(CountOf(A.C->Messages, Fallback), 1);
    const FQuarnTemplatePlacement& P = A.C->TemplatePlacement;
    // Each failed boss attach takes the last path room back and grows another. At the thirtieth
    // the generator settles for an ordinary path room.
    EXPECT_EQ(P.TakeBacks, 30);
    EXPECT_EQ(P.Placements.size(), 33u); // start, 30 taken-back path rooms, 2 more
    // Rooms number the living placements in order; the boss is the last path room.
    ASSERT_EQ(A.C->Layout.Rooms.size(), 3u);
    EXPECT_EQ(A.C->PresetStartRoom, 0);
    EXPECT_EQ(A.C->PresetBossRoom, 2);
    // BossPlacement counts taken-back entries too, while room ids count only the living ones. The
    // template is the value that can be compared across both numberings.
    EXPECT_EQ(A.C->Layout.Rooms[2].TemplateIndex, P.Placements[P.BossPlacement].Template);
    EXPECT_NE(A.C->Layout.Rooms[2].TemplateIndex, 2);

    // When the fallback cannot attach either, it is tried (and noted) at every one of the
    // take-backs from the 30th to the 60th, then the growth stops.
    FAttempt B(BossNobodyReaches(true), S, 2);
    EXPECT_FALSE(B.bOk);
    // From the 30th to the 60th take-back inclusive there are 31 tries, each adding its note; the
    // counter then ends at 61.
    EXPECT_EQ(CountOf(B.C->Messages, Fallback), 31);
    EXPECT_EQ(B.C->TemplatePlacement.TakeBacks, 61);
    EXPECT_EQ(B.C->FailureText, PathFailure(2, 3));
}

TEST(GenerateFromTemplates, ReportsMinimumsThatCannotBeMet)
{
    FQuarnTemplateInfo Hall = MakeTemplate("Hall", {3, 3, 1}, MidSockets(3, 3));
    FQuarnTemplateInfo Shrine = MakeTemplate("Shrine", {2, 2, 1}, MidSockets(2, 2));
    Shrine.MinCount = 3;
    Shrine.bOnCriticalPath = false;
    Shrine.bInBranches = false; // no attach admits it
    FAttempt A({Hall, Shrine}, TemplateSettings(6, 6), 3);
    ASSERT_TRUE(A.bOk) << A.C->FailureText;
    // An unmet minimum is only noted. The attempt still succeeds, with all six rooms made from
    // Hall.
    EXPECT_EQ(A.C->Messages, FStrings{"room template Shrine: placed 0 of its minimum 3"});
    EXPECT_EQ(A.C->Layout.Rooms.size(), 6u);

    // A rare branch template still reaches its minimum: the minimums are placed first.
    Shrine.bInBranches = true;
    // At weight 1 the shrine would seldom come up by chance, so reaching two over twenty seeds
    // depends on the minimums going first.
    Shrine.Weight = 1;
    Shrine.MinCount = 2;
    for (int32 Seed = 0; Seed < 20; ++Seed)
    {
        FAttempt M({Hall, Shrine}, TemplateSettings(8, 8), Seed);
        ASSERT_TRUE(M.bOk) << M.C->FailureText;
        EXPECT_GE(M.C->TemplatePlacement.Counts[1], 2);
        EXPECT_TRUE(M.C->Messages.empty());
    }

    // A minimum is cut short by the room count.
    Shrine.MinCount = 10;
    FAttempt Short({Hall, Shrine}, TemplateSettings(4, 4), 1);
    ASSERT_TRUE(Short.bOk) << Short.C->FailureText;
    ASSERT_EQ(Short.C->Messages.size(), 1u);
    // How many shrines fit depends on the draws, so the expected text takes the real count. Only
    // the limit of four rooms is fixed.
    EXPECT_EQ(Short.C->Messages[0],
              Printf("room template Shrine: placed %d of its minimum 10", Short.C->TemplatePlacement.Counts[1]));
    EXPECT_EQ(Short.C->Layout.Rooms.size(), 4u);
}

TEST(GenerateFromTemplates, ExtraLinksDrawOnlyBetweenTheExtremes)
{
    // A grid of equal halls packs tightly, so sockets face each other often.
    FQuarnTemplateInfo Hall = MakeTemplate("Hall", {3, 3, 1}, MidSockets(3, 3));
    int32 SeedsWithLinks = 0;
    for (int32 Seed = 0; Seed < 20; ++Seed)
    {
        // The three runs share seed and settings apart from LoopChance, so they place the same
        // rooms and differ only once links are considered. The attempt is handed out by pointer,
        // so the context is never moved.
        const auto Run = [&](float Chance) {
            FQuarnSettings S = TemplateSettings(16, 16);
            S.LoopChance = Chance;
            auto A = std::make_unique<FAttempt>(std::vector<FQuarnTemplateInfo>{Hall}, S, Seed);
            EXPECT_TRUE(A->bOk) << A->C->FailureText;
            return A;
        };
        const auto None = Run(0.0f);
        const auto All = Run(1.0f);
        const auto Half = Run(0.5f);
        // No draw at 0 or 1: both streams end where step 9 left them.
        EXPECT_TRUE(SameStream(None->C->Random, All->C->Random));
        // Attaching gives each room after the first exactly one doorway, so 16 rooms have 15.
        // Anything above that is an extra link.
        const std::size_t Tree = None->C->Layout.Rooms.size() - 1;
        EXPECT_EQ(None->C->Layout.Doors.size(), Tree);
        if (All->C->Layout.Doors.size() > Tree)
        {
            ++SeedsWithLinks;
            // A chance between the extremes has to draw for a pair it could link, so its stream
            // moves on. This is tested only when such a pair exists, which the run at full chance
            // has just shown.
            EXPECT_FALSE(SameStream(Half->C->Random, None->C->Random));
        }
        EXPECT_GE(Half->C->Layout.Doors.size(), Tree);
        EXPECT_LE(Half->C->Layout.Doors.size(), All->C->Layout.Doors.size());
    }
    // Guards against a test that passes because no seed offered a pair to link.
    EXPECT_GT(SeedsWithLinks, 5);
}

TEST(GenerateFromTemplates, DoorwaysTakeTheirSocketsDoorType)
{
    FQuarnTemplateInfo Hall = MakeTemplate("Hall", {3, 3, 1}, MidSockets(3, 3, "Iron"));
    FAttempt A({Hall}, TemplateSettings(5, 5));
    ASSERT_TRUE(A.bOk);
    // Without this the loop could pass without looking at a single doorway.
    ASSERT_FALSE(A.C->Layout.Doors.empty());
    for (const FQuarnDoorway& Door : A.C->Layout.Doors)
    {
        EXPECT_EQ(Door.DoorType.ToString(), "Iron");
    }
}

// --- Bad template data, through the whole driver ---

namespace
{
FQuarnLayout Generate(std::vector<FQuarnTemplateInfo> Templates, FQuarnSettings Settings, int32 Seed = 1)
{
    // Three attempts keep failing cases short, and the summary text expected below names this
    // number.
    Settings.MaxAttempts = 3;
    return GenerateWithAttempts(TemplateRequest(std::move(Templates), Settings, Seed));
}

bool HasMessage(const FQuarnLayout& L, const FString& Prefix)
{
    // rfind with start position 0 can match only at the very beginning, which makes it a prefix
    // test that does not search the rest of the text.
    return std::any_of(L.Messages.begin(), L.Messages.end(),
                       [&](const FString& M) { return M.rfind(Prefix, 0) == 0; });
}
} // namespace

TEST(BadTemplates, NoSocketsAnywhereFailsThePath)
{
    const FQuarnLayout L = Generate({MakeTemplate("Solo", {3, 3, 1}, {}), MakeTemplate("Lone", {2, 2, 1}, {})},
                                    TemplateSettings());
    EXPECT_FALSE(L.bSuccess);
    EXPECT_TRUE(L.Rooms.empty());
    EXPECT_EQ(L.Messages.front(), "No layout met the constraints in 3 attempts.");
    // The summary comes first, then the notes of the attempts. The prefix stops before the wanted
    // length, which depends on the room target of that attempt.
    EXPECT_TRUE(HasMessage(L, "attempt 1: could only grow the critical path to 1 of "));
}

TEST(BadTemplates, ZeroAndNegativeSizesCountAsOneCell)
{
    // Width, depth and height are all unusable here. The sockets are those of a 1 x 1 room, the
    // size the generator is expected to fall back to.
    FQuarnTemplateInfo Dot = MakeTemplate("Dot", {0, -3, 0}, MidSockets(1, 1));
    FQuarnSettings S = TemplateSettings(6, 8);
    S.KeyLocks = 0;
    S.TreasureRooms = 0;
    const FQuarnLayout L = Generate({Dot}, S);
    ASSERT_TRUE(L.bSuccess) << L.Messages.front();
    for (const FQuarnRoom& Room : L.Rooms)
    {
        EXPECT_EQ(Room.Max - Room.Min, FIntPoint(1, 1));
        EXPECT_EQ(Room.FloorSpan, 1);
    }
}

TEST(BadTemplates, AFootprintBeyondAFloorsBudgetIsNeverPlaced)
{
    FQuarnTemplateInfo Huge = MakeTemplate("Huge", {100000, 100000, 1}, MidSockets(100000, 100000));
    // INT32_MAX x 2 is 4294967294 and 100000 x 100000 is 10000000000, both beyond int32. In 32
    // bits the area would overflow and might pass the size test.
    FQuarnTemplateInfo Long = MakeTemplate("Long", {INT32_MAX, 2, 1}, {Sock(INT32_MAX - 1, 0, 0, D::PosX)});
    const FQuarnLayout L = Generate({Huge, Long}, TemplateSettings());
    EXPECT_FALSE(L.bSuccess);
    EXPECT_TRUE(HasMessage(L, "attempt 1: no room template can be the start room"));

    // Beside a usable template the oversized ones are noted, in template order, and then left out;
    // they do not fail the attempt.
    FAttempt A({Huge, Long, MakeTemplate("Hall", {3, 3, 1}, MidSockets(3, 3))}, TemplateSettings(4, 4));
    EXPECT_TRUE(A.bOk) << A.C->FailureText;
    EXPECT_EQ(A.C->Messages,
              (FStrings{"room template Huge is too large (100000 x 100000 cells, at most 4194304 a floor) and is never "
                        "placed",
                        "room template Long is too large (2147483647 x 2 cells, at most 4194304 a floor) and is never "
                        "placed"}));
    for (const FQuarnRoom& Room : A.C->Layout.Rooms)
    {
        EXPECT_EQ(Room.TemplateIndex, 2);
    }
}

TEST(BadTemplates, AGridBeyondTheCellBudgetFailsTheAttempt)
{
    // 2048 x 2048 is 4194304 cells, exactly the limit for one footprint, so the template itself is
    // accepted. Two side by side with the empty ring need at least 4098 x 2050, and the grid is
    // refused.
    FQuarnTemplateInfo Big = MakeTemplate("Big", {2048, 2048, 1}, MidSockets(2048, 2048));
    FAttempt A({Big}, TemplateSettings(2, 2));
    EXPECT_FALSE(A.bOk);
    EXPECT_EQ(A.C->FailureText.rfind("grid of ", 0), 0u) << A.C->FailureText;
    EXPECT_NE(A.C->FailureText.find("exceeds the cell budget"), FString::npos);
    EXPECT_TRUE(A.C->Layout.Rooms.empty());
    EXPECT_TRUE(A.C->Layout.CellTypes.empty());
}

TEST(BadTemplates, SocketsTheGeneratorCannotUseAreNeverJoined)
{
    // Outside the footprint, facing in, above its levels, no direction, far away.
    FQuarnTemplateInfo Odd =
        MakeTemplate("Odd", {3, 3, 1},
                     {Sock(5, 1, 0, D::PosX), Sock(1, 1, 0, D::PosX), Sock(2, 1, 1, D::PosX),
                      Sock(2, 1, 0, static_cast<D>(200)), Sock(INT32_MIN, INT32_MAX, INT32_MIN, D::NegX)});
    // A single room needs no doorway, so odd sockets do no harm here. They stay in the room's
    // list, all unjoined, which keeps its indices in step with the template's sockets.
    FAttempt One({Odd}, TemplateSettings(1, 1));
    ASSERT_TRUE(One.bOk);
    EXPECT_EQ(One.C->Layout.Rooms[0].SocketConnected, std::vector<bool>(5, false));

    FAttempt Three({Odd}, TemplateSettings(3, 3));
    EXPECT_FALSE(Three.bOk);
    // Half of three rooms is 1.5, which rounds to a path of 2, and no second room can join.
    EXPECT_EQ(Three.C->FailureText, PathFailure(1, 2));

    // Mixed with a usable socket, only that one joins.
    FQuarnTemplateInfo Mixed = Odd;
    // The usable sockets are added at the end, as 5 and 6, so the first five indices still belong
    // to the unusable ones.
    Mixed.Sockets.push_back(Sock(0, 1, 0, D::NegX));
    Mixed.Sockets.push_back(Sock(2, 1, 0, D::PosX));
    for (int32 Seed = 0; Seed < 10; ++Seed)
    {
        const FQuarnLayout L = Generate({Mixed}, TemplateSettings(4, 6), Seed);
        for (const FQuarnRoom& Room : L.Rooms)
        {
            for (std::size_t K = 0; K < 5; ++K)
            {
                EXPECT_FALSE(Room.SocketConnected[K]);
            }
        }
        std::vector<FString> Errors;
        // Success is not required for these seeds. What counts is that an odd socket is never
        // joined and that a layout reported as good also validates.
        if (L.bSuccess)
        {
            EXPECT_TRUE(L.Validate(Errors));
        }
    }
}

TEST(BadTemplates, WeightsOfZeroOrLessGiveNoStart)
{
    FQuarnTemplateInfo A = MakeTemplate("A", {3, 3, 1}, MidSockets(3, 3));
    FQuarnTemplateInfo B = A;
    A.Weight = 0;
    // The lowest int32 is the hard case: negating it or adding another negative weight to it would
    // overflow.
    B.Weight = INT32_MIN;
    const FQuarnLayout L = Generate({A, B}, TemplateSettings());
    EXPECT_FALSE(L.bSuccess);
    // Message 0 is the summary, so the first attempt's reason is at 1. With at() a missing entry
    // throws, where plain indexing would be undefined.
    EXPECT_EQ(L.Messages.at(1),
              "attempt 1: no room template can be the start room (check weights, max counts and floors)");
}

TEST(BadTemplates, ExtremeSettingsStayBounded)
{
    // Unsanitised settings on the step itself: floors 0, absurd room counts.
    FQuarnTemplateInfo Hall = MakeTemplate("Hall", {3, 3, 1}, MidSockets(3, 3));
    FQuarnSettings S = TemplateSettings(-5, -1, 0);
    // The step runs directly on these values, so it has to cope with a negative room range and
    // zero floors by itself. Only the failure is expected, not a certain text.
    FAttempt NoFloors({Hall}, S);
    EXPECT_FALSE(NoFloors.bOk);

    // Sanitised by the driver: 4000 rooms of a template with two sockets (a long chain).
    FQuarnTemplateInfo Pipe = MakeTemplate("Pipe", {1, 1, 1}, {Sock(0, 0, 0, D::PosX), Sock(0, 0, 0, D::NegX)});
    FQuarnSettings Many = TemplateSettings(100000, 100000, 40);
    Many.MaxAttempts = 1;
    Many.KeyLocks = 16;
    const FQuarnLayout L = GenerateWithAttempts(TemplateRequest({Pipe}, Many, 1));
    // Neither success nor failure is demanded. The run has to come to an end and leave at least
    // one message.
    EXPECT_FALSE(L.Messages.empty());
}
