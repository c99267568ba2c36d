/*
 * Feeds out-of-range, crossed and non-finite settings to SanitizeSettings and checks the repaired
 * copy it returns. Most tests start from default settings, change a few fields and compare the
 * result with fixed values. Plain clamping is silent, while a crossed minimum and maximum adds a
 * text to the caller's optional warning list. Clamping comes before the crossing check, and the
 * warnings keep a fixed order: rooms per floor, room size, template rooms, then the room rules in
 * list order.
 */
#include "Layout/QuarnSanitize.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

namespace
{
using FStrings = std::vector<FString>;

constexpr float Inf = std::numeric_limits<float>::infinity();
const float NaN = std::nanf("");

// Crossed pairs are repaired in two ways. The two count pairs trade places, so 12 and 8 become 8
// and 12; a room size keeps its minimum and lifts the maximum, axis by axis. The texts are
// compared whole, so any change of wording has to be made here too.
const FString RoomsSwapped = "Max Rooms Per Floor was below Min Rooms Per Floor; swapped";
const FString SizeRaised = "Max Room Size was below Min Room Size; raised to match";
const FString TemplatesSwapped = "Max Template Rooms was below Min Template Rooms; swapped";

// Sets the four fields that the repairs deal with and leaves the rest at their defaults. A
// negative MaxCount stands for no limit.
FQuarnRoomRule MakeRule(const char* Type, int32 MinCount, int32 MaxCount, float Weight = 1.0f)
{
    FQuarnRoomRule R;
    R.RoomType = FName(Type);
    R.MinCount = MinCount;
    R.MaxCount = MaxCount;
    R.Weight = Weight;
    return R;
}

// Equal with the same sign; a NaN result is never the same as anything.
bool Same(float A, float B)
{
    // The comparison alone would accept -0.0 for 0.0, so the sign bit is checked as well.
    return A == B && std::signbit(A) == std::signbit(B);
}
} // namespace

TEST(Sanitize, DefaultsPassUnchangedAndSilently)
{
    // Default settings have to lie inside every range, or an untouched configuration would be
    // changed on its way in.
    const FQuarnSettings In;
    FStrings Warnings;
    const FQuarnSettings Out = SanitizeSettings(In, &Warnings);
    EXPECT_TRUE(Warnings.empty());
    EXPECT_EQ(Out.Floors, 1);
    EXPECT_EQ(Out.MinRoomsPerFloor, 8);
    EXPECT_EQ(Out.MaxRoomsPerFloor, 12);
    EXPECT_EQ(Out.MaxRoomSize, FIntPoint(6, 6));
    // Zero is a valid area size and must not be lifted to 1 like the room sizes.
    EXPECT_EQ(Out.AreaSize, FIntPoint(0, 0));
    // Exact float comparison is right here, because a value inside its range has to come back bit
    // for bit.
    EXPECT_EQ(Out.LoopChance, 0.15f);
    EXPECT_EQ(Out.TunnelWidening, 0.3f);
    EXPECT_EQ(Out.CriticalPathShare, 0.5f);
    EXPECT_EQ(Out.NormalRoomWeight, 2.0f);
    EXPECT_EQ(Out.MaxAttempts, 12);
}

