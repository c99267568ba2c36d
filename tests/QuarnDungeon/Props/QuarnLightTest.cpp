// Lights: the phase and the sound's start taken from the position, the flicker at
// pinned times (from an independent single-precision model of the formula), its bounds
// at full strength, and a steady light when the strength is 0 or less.

#include "AmbientPropFixture.h"

#include "Props/QuarnLight.h"

#include <limits>

namespace
{
// Spawns lamps in the played world, ticks it by hand and compares the light's intensity with
// pinned numbers or with the static FlickerScale. The position sets the phase when a lamp starts,
// and the phase sets where its sound begins. Each tick adds to FlickerTime, from which the scale
// on BaseIntensity follows. Lamp settings go in through the Setup callback, because base, phase
// and sound are taken when the spawn finishes.
class QuarnLightTest : public AmbientPropTest
{
};

TEST_F(QuarnLightTest, PhaseAndSoundStartComeFromThePosition)
{
    const struct
    {
        FVector Location;
        float Phase;     // frac(0.0137 X + 0.0291 Y + 0.0071 Z) x 100
        float SoundTime; // frac(Phase) x 4
    } Cases[] = {
        {{0.0f, 0.0f, 0.0f}, 0.0f, 0.0f},
        {{1000.0f, -50.0f, 20.0f}, 38.7f, 2.8f},  // 13.7 - 1.455 + 0.142 = 12.387
        {{50.0f, 10.0f, 0.0f}, 97.6f, 2.4f},      // 0.685 + 0.291
        {{-50.0f, 0.0f, 0.0f}, 31.5f, 2.0f},      // -0.685 lies 0.315 above -1
        {{-100.0f, 300.0f, -45.0f}, 4.05f, 0.2f}, // -1.37 + 8.73 - 0.3195 = 7.0405
    };
    USoundWave* Hum = MakeSound("S_Hum");
    Hum->bLooping = true;
    for (const auto& Case : Cases)
    {
        EXPECT_NEAR(AQuarnLight::ComputeFlickerPhase(Case.Location), Case.Phase, 1e-4f) << Case.Location.ToString();
        AQuarnLight* Lamp = Spawn<AQuarnLight>(Case.Location, [Hum](AQuarnLight& L) { L.Sound->SetSound(Hum); });
        EXPECT_NEAR(Lamp->FlickerPhase, Case.Phase, 1e-4f);
        // The newest record belongs to the lamp just spawned; the earlier lamps are still in the
        // world, but it has not ticked since.
        const FAudioPlayRecord& Play = World->GetAudioDevice()->GetRecords().back();
        EXPECT_EQ(Play.Kind, EAudioPlayKind::Component);
        EXPECT_EQ(Play.SoundPath, Hum->GetPathName());
        EXPECT_NEAR(Play.StartTime, Case.SoundTime, 1e-4f) << Case.Location.ToString();
        EXPECT_TRUE(Lamp->Sound->IsPlaying());
    }
    // No sound asset: nothing starts.
    World->GetAudioDevice()->ClearRecords();
    // The records were cleared just before, so an empty list proves that this lamp started
    // nothing.
    Spawn<AQuarnLight>({5.0f, 5.0f, 5.0f});
    EXPECT_TRUE(World->GetAudioDevice()->GetRecords().empty());
    // A position with no usable fraction gives phase 0.
    EXPECT_EQ(AQuarnLight::ComputeFlickerPhase({std::numeric_limits<float>::quiet_NaN(), 0.0f, 0.0f}), 0.0f);
}

TEST_F(QuarnLightTest, FlickerFollowsTheFormulaAtPinnedTimes)
{
    const struct
    {
        FVector Location;
        float Strength;
        float Expected[4]; // intensity after 0.05, 0.1, 0.15, 0.2 s at base 5000
    } Cases[] = {
        {{0.0f, 0.0f, 0.0f}, 0.35f, {4551.457f, 4461.135f, 4449.717f, 4507.656f}},
        {{1000.0f, -50.0f, 20.0f}, 0.35f, {4637.198f, 4675.621f, 4689.584f, 4680.271f}},
        {{1000.0f, -50.0f, 20.0f}, 1.0f, {3963.425f, 4073.204f, 4113.098f, 4086.488f}},
    };
    // Rows two and three share a position, so their dips differ only by strength: 5000 - 4637.198
    // = 362.8 at 0.35, and 362.8 / 0.35 = 1036.6, which gives 3963.4 at full strength.
    for (const auto& Case : Cases)
    {
        AQuarnLight* Lamp = Spawn<AQuarnLight>(Case.Location, [&Case](AQuarnLight& L) { L.Flicker = Case.Strength; });
        EXPECT_EQ(Lamp->BaseIntensity, 5000.0f);
        for (int32 Step = 0; Step < 4; ++Step)
        {
            // One step equals the lamp's tick interval, so every world tick updates the flicker
            // once.
            World->Tick(0.05f);
            EXPECT_NEAR(Lamp->Light->Intensity, Case.Expected[Step], 0.05f)
                << Case.Location.ToString() << " strength " << Case.Strength << " step " << Step;
        }
        Lamp->Destroy();
    }
}

TEST_F(QuarnLightTest, TicksAtMostTwentyTimesASecondFromItsOwnBase)
{
    // Setting 2000 before the spawn finishes makes it the base in place of the default 5000.
    AQuarnLight* Lamp = Spawn<AQuarnLight>({0.0f, 0.0f, 0.0f}, [](AQuarnLight& L) { L.Light->SetIntensity(2000.0f); });
    EXPECT_EQ(Lamp->BaseIntensity, 2000.0f);
    EXPECT_EQ(Lamp->GetActorTickInterval(), 0.05f);
    World->Tick(1.0f / 60.0f);
    World->Tick(1.0f / 60.0f);
    EXPECT_EQ(Lamp->Light->Intensity, 2000.0f) << "no tick before 0.05 s";
    EXPECT_EQ(Lamp->FlickerTime, 0.0f);
    // Two frames gathered only 0.033 s, below the interval; this step brings the sum to 0.083 s
    // and the lamp ticks.
    World->Tick(0.05f);
    // The gathered time is handed over whole.
    EXPECT_NEAR(Lamp->FlickerTime, 0.05f + 2.0f / 60.0f, 1e-5f);
    // 0.35 is the default strength and the last 0 is the phase at the origin.
    EXPECT_NEAR(Lamp->Light->Intensity, 2000.0f * AQuarnLight::FlickerScale(0.35f, Lamp->FlickerTime, 0.0f), 1e-3f);
}

TEST_F(QuarnLightTest, FullStrengthStaysBetweenSixtyFivePercentAndTheBase)
{
    // Start at the opposite ends, so that the first sample replaces both.
    float Lowest = 1.0f;
    float Highest = 0.0f;
    // 34 phases with 2000 times each, from 0 to about 26 s, sample the wave closely enough to come
    // near both ends.
    for (int32 P = 0; P < 100; P += 3)
    {
        for (int32 Step = 0; Step < 2000; ++Step)
        {
            const float Scale = AQuarnLight::FlickerScale(1.0f, static_cast<float>(Step) * 0.013f, static_cast<float>(P));
            Lowest = std::min(Lowest, Scale);
            Highest = std::max(Highest, Scale);
        }
    }
    EXPECT_GE(Lowest, 0.65f);
    EXPECT_LE(Highest, 1.0f);
    EXPECT_LT(Lowest, 0.7f) << "the dips reach near their floor";
    EXPECT_GT(Highest, 0.95f);
    // The default strength dips between 0 and 12.25 % below the base.
    EXPECT_NEAR(AQuarnLight::FlickerScale(0.35f, 0.0f, 0.0f), 1.0f - 0.35f * 0.175f, 1e-6f);
}

TEST_F(QuarnLightTest, NoFlickerKeepsTheLightSteadyWithItsTickOff)
{
    // NaN compares false with everything, so a test for "0 or less" would let it through and spoil
    // the intensity; it must count as no flicker.
    for (const float Strength : {0.0f, -0.5f, std::numeric_limits<float>::quiet_NaN()})
    {
        AQuarnLight* Lamp = Spawn<AQuarnLight>({10.0f, 0.0f, 0.0f}, [Strength](AQuarnLight& L) { L.Flicker = Strength; });
        EXPECT_FALSE(Lamp->IsActorTickEnabled()) << Strength;
        for (int32 Step = 0; Step < 5; ++Step)
        {
            World->Tick(0.05f);
        }
        // Exact equality holds only if the intensity is left at its base; scaling by a computed
        // factor could already round it.
        EXPECT_EQ(Lamp->Light->Intensity, 5000.0f) << Strength;
        Lamp->Destroy();
    }
}
} // namespace
