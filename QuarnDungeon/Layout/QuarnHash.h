#pragma once

#include "Core/CoreTypes.h"

#include <string_view>

// 64-bit FNV-1a started from the layout fingerprint's own basis, folded to 32 bits.
// Shared by the layout hash and text seeds.
class FQuarnHasher
{
public:
    static constexpr uint64 Basis = 0x14650fb0739d0383ull;
    static constexpr uint64 Prime = 0x100000001b3ull;

    void Byte(uint8 Value) { State = (State ^ Value) * Prime; }

    // Four bytes, lowest first; signed values in two's complement.
    void Int32(int32 Value)
    {
        const uint32 Bits = static_cast<uint32>(Value);
        Byte(static_cast<uint8>(Bits));
        Byte(static_cast<uint8>(Bits >> 8));
        Byte(static_cast<uint8>(Bits >> 16));
        Byte(static_cast<uint8>(Bits >> 24));
    }

    // An enumeration counts as its byte followed by three zero bytes.
    template <class TEnum>
    void Enum(TEnum Value)
    {
        Int32(static_cast<uint8>(Value));
    }

    // 16-bit code units, each low byte then high byte, no terminator.
    void Utf16(std::u16string_view Text)
    {
        for (char16_t Unit : Text)
        {
            Byte(static_cast<uint8>(Unit & 0xFF));
            Byte(static_cast<uint8>(Unit >> 8));
        }
    }

    void MultiplyByPrime() { State *= Prime; }

    int32 Fold() const { return static_cast<int32>(static_cast<uint32>(State) ^ static_cast<uint32>(State >> 32)); }

private:
    uint64 State = Basis;
};

// A seed typed as text: a text that reads as a number gives that number, any other
// text a hash of its lower-cased characters.
int32 HashSeedText(std::string_view Text);