TEST(Sanitize, FieldTable)
{
    using FEdit = std::function<void(FQuarnSettings&)>;
    using FCheck = std::function<bool(const FQuarnSettings&)>;
    // Edit changes a fresh default object and Check looks at the fields the row is about. An empty
    // Warnings list is a claim too: that repair must stay silent.
    struct FCase
    {
        const char* Name;
        FEdit Edit;
        FCheck Check;
        FStrings Warnings;
    };
    const FCase Cases[] = {
        {"floors below", [](FQuarnSettings& S) { S.Floors = 0; }, [](const FQuarnSettings& S) { return S.Floors == 1; }, {}},
        {"floors above", [](FQuarnSettings& S) { S.Floors = INT32_MAX; },
         [](const FQuarnSettings& S) { return S.Floors == 16; }, {}},

        {"rooms per floor 0 and 0",
         [](FQuarnSettings& S) { S.MinRoomsPerFloor = S.MaxRoomsPerFloor = 0; },
         [](const FQuarnSettings& S) { return S.MinRoomsPerFloor == 1 && S.MaxRoomsPerFloor == 1; }, {}},
        {"rooms per floor 12 and 8",
         [](FQuarnSettings& S) {
             S.MinRoomsPerFloor = 12;
             S.MaxRoomsPerFloor = 8;
         },
         [](const FQuarnSettings& S) { return S.MinRoomsPerFloor == 8 && S.MaxRoomsPerFloor == 12; }, {RoomsSwapped}},
        {"rooms per floor clamped before the swap",
         [](FQuarnSettings& S) {
             // 5000 is first cut to 4000; that is still above 3000, so the pair is swapped to 3000
             // and 4000 and the swap is reported.
             S.MinRoomsPerFloor = 5000;
             S.MaxRoomsPerFloor = 3000;
         },
         [](const FQuarnSettings& S) { return S.MinRoomsPerFloor == 3000 && S.MaxRoomsPerFloor == 4000; },
         {RoomsSwapped}},
        {"rooms per floor crossed only before clamping",
         [](FQuarnSettings& S) {
             // Both values are cut to 4000 and end up equal, so nothing is swapped or reported.
             // Comparing before clamping would give a warning here.
             S.MinRoomsPerFloor = 9000;
             S.MaxRoomsPerFloor = 5000;
         },
         [](const FQuarnSettings& S) { return S.MinRoomsPerFloor == 4000 && S.MaxRoomsPerFloor == 4000; }, {}},

        {"room size crossed on one axis",
         [](FQuarnSettings& S) {
             // X is crossed (5 over 3), so the maximum becomes 5; Y (2 and 9) is in order and
             // stays. Swapping whole points would spoil the good axis.
             S.MinRoomSize = {5, 2};
             S.MaxRoomSize = {3, 9};
         },
         [](const FQuarnSettings& S) { return S.MinRoomSize == FIntPoint(5, 2) && S.MaxRoomSize == FIntPoint(5, 9); },
         {SizeRaised}},
        {"room size crossed on both axes warns once",
         [](FQuarnSettings& S) {
             // Both axes are raised, to 8 and 8, but the warning belongs to the pair of sizes and
             // appears once.
             S.MinRoomSize = {8, 8};
             S.MaxRoomSize = {2, 3};
         },
         [](const FQuarnSettings& S) { return S.MaxRoomSize == FIntPoint(8, 8); }, {SizeRaised}},
        {"room size clamped silently",
         [](FQuarnSettings& S) {
             // Each axis is held between 1 and 64, so the minimum becomes (1, 1) and the maximum
             // (64, 64). Nothing is crossed after that.
             S.MinRoomSize = {0, -3};
             S.MaxRoomSize = {100, INT32_MAX};
         },
         [](const FQuarnSettings& S) { return S.MinRoomSize == FIntPoint(1, 1) && S.MaxRoomSize == FIntPoint(64, 64); },
         {}},

        {"area size", [](FQuarnSettings& S) { S.AreaSize = {-5, 5000}; },
         [](const FQuarnSettings& S) { return S.AreaSize == FIntPoint(0, 4096); }, {}},
        {"spacing, stairs and branches below",
         [](FQuarnSettings& S) { S.RoomSpacing = S.StairsPerFloor = S.MaxBranchLength = INT32_MIN; },
         [](const FQuarnSettings& S) { return S.RoomSpacing == 1 && S.StairsPerFloor == 1 && S.MaxBranchLength == 1; },
         {}},
        {"spacing, stairs and branches above",
         [](FQuarnSettings& S) { S.RoomSpacing = S.StairsPerFloor = S.MaxBranchLength = 1000; },
         [](const FQuarnSettings& S) { return S.RoomSpacing == 8 && S.StairsPerFloor == 4 && S.MaxBranchLength == 50; },
         {}},
        {"locks, treasure and attempts below",
         [](FQuarnSettings& S) { S.KeyLocks = S.TreasureRooms = S.MaxAttempts = -1; },
         [](const FQuarnSettings& S) { return S.KeyLocks == 0 && S.TreasureRooms == 0 && S.MaxAttempts == 1; }, {}},
        {"locks, treasure and attempts above",
         [](FQuarnSettings& S) { S.KeyLocks = S.TreasureRooms = S.MaxAttempts = 1000; },
         [](const FQuarnSettings& S) { return S.KeyLocks == 16 && S.TreasureRooms == 100 && S.MaxAttempts == 100; },
         {}},
        {"boss cells and path rooms raised, never capped",
         [](FQuarnSettings& S) {
             // These two fields have a lower bound of 1 and no upper one: -5 becomes 1 and
             // INT32_MAX comes back as it is. Code that uses them must cope with very large
             // values.
             S.MinBossRoomCells = -5;
             S.MinCriticalPathRooms = INT32_MAX;
         },
         [](const FQuarnSettings& S) { return S.MinBossRoomCells == 1 && S.MinCriticalPathRooms == INT32_MAX; }, {}},
        {"path rooms raised", [](FQuarnSettings& S) { S.MinCriticalPathRooms = 0; },
         [](const FQuarnSettings& S) { return S.MinCriticalPathRooms == 1; }, {}},

        {"template rooms crossed",
         [](FQuarnSettings& S) {
             // Both values are within range, so they are only swapped, to 10 and 20.
             S.MinTemplateRooms = 20;
             S.MaxTemplateRooms = 10;
         },
         [](const FQuarnSettings& S) { return S.MinTemplateRooms == 10 && S.MaxTemplateRooms == 20; },
         {TemplatesSwapped}},
        {"template rooms clamped",
         [](FQuarnSettings& S) {
             // The range is 1 to 4000 on both ends; 0 and 5000 land on the bounds without a
             // warning.
             S.MinTemplateRooms = 0;
             S.MaxTemplateRooms = 5000;
         },
         [](const FQuarnSettings& S) { return S.MinTemplateRooms == 1 && S.MaxTemplateRooms == 4000; }, {}},

        {"mode, style and room set pass through",
         [](FQuarnSettings& S) {
             // The mode gets no range check, so whatever number it holds must come back unchanged.
             S.Mode = static_cast<EQuarnMode>(7);
             S.Style = EQuarnLayoutStyle::Caves;
             // This address belongs to no object. It can be copied and compared, but a
             // SanitizeSettings that looked inside the room set would break this row.
             S.RoomSet = reinterpret_cast<UQuarnRoomSet*>(0x1000);
         },
         [](const FQuarnSettings& S) {
             return static_cast<int>(S.Mode) == 7 && S.Style == EQuarnLayoutStyle::Caves &&
                    S.RoomSet == reinterpret_cast<UQuarnRoomSet*>(0x1000);
         },
         {}},
    };
    for (const FCase& Case : Cases)
    {
        // A new object for each row, so that one row's edit cannot leak into the next.
        FQuarnSettings In;
        Case.Edit(In);
        const FQuarnSettings Before = In;
        FStrings Warnings;
        const FQuarnSettings Out = SanitizeSettings(In, &Warnings);
        EXPECT_TRUE(Case.Check(Out)) << Case.Name;
        // The list starts empty, so this compares the full set of warnings and their order.
        EXPECT_EQ(Warnings, Case.Warnings) << Case.Name;
        EXPECT_EQ(In.MinRoomsPerFloor, Before.MinRoomsPerFloor) << Case.Name; // the caller's copy stays
        EXPECT_EQ(In.MaxRoomSize, Before.MaxRoomSize) << Case.Name;
        // Without a list the repairs are the same.
        EXPECT_TRUE(Case.Check(SanitizeSettings(In))) << Case.Name;
    }
}

