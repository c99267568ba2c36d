#pragma once

#include "Core/CoreTypes.h"

#include <cmath>
#include <vector>

// splitmix64's finaliser: seeds the streams and hashes cave cost noise.
constexpr uint64 QuarnMix64(uint64 Z)
{
    Z ^= Z >> 30;
    Z *= 0xbf58476d1ce4e5b9ull;
    Z ^= Z >> 27;
    Z *= 0x94d049bb133111ebull;
    Z ^= Z >> 31;
    return Z;
}

// PCG32 (XSH-RR) with a 64-bit state and an odd increment, seeded from a seed and a
// stream number through splitmix64's mixer. The same seed, stream and calls give the
// same numbers everywhere; it is the only random source of generation and build.
struct FQuarnRandom
{
    uint64 State = 0;
    uint64 Increment = 1;

    static constexpr uint64 Multiplier = 0x5851f42d4c957f2dull;

    FQuarnRandom() = default;

    // A 32-bit layout seed is taken as unsigned and widened without sign: pass
    // static_cast<uint32>(Seed), never the signed value.
    FQuarnRandom(uint64 Seed, uint64 Stream);

    uint32 Next()
    {
        const uint64 Old = State;
        State = Old * Multiplier + Increment;
        const uint32 XorShifted = static_cast<uint32>(((Old >> 18) ^ Old) >> 27);
        const uint32 Rot = static_cast<uint32>(Old >> 59);
        return (XorShifted >> Rot) | (XorShifted << ((32 - Rot) & 31));
    }

    // Exactly uniform in [0, N); 0 without a draw when N <= 1.
    uint32 NextBelow(int32 N)
    {
        if (N <= 1)
        {
            return 0;
        }
        const uint32 Bound = static_cast<uint32>(N);
        const uint32 Threshold = (0u - Bound) % Bound;
        uint32 R = Next();
        while (R < Threshold)
        {
            R = Next();
        }
        return R % Bound;
    }

    // [0, 1) with 24 bits of resolution.
    float NextUnit() { return static_cast<float>(Next() >> 8) * 0x1p-24f; }

    // Fisher-Yates from the end; count - 1 bounded draws.
    void Shuffle(std::vector<int32>& Values);
};

// Builds a layout seed's stream: the seed's 32 bits widened without sign.
inline FQuarnRandom MakeSeedStream(int32 Seed, uint64 Stream)
{
    return FQuarnRandom(static_cast<uint32>(Seed), Stream);
}

// Index picked with probability proportional to its weight (weights below 1 count 0);
// -1 without a draw when nothing counts, otherwise exactly two draws.
int32 WeightedIndex(FQuarnRandom& Random, const std::vector<int32>& Weights);

// A chance given as a fraction, in thousandths: rounded to the nearest (halves up)
// and clamped to [0, 1000] in float before the conversion, NaN counting as 0.
inline int32 ToThousandths(float Fraction)
{
    const float Scaled = std::floor(Fraction * 1000.0f + 0.5f);
    if (!(Scaled > 0.0f)) // also NaN
    {
        return 0;
    }
    return Scaled >= 1000.0f ? 1000 : static_cast<int32>(Scaled);
}

// A float weight as an integer weight: times 1000, rounded (halves up), clamped to
// [0, 1000000000] in float before the conversion, NaN counting as 0.
inline int32 ToIntegerWeight(float Weight)
{
    const float Scaled = std::floor(Weight * 1000.0f + 0.5f);
    if (!(Scaled > 0.0f))
    {
        return 0;
    }
    return Scaled >= 1.0e9f ? 1000000000 : static_cast<int32>(Scaled);
}

// Rolls a chance in thousandths with one draw below 1000; no draw at 0 or 1000.
inline bool RollThousandths(FQuarnRandom& Random, int32 Thousandths)
{
    if (Thousandths <= 0)
    {
        return false;
    }
    if (Thousandths >= 1000)
    {
        return true;
    }
    return Random.NextBelow(1000) < static_cast<uint32>(Thousandths);
}
