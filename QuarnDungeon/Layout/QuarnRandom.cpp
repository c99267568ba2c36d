/*
 * Derives a generator's state from a seed and a stream number, and turns its draws into shuffles
 * and weighted picks.
 */
#include "Layout/QuarnRandom.h"

#include <utility>

namespace
{
constexpr uint64 GoldenGamma = 0x9e3779b97f4a7c15ull;

} // namespace

FQuarnRandom::FQuarnRandom(uint64 Seed, uint64 Stream)
{
    const uint64 X = Seed ^ (Stream * GoldenGamma);
    // Set before State, which adds it; the low bit keeps it odd, as the generator's full period
    // needs.
    Increment = (QuarnMix64(X + 2 * GoldenGamma) << 1) | 1;
    State = QuarnMix64(X + GoldenGamma) * Multiplier + Increment;
}

void FQuarnRandom::Shuffle(std::vector<int32>& Values)
{
    for (std::size_t I = Values.size(); I-- > 1;)
    {
        const std::size_t J = NextBelow(static_cast<int32>(I + 1));
        if (J != I)
        {
            std::swap(Values[I], Values[J]);
        }
    }
}

int32 WeightedIndex(FQuarnRandom& Random, const std::vector<int32>& Weights)
{
    int64 Sum = 0;
    for (int32 W : Weights)
    {
        Sum += W >= 1 ? W : 0;
    }
    if (Sum < 1)
    {
        return -1;
    }
    // Two statements fix which draw is the high half; one expression would leave the order open.
    const uint64 A = Random.Next();
    const uint64 B = Random.Next();
    int64 V = static_cast<int64>(((A << 32) | B) % static_cast<uint64>(Sum));
    for (std::size_t I = 0; I < Weights.size(); ++I)
    {
        // Weights {2, 0, 3} with V = 2 give 0, 0, -3: index 2.
        V -= Weights[I] >= 1 ? Weights[I] : 0;
        if (V < 0)
        {
            return static_cast<int32>(I);
        }
    }
    return static_cast<int32>(Weights.size()) - 1;
}
