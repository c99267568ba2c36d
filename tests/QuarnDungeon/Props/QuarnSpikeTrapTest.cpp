// Spike traps: the phase from the rounded position, the cycle at pinned times, traps at
// one spot striking together, the throw of characters on the plate, and what a client's
// copy does. Phases are pinned from an independent model of the hash.

#include "AmbientPropFixture.h"

#include "Props/QuarnSpikeTrap.h"

#include <cmath>
#include <limits>

namespace
{
constexpr float Tolerance = 1e-3f;

// A trap whose phase is 0: its cycle time is the world's clock.
const FVector PhaseZeroSpot(436.0f, 0.0f, 0.0f);

struct FPhaseCase
{
    FVector Location;
    float Period;
    float Expected; // (folded hash of the rounded integers mod 1000) / 1000 x Period
};

class QuarnSpikeTrapTest : public AmbientPropTest
{
protected:
    float SpikesZ(const AQuarnSpikeTrap* Trap) const { return Trap->Spikes->GetRelativeLocation().Z; }
};

TEST_F(QuarnSpikeTrapTest, PhaseComesFromThePositionRoundedHalvesUp)
{
    const FPhaseCase Cases[] = {
        {{100.5f, -0.5f, 0.0f}, 3.0f, 2.028f},     // hashes (101, 0, 0): 676
        {{101.0f, 0.0f, 0.0f}, 3.0f, 2.028f},
        {{100.5f, -0.5f, 0.0f}, 10.0f, 6.76f},
        {{10.2f, 5.0f, 0.0f}, 3.0f, 0.792f},       // both (10, 5, 0): 264
        {{9.6f, 5.0f, 0.0f}, 3.0f, 0.792f},
        {{436.0f, 0.0f, 0.0f}, 3.0f, 0.0f},        // 0
        {{0.0f, 0.0f, 0.0f}, 3.0f, 1.092f},        // 364
        {{-1234.4f, 567.5f, -80.0f}, 3.0f, 1.698f}, // (-1234, 568, -80): 566
    };
    for (const FPhaseCase& Case : Cases)
    {
        EXPECT_NEAR(AQuarnSpikeTrap::ComputePhaseOffset(Case.Location, Case.Period), Case.Expected, 1e-5f)
            << Case.Location.ToString() << " period " << Case.Period;
    }
    // Begin play takes it from where the trap stands, with its own period.
    AQuarnSpikeTrap* Trap = Spawn<AQuarnSpikeTrap>({100.5f, -0.5f, 0.0f}, [](AQuarnSpikeTrap& T) { T.Period = 10.0f; });
    EXPECT_NEAR(Trap->PhaseOffset, 6.76f, 1e-5f);
    // A position beyond the integers saturates instead of wrapping or failing.
    const float Far = AQuarnSpikeTrap::ComputePhaseOffset({std::numeric_limits<float>::infinity(), 1e12f, 0.0f}, 3.0f);
    EXPECT_GE(Far, 0.0f);
    EXPECT_LT(Far, 3.0f);
}

TEST_F(QuarnSpikeTrapTest, ExtensionRisesFastHoldsAndRetracts)
{
    const struct
    {
        float T;
        float Expected;
    } Cases[] = {
        {0.0f, 0.0f}, {0.04f, 0.5f}, {0.08f, 1.0f}, {0.5f, 1.0f}, {0.89f, 1.0f},
        {0.9f, 1.0f},  // retracting starts
        {1.15f, 0.5f}, {1.4f, 0.0f}, // fully in 0.5 s after the strike phase
        {2.5f, 0.0f},  {-1.0f, 0.0f},
        {std::numeric_limits<float>::quiet_NaN(), 0.0f},
    };
    for (const auto& Case : Cases)
    {
        EXPECT_NEAR(AQuarnSpikeTrap::SpikeExtension(Case.T, 0.9f), Case.Expected, 1e-5f) << "t = " << Case.T;
    }
}

TEST_F(QuarnSpikeTrapTest, SpikesFollowTheCycleAtPinnedTimes)
{
    AQuarnSpikeTrap* Zero = Spawn<AQuarnSpikeTrap>(PhaseZeroSpot);
    AQuarnSpikeTrap* Late = Spawn<AQuarnSpikeTrap>({100.5f, -0.5f, 0.0f}); // 2.028 s into its cycle
    EXPECT_NEAR(SpikesZ(Zero), -82.0f, Tolerance) << "made retracted";
    const struct
    {
        double Time;
        float ZeroTrap;
        float LateTrap;
    } Steps[] = {
        {0.04, -41.0f, -82.0f}, {0.08, 0.0f, -82.0f}, {0.5, 0.0f, -82.0f},
        {0.9, 0.0f, -82.0f},    // the late trap is at 2.928 of its cycle
        {1.0, -2.0f * 0.1f * 82.0f, -82.0f + 12.5f * 0.028f * 82.0f},
        {1.15, -41.0f, 0.0f},   {1.4, -82.0f, 0.0f}, {2.9, -82.0f, -82.0f},
        {3.04, -41.0f, -82.0f},
    };
    for (const auto& Step : Steps)
    {
        AdvanceTo(Step.Time);
        EXPECT_NEAR(SpikesZ(Zero), Step.ZeroTrap, 0.01f) << "at " << Step.Time;
        EXPECT_NEAR(SpikesZ(Late), Step.LateTrap, 0.01f) << "at " << Step.Time;
        EXPECT_EQ(Zero->Spikes->GetRelativeLocation().X, 0.0f);
    }
}

TEST_F(QuarnSpikeTrapTest, TrapsAtOneRoundedSpotStrikeInTheSameFrame)
{
    USoundWave* Clack = MakeSound("S_Clack");
    const auto WithSound = [Clack](AQuarnSpikeTrap& T) { T.TriggerSound = Clack; };
    Spawn<AQuarnSpikeTrap>({10.2f, 5.0f, 0.0f}, WithSound);
    Spawn<AQuarnSpikeTrap>({9.6f, 5.0f, 0.0f}, WithSound);
    Spawn<AQuarnSpikeTrap>({100.5f, -0.5f, 0.0f}, WithSound);
    for (int32 Frame = 0; Frame < 180; ++Frame)
    {
        World->Tick(1.0f / 60.0f);
    }
    // Phase 0.792: up on the first tick (0.81 of its cycle), again at 2.208 s (frame 133).
    // Phase 2.028: its cycle wraps at 0.972 s (frame 59).
    std::vector<std::pair<float, int64>> Strikes;
    for (const FAudioPlayRecord& Record : OneShotsOf(Clack))
    {
        Strikes.emplace_back(Record.Location.X, std::llround(Record.WorldTime * 60.0));
    }
    const std::vector<std::pair<float, int64>> Expected = {
        {10.2f, 1}, {9.6f, 1}, {100.5f, 59}, {10.2f, 133}, {9.6f, 133}};
    EXPECT_EQ(Strikes, Expected);
}

TEST_F(QuarnSpikeTrapTest, StrikeThrowsCharactersOnThePlateAwayFromItsCentre)
{
    AQuarnSpikeTrap* Trap = Spawn<AQuarnSpikeTrap>(PhaseZeroSpot);
    const struct
    {
        FVector Offset;
        FVector Expected;
    } Cases[] = {
        {{100.0f, 0.0f, 60.0f}, {650.0f, 0.0f, 390.0f}},
        {{0.0f, -60.0f, 60.0f}, {0.0f, -650.0f, 390.0f}},
        {{60.0f, 80.0f, 60.0f}, {390.0f, 520.0f, 390.0f}},
        {{0.0f, 0.0f, 60.0f}, {0.0f, 0.0f, 390.0f}}, // at the centre: only upward
    };
    std::vector<ALaunchRecorder*> OnPlate;
    for (const auto& Case : Cases)
    {
        OnPlate.push_back(SpawnCharacter(PhaseZeroSpot + Case.Offset, /*bPlayer=*/false));
    }
    ALaunchRecorder* Away = SpawnCharacter(PhaseZeroSpot + FVector(400.0f, 0.0f, 60.0f));

    World->Tick(1.0f / 60.0f); // the first tick starts a strike
    for (std::size_t Index = 0; Index < OnPlate.size(); ++Index)
    {
        ASSERT_EQ(OnPlate[Index]->Launches.size(), 1u) << "case " << Index;
        const FLaunchRecord& Launch = OnPlate[Index]->Launches[0];
        EXPECT_NEAR(Launch.Velocity.X, Cases[Index].Expected.X, Tolerance) << "case " << Index;
        EXPECT_NEAR(Launch.Velocity.Y, Cases[Index].Expected.Y, Tolerance) << "case " << Index;
        EXPECT_NEAR(Launch.Velocity.Z, Cases[Index].Expected.Z, Tolerance) << "case " << Index;
        EXPECT_TRUE(Launch.bXYOverride);
        EXPECT_TRUE(Launch.bZOverride);
    }
    EXPECT_TRUE(Away->Launches.empty());

    // Once per strike: nothing more until the next cycle starts at 3 s.
    AdvanceTo(0.5);
    AdvanceTo(2.9);
    EXPECT_EQ(OnPlate[0]->Launches.size(), 1u);
    AdvanceTo(3.05);
    EXPECT_EQ(OnPlate[0]->Launches.size(), 2u);
    EXPECT_TRUE(Trap->bWasUp);
}

TEST_F(QuarnSpikeTrapTest, AClientCopyStrikesWithSoundButThrowsNobody)
{
    USoundWave* Clack = MakeSound("S_Clack");
    Spawn<AQuarnSpikeTrap>(PhaseZeroSpot, [Clack](AQuarnSpikeTrap& T) { T.TriggerSound = Clack; }, /*bProxy=*/true);
    ALaunchRecorder* Standing = SpawnCharacter(PhaseZeroSpot + FVector(50.0f, 0.0f, 60.0f));
    World->Tick(1.0f / 60.0f);
    const std::vector<FAudioPlayRecord> Plays = OneShotsOf(Clack);
    ASSERT_EQ(Plays.size(), 1u);
    EXPECT_TRUE(Plays[0].Location == PhaseZeroSpot);
    EXPECT_EQ(Plays[0].Volume, 1.0f);
    EXPECT_EQ(Plays[0].Pitch, 1.0f);
    EXPECT_TRUE(Standing->Launches.empty());
}

TEST_F(QuarnSpikeTrapTest, ZeroPeriodStaysRetractedAndStrikesOnlyOnTheFirstTick)
{
    USoundWave* Clack = MakeSound("S_Clack");
    AQuarnSpikeTrap* Trap = Spawn<AQuarnSpikeTrap>({10.2f, 5.0f, 0.0f}, [Clack](AQuarnSpikeTrap& T)
                                                   {
                                                       T.Period = 0.0f;
                                                       T.TriggerSound = Clack;
                                                   });
    EXPECT_EQ(Trap->PhaseOffset, 0.0f);
    for (int32 Frame = 0; Frame < 300; ++Frame)
    {
        World->Tick(1.0f / 60.0f);
        ASSERT_NEAR(SpikesZ(Trap), -82.0f, Tolerance) << "frame " << Frame;
    }
    EXPECT_EQ(OneShotsOf(Clack).size(), 1u);
}
} // namespace