TEST(Sanitize, FractionsAndWeights)
{
    struct FCase
    {
        float In;
        float Chance;  // LoopChance, TunnelWidening
        float Share;   // CriticalPathShare
        float Weight;  // NormalRoomWeight and a rule's Weight
    };
    // One input goes through three rules: 0 to 1 for the chances, 0.1 to 1 for the path share, and
    // 0 upwards for weights. So 1.5 gives 1, 1 and 1.5, and -0.5 gives 0, 0.1 and 0. NaN has to
    // end at the lower bound of each rule. Every ordered comparison with NaN is false, so a plain
    // "below the minimum, above the maximum" test would let it through.
    const FCase Cases[] = {
        {0.25f, 0.25f, 0.25f, 0.25f},
        {-0.5f, 0.0f, 0.1f, 0.0f},
        {1.5f, 1.0f, 1.0f, 1.5f},
        {0.0f, 0.0f, 0.1f, 0.0f},
        {0.05f, 0.05f, 0.1f, 0.05f},
        {0.1f, 0.1f, 0.1f, 0.1f},
        {NaN, 0.0f, 0.1f, 0.0f},
        {-NaN, 0.0f, 0.1f, 0.0f},
        {Inf, 1.0f, 1.0f, Inf}, // no upper bound on weights: +inf stays
        {-Inf, 0.0f, 0.1f, 0.0f},
        {1e30f, 1.0f, 1.0f, 1e30f},
    };
    for (const FCase& Case : Cases)
    {
        FQuarnSettings In;
        In.LoopChance = In.TunnelWidening = In.CriticalPathShare = In.NormalRoomWeight = Case.In;
        // The counts 0 and -1 need no repair, which leaves the weight as the one field of this
        // rule under test.
        In.RoomRules = {MakeRule("Hall", 0, -1, Case.In)};
        const FQuarnSettings Out = SanitizeSettings(In);
        // The results are checked with Same, so a zero that carries a minus sign fails.
        EXPECT_TRUE(Same(Out.LoopChance, Case.Chance)) << Case.In << " -> " << Out.LoopChance;
        EXPECT_TRUE(Same(Out.TunnelWidening, Case.Chance)) << Case.In << " -> " << Out.TunnelWidening;
        EXPECT_TRUE(Same(Out.CriticalPathShare, Case.Share)) << Case.In << " -> " << Out.CriticalPathShare;
        EXPECT_TRUE(Same(Out.NormalRoomWeight, Case.Weight)) << Case.In << " -> " << Out.NormalRoomWeight;
        EXPECT_TRUE(Same(Out.RoomRules[0].Weight, Case.Weight)) << Case.In << " -> " << Out.RoomRules[0].Weight;
    }
}

