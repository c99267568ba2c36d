/*
 * Pins down the random generator and the helpers that draw from it: exact outputs for given seeds
 * and streams, the results of bounded, unit, shuffle, weight and chance draws, and how many
 * outputs each of them consumes. The usual method is to run a second generator with the same seed
 * by hand and compare both results and State. Equal State means equally many draws, and that
 * matters because one extra or missing draw changes everything drawn later from the same stream.
 */
#include "Layout/QuarnRandom.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

TEST(QuarnRandom, ReferenceStreams)
{
    FQuarnRandom One(1, 1);
    EXPECT_EQ(One.State, 0x600fe79d2518b828ull);
    EXPECT_EQ(One.Increment, 0x705ff09964e503d3ull);
    EXPECT_EQ(One.Next(), 1034952703u);

    FQuarnRandom A(12345, 1);
    EXPECT_EQ(A.Next(), 2559167282u);
    EXPECT_EQ(A.Next(), 4272308082u);
    EXPECT_EQ(A.Next(), 1711613228u);

    FQuarnRandom B(12345, 4242);
    EXPECT_EQ(B.Next(), 3164753704u);
    EXPECT_EQ(B.Next(), 585904846u);
    EXPECT_EQ(B.Next(), 480101037u);
}

TEST(QuarnRandom, StreamsAreRepeatableAndDistinct)
{
    FQuarnRandom A(777, 3);
    FQuarnRandom Again(777, 3);
    FQuarnRandom Other(777, 4);
    int Differences = 0;
    for (int I = 0; I < 16; ++I)
    {
        const uint32 V = A.Next();
        EXPECT_EQ(V, Again.Next());
        Differences += V != Other.Next();
    }
    // Two separate streams may agree on a value by chance, so the test does not ask for all 16 to
    // differ.
    EXPECT_GT(Differences, 12);
    EXPECT_EQ(FQuarnRandom(5, 0).Increment & 1u, 1u);
}

TEST(QuarnRandom, SignedSeedWidensWithoutSign)
{
    // The seed -1 has to become 2^32 - 1, as a 32-bit pattern with zeros above it. Plain
    // conversion from int32 to uint64 would extend the sign and give 2^64 - 1, another stream.
    const FQuarnRandom Widened = MakeSeedStream(-1, 1);
    const FQuarnRandom Unsigned(4294967295ull, 1);
    const FQuarnRandom SignExtended(std::numeric_limits<uint64>::max(), 1);
    EXPECT_EQ(Widened.State, Unsigned.State);
    EXPECT_EQ(Widened.Increment, Unsigned.Increment);
    EXPECT_NE(Widened.State, SignExtended.State);
}

TEST(QuarnRandom, NextBelowRejectsBelowThreshold)
{
    // Thresholds (2^32 - n) mod n for the bounds the generator uses.
    EXPECT_EQ((0u - 34u) % 34u, 18u);
    EXPECT_EQ((0u - 100u) % 100u, 96u);
    EXPECT_EQ((0u - 1000u) % 1000u, 296u);

    // n = 2^30 + 1 has threshold 2^30 - 3, so about a quarter of the outputs are
    // rejected: the result is the first accepted output mod n, and every rejected
    // output is consumed. Checked over a run of calls so that rejections do occur.
    const int32 N = 0x40000001;
    // 2^32 - n is 3 * 2^30 - 1, and taking away 2n leaves 2^30 - 3. The outputs from there up
    // number exactly 3n, so each result comes from three outputs and none is favoured.
    EXPECT_EQ((0u - static_cast<uint32>(N)) % static_cast<uint32>(N), 0x3FFFFFFDu);
    FQuarnRandom Bounded(1, 1);
    FQuarnRandom Manual(1, 1);
    int Rejections = 0;
    for (int Call = 0; Call < 64; ++Call)
    {
        uint32 R = Manual.Next();
        while (R < 0x3FFFFFFDu)
        {
            ++Rejections;
            R = Manual.Next();
        }
        EXPECT_EQ(Bounded.NextBelow(N), R % static_cast<uint32>(N));
        EXPECT_EQ(Bounded.State, Manual.State);
    }
    EXPECT_GT(Rejections, 0);

    FQuarnRandom Search(1, 1);
    // A power of two never rejects: exactly one draw.
    FQuarnRandom Pow2 = Search;
    FQuarnRandom Raw = Search;
    EXPECT_EQ(Pow2.NextBelow(1024), Raw.Next() % 1024u);
    EXPECT_EQ(Pow2.State, Raw.State);
}

TEST(QuarnRandom, NextBelowOfOneOrLessDrawsNothing)
{
    // The bound has to be tested while it is still signed: -1 taken as uint32 would be a bound of
    // 4294967295.
    for (int32 N : {1, 0, -1, -1000, std::numeric_limits<int32>::min()})
    {
        FQuarnRandom R(9, 9);
        const uint64 Before = R.State;
        EXPECT_EQ(R.NextBelow(N), 0u) << N;
        EXPECT_EQ(R.State, Before) << N;
    }
}

TEST(QuarnRandom, NextBelowStaysInRange)
{
    FQuarnRandom R(42, 1);
    for (int32 N : {2, 3, 7, 34, 100, 1000, std::numeric_limits<int32>::max()})
    {
        for (int I = 0; I < 200; ++I)
        {
            EXPECT_LT(R.NextBelow(N), static_cast<uint32>(N));
        }
    }
}

