// The keys mode on a headless world with the example character, frame by frame at
// 64 frames a second (frame times add up exactly, so every wait ends on a known
// frame).
//
// Golden distances: the movement accelerates by 2048 cm/s^2, 32 cm/s a frame, up to
// the walk speed of 420, so after k frames the speed is min(420, 32 k) and a key held
// for n frames moves the pawn sum(min(420, 32 k)) / 64. A key step presses in the
// frame it starts and measures 45 frames later (44.8 frames is 0.7 s): 45 frames of
// walking, 255.5 cm. The stick walks 32 frames before its measure (33 frames pass
// 0.5 s): 170.2 cm; S in the overview 29 frames (29 pass 0.45 s): 150.5 cm. The mouse
// step sends 40 units a frame, 7 degrees through the mouse's 0.07 and the controller's
// 2.5, and measures after 19 of them: 133 degrees.

#include "HarnessPlayFixture.h"

#include "Core/Format.h"
#include "Example/QuarnExampleCharacter.h"

#include <gmock/gmock.h>

#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace
{
using ::testing::ElementsAreArray;

constexpr float Dt = 1.0f / 64.0f;

class QuarnShotKeys : public FHarnessPlayTest
{
protected:
    // The keys mode on a floor, with Blocks added, until it finishes (frame cap).
    void RunKeys(const std::vector<std::pair<FVector, FVector>>& Blocks = {}, bool bDungeon = true,
                 UClass* PawnClass = AQuarnExampleCharacter::StaticClass(), float FrameTime = Dt)
    {
        Result = ResultPath();
        Harness = CreateGame("Game -QuarnKeys -QuarnResult=" + Result);
        ASSERT_NE(Harness, nullptr);
        AddFloor();
        for (const auto& [Min, Max] : Blocks)
        {
            AddBlock(Min, Max);
        }
        if (bDungeon)
        {
            ASSERT_NE(AddBuiltDungeon(), nullptr);
        }
        BeginPlay(PawnClass);
        const bool bDone = PumpUntil([this] { return ReadFile(Result).find("QUARN_HARNESS") != FString::npos; },
                                     12000, FrameTime);
        ASSERT_TRUE(bDone);
        Lines = ReadCheckLines(ReadFile(Result));
    }

    // The numbers after "key=" in a detail, in order.
    static float Number(const std::string& Detail, const std::string& Key)
    {
        const std::size_t At = Detail.find(Key + "=");
        return At == std::string::npos ? -99999.0f : std::stof(Detail.substr(At + Key.size() + 1));
    }

    FString Result;
    UQuarnShotSubsystem* Harness = nullptr;
    std::vector<FCheckLine> Lines;
};

const std::vector<std::string> AllChecks = {
    "key_W_moves_pawn",     "key_S_moves_pawn",         "key_A_moves_pawn",      "key_D_moves_pawn",
    "key_Up_moves_pawn",    "key_Down_moves_pawn",      "key_Left_moves_pawn",   "key_Right_moves_pawn",
    "key_release_stops_pawn", "key_shift_runs",         "key_space_jumps",       "mouse_turns_view",
    "gamepad_stick_moves_pawn", "key_moves_in_overview",
};

TEST_F(QuarnShotKeys, OpenFloorPassesEveryCheckInOrder)
{
    RunKeys();
    ASSERT_THAT(CheckNames(Lines), ElementsAreArray(AllChecks));
    for (const FCheckLine& Line : Lines)
    {
        SCOPED_TRACE(Line.Name + " " + Line.Detail);
        EXPECT_EQ(Line.Verdict, "PASS");
    }
    for (int32 I = 0; I < 8; ++I)
    {
        SCOPED_TRACE(Lines[I].Name);
        EXPECT_NEAR(Number(Lines[I].Detail, "along"), 255.5f, 1.0f);
        EXPECT_EQ(Number(Lines[I].Detail, "across"), 0.0f);
    }
    EXPECT_EQ(Lines[8].Detail, "speed=0");
    EXPECT_EQ(Lines[9].Detail, "speed=760");
    // A jump of 520 cm/s against gravity of 980 cm/s^2 peaks 520^2 / 1960 = 138 up.
    EXPECT_EQ(Lines[10].Detail, "height=138");
    EXPECT_EQ(Lines[11].Detail, "yaw 0.0 to 133.0");
    EXPECT_NEAR(Number(Lines[12].Detail, "moved"), 170.2f, 1.0f);
    EXPECT_EQ(Lines[13].Detail.rfind("overview=1 moved=", 0), 0u) << Lines[13].Detail;
    EXPECT_NEAR(Number(Lines[13].Detail, "moved"), 150.5f, 1.0f);

    const FString Text = ReadFile(Result);
    const std::string Summary = "QUARN_HARNESS done passed=14 failed=0\r\n";
    EXPECT_TRUE(Text.size() > Summary.size() && Text.compare(Text.size() - Summary.size(), Summary.size(), Summary) == 0)
        << Text;
    // Every key the mode pressed is up again and the overview is off.
    EXPECT_TRUE(Harness->HeldKeyCounts.empty());
    const AQuarnExampleCharacter* Example = Cast<AQuarnExampleCharacter>(Pawn);
    ASSERT_NE(Example, nullptr);
    EXPECT_FALSE(Example->bOverview);
}

TEST_F(QuarnShotKeys, PawnFacingAWallTurnsUntilTheKeysHaveRoom)
{
    // A long wall 100 beyond the capsule's surface ahead (+X): W at yaw 0 and at 45
    // would walk into it, so the view turns to 90 first and W walks along +Y.
    RunKeys({{FVector(138, -3000, 0), FVector(170, 3000, 400)}});
    ASSERT_THAT(CheckNames(Lines), ElementsAreArray(AllChecks));
    for (const FCheckLine& Line : Lines)
    {
        SCOPED_TRACE(Line.Name + " " + Line.Detail);
        EXPECT_EQ(Line.Verdict, "PASS");
    }
    for (int32 I = 0; I < 8; ++I)
    {
        SCOPED_TRACE(Lines[I].Name);
        // Measured against the direction actually pressed, after the turn.
        EXPECT_NEAR(Number(Lines[I].Detail, "along"), 255.5f, 1.0f);
        EXPECT_EQ(Number(Lines[I].Detail, "across"), 0.0f);
    }
    // The view no longer faces +X when the mouse step begins.
    EXPECT_NE(Lines[11].Detail.rfind("yaw 0.0 ", 0), 0u) << Lines[11].Detail;
}

TEST_F(QuarnShotKeys, APlainCharacterRunsTheScriptAndFailsWhatItCannotDo)
{
    // No bindings at all: nothing moves, jumps or turns; only letting go "stops" it.
    RunKeys({}, true, ACharacter::StaticClass());
    ASSERT_THAT(CheckNames(Lines), ElementsAreArray(AllChecks));
    for (const FCheckLine& Line : Lines)
    {
        SCOPED_TRACE(Line.Name + " " + Line.Detail);
        EXPECT_EQ(Line.Verdict, Line.Name == "key_release_stops_pawn" ? "PASS" : "FAIL");
    }
    EXPECT_EQ(Lines[13].Detail, "overview=0 moved=0");
}

TEST_F(QuarnShotKeys, WithoutADungeonTheModeTimesOutAtStepZero)
{
    RunKeys({}, false, AQuarnExampleCharacter::StaticClass(), 1.0f);
    EXPECT_EQ(ReadFile(Result), "QUARN_CHECK FAIL keys_timeout step 0\r\nQUARN_HARNESS done passed=0 failed=1\r\n");
}
} // namespace