TEST(Sanitize, RoomRules)
{
    FQuarnSettings In;
    // Holds odd values in the rule fields that have no range, such as a minimum floor of 99 with a
    // maximum of -7. They must all survive, so later code has to deal with such rules itself.
    FQuarnRoomRule Untouched = MakeRule("Shrine", 0, -1);
    Untouched.MaxPerFloor = -5;
    Untouched.MinFloor = 99;
    Untouched.MaxFloor = -7;
    Untouched.MinCells = -3;
    Untouched.MaxCells = INT32_MAX;
    Untouched.bAllowOnCriticalPath = false;
    Untouched.bOnlyDeadEnds = true;
    In.RoomRules = {
        MakeRule("Crypt", 3, 1),       // raised, warned
        MakeRule("Hall", 3, -1),       // no limit: untouched
        MakeRule("Cell", -2, 0),       // minimum raised to 0 first: no crossing
        MakeRule("Vault", -2, -3),     // no limit
        MakeRule("", 1, 0),            // an empty type reads as an empty text
        Untouched,
    };
    FStrings Warnings;
    const FQuarnSettings Out = SanitizeSettings(In, &Warnings);
    // No rule is dropped or merged, not even the one with an empty type, so the indices below
    // match the input order.
    ASSERT_EQ(Out.RoomRules.size(), 6u);
    EXPECT_EQ(Out.RoomRules[0].MaxCount, 3);
    EXPECT_EQ(Out.RoomRules[1].MaxCount, -1);
    EXPECT_EQ(Out.RoomRules[2].MinCount, 0);
    // A maximum of 0 is a real limit, not a missing one. It stays 0 because the minimum of -2 was
    // lifted to 0 before the two were compared.
    EXPECT_EQ(Out.RoomRules[2].MaxCount, 0);
    EXPECT_EQ(Out.RoomRules[3].MinCount, 0);
    // A negative maximum keeps its own value and is not turned into -1, so code that asks for "no
    // limit" should test for below zero.
    EXPECT_EQ(Out.RoomRules[3].MaxCount, -3);
    EXPECT_EQ(Out.RoomRules[4].MaxCount, 1);
    const FQuarnRoomRule& U = Out.RoomRules[5];
    EXPECT_EQ(U.RoomType.ToString(), "Shrine");
    EXPECT_EQ(U.MaxPerFloor, -5);
    EXPECT_EQ(U.MinFloor, 99);
    EXPECT_EQ(U.MaxFloor, -7);
    EXPECT_EQ(U.MinCells, -3);
    EXPECT_EQ(U.MaxCells, INT32_MAX);
    EXPECT_FALSE(U.bAllowOnCriticalPath);
    EXPECT_TRUE(U.bOnlyDeadEnds);
    // Two of the six rules are reported. The second text has nothing between "type " and the
    // colon, since the rule's type is empty.
    EXPECT_EQ(Warnings, (FStrings{"room type Crypt: Max Count below Min Count; raised",
                                  "room type : Max Count below Min Count; raised"}));
}

TEST(Sanitize, WarningsComeInStepOrder)
{
    FQuarnSettings In;
    // Set in reverse order of the steps.
    In.RoomRules = {MakeRule("B", 2, 0), MakeRule("A", 0, -1), MakeRule("C", 5, 4)};
    In.MinTemplateRooms = 9;
    In.MaxTemplateRooms = 2;
    // Only the Y axis is crossed here, 4 over 1, and one axis is enough for the warning.
    In.MinRoomSize = {4, 4};
    In.MaxRoomSize = {4, 1};
    In.MinRoomsPerFloor = 3;
    In.MaxRoomsPerFloor = 2;
    // The text already in the list must stay in front, so one list can gather warnings from
    // several steps.
    FStrings Warnings{"kept"};
    SanitizeSettings(In, &Warnings);
    EXPECT_EQ(Warnings, (FStrings{"kept", RoomsSwapped, SizeRaised, TemplatesSwapped,
                                  "room type B: Max Count below Min Count; raised",
                                  "room type C: Max Count below Min Count; raised"}));
}