TEST(QuarnRandom, NextUnitHasTwentyFourBits)
{
    FQuarnRandom R(12345, 1);
    FQuarnRandom Raw(12345, 1);
    const float U = R.NextUnit();
    // The literal is the first output of this seed and stream. Its top 24 bits are 9996747, and a
    // float holds 24 bits exactly, so nothing is rounded and the largest possible value is 1 -
    // 2^-24, still below 1.
    EXPECT_EQ(U, static_cast<float>(2559167282u >> 8) / 16777216.0f);
    // The yaw shortcut gives the same float as scaling the unit value.
    const uint32 Bits = Raw.Next() >> 8;
    // 360 / 2^24 equals 45 / 2^21. Each side rounds only once, in the multiplication by 360 or 45,
    // and the two products differ by a power of two, so the floats match exactly.
    EXPECT_EQ(U * 360.0f, static_cast<float>(Bits) * 45.0f * 0x1p-21f);
    EXPECT_LT(U, 1.0f);
    EXPECT_GE(U, 0.0f);
}

TEST(QuarnRandom, ShuffleDrawsCountMinusOneTimes)
{
    // Two elements: one bounded draw with n = 2.
    FQuarnRandom R(3, 7);
    FQuarnRandom Raw(3, 7);
    std::vector<int32> Two{10, 20};
    R.Shuffle(Two);
    const uint32 J = Raw.NextBelow(2);
    EXPECT_EQ(R.State, Raw.State);
    EXPECT_EQ(Two, J == 1 ? (std::vector<int32>{10, 20}) : (std::vector<int32>{20, 10}));

    // Zero and one elements draw nothing.
    for (std::vector<int32> Small : {std::vector<int32>{}, std::vector<int32>{5}})
    {
        FQuarnRandom S(3, 7);
        const uint64 Before = S.State;
        S.Shuffle(Small);
        EXPECT_EQ(S.State, Before);
    }

    // Five elements: draws below 5, 4, 3, 2 from the end, and a permutation results.
    FQuarnRandom Five(11, 2);
    FQuarnRandom Manual(11, 2);
    std::vector<int32> Values{0, 1, 2, 3, 4};
    std::vector<int32> Expected = Values;
    Five.Shuffle(Values);
    // Index 0 gets no draw, as only one choice is left for it. The order from the end is part of
    // the result: another order would use the same outputs for other bounds.
    for (int32 I = 4; I >= 1; --I)
    {
        const uint32 Pick = Manual.NextBelow(I + 1);
        std::swap(Expected[I], Expected[Pick]);
    }
    EXPECT_EQ(Values, Expected);
    EXPECT_EQ(Five.State, Manual.State);
}

TEST(QuarnRandom, WeightedIndexDraws)
{
    FQuarnRandom None(1, 1);
    const uint64 Before = None.State;
    EXPECT_EQ(WeightedIndex(None, {0, -3, 0}), -1);
    EXPECT_EQ(WeightedIndex(None, {}), -1);
    EXPECT_EQ(None.State, Before);

    FQuarnRandom Single(1, 1);
    FQuarnRandom Raw(1, 1);
    // Two outputs are consumed even though only index 1 can be chosen.
    EXPECT_EQ(WeightedIndex(Single, {0, 5, 0}), 1);
    Raw.Next();
    Raw.Next();
    EXPECT_EQ(Single.State, Raw.State);

    // The value comes from (a << 32 | b) mod sum, walked through the weights.
    FQuarnRandom Pick(12345, 1);
    // The first output is the high half. Here V is 4; the negative weight counts as 0, so the
    // ranges are 0 to 1 for index 0, 2 to 4 for index 2 and 5 to 9 for index 3, and index 2 is
    // picked.
    const uint64 V = ((uint64{2559167282u} << 32) | 4272308082u) % 10u;
    const int32 Expected = V < 2 ? 0 : (V < 5 ? 2 : 3);
    EXPECT_EQ(WeightedIndex(Pick, {2, -4, 3, 5}), Expected);
}

TEST(QuarnRandom, ChanceHelpersRoundAndClamp)
{
    struct FCase
    {
        float In;
        int32 Thousandths;
        int32 Weight;
    };
    const float NaN = std::numeric_limits<float>::quiet_NaN();
    const float Inf = std::numeric_limits<float>::infinity();
    // Both helpers scale by 1000 and round, but thousandths stop at 1000 and weights at
    // 1000000000, so 2.5 gives 1000 and 2500. NaN and the infinities need handling before the
    // cast, because converting them to an integer is undefined in C++.
    const FCase Cases[] = {
        {0.15f, 150, 150},    {0.0005f, 1, 1},     {0.3f, 300, 300},  {-0.2f, 0, 0},
        {1.0f, 1000, 1000},   {2.5f, 1000, 2500},  {2.0f, 1000, 2000}, {NaN, 0, 0},
        {Inf, 1000, 1000000000}, {-Inf, 0, 0},     {5.0e6f, 1000, 1000000000},
    };
    for (const FCase& Case : Cases)
    {
        EXPECT_EQ(ToThousandths(Case.In), Case.Thousandths) << Case.In;
        EXPECT_EQ(ToIntegerWeight(Case.In), Case.Weight) << Case.In;
    }
}

TEST(QuarnRandom, RollThousandthsSkipsItsDrawAtTheEnds)
{
    FQuarnRandom R(8, 8);
    const uint64 Before = R.State;
    EXPECT_FALSE(RollThousandths(R, 0));
    EXPECT_TRUE(RollThousandths(R, 1000));
    EXPECT_EQ(R.State, Before);

    FQuarnRandom Raw(8, 8);
    const bool bHit = RollThousandths(R, 400);
    EXPECT_EQ(bHit, Raw.NextBelow(1000) < 400u);
    EXPECT_EQ(R.State, Raw.State);
}
