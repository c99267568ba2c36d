#pragma once

#include "Core/CoreTypes.h"

#include <cstddef>
#include <functional>

// Three signed 32-bit integers: a cell with its floor, a socket cell of a template.
// Arithmetic wraps like FIntPoint's, so absurd inputs stay defined.
struct FIntVector
{
    int32 X = 0;
    int32 Y = 0;
    int32 Z = 0;

    constexpr FIntVector() = default;
    constexpr FIntVector(int32 InX, int32 InY, int32 InZ) : X(InX), Y(InY), Z(InZ) {}

    friend constexpr bool operator==(const FIntVector&, const FIntVector&) = default;

    // Total order: Z, then Y, then X (floor by floor, each row-major).
    friend constexpr bool operator<(const FIntVector& A, const FIntVector& B)
    {
        if (A.Z != B.Z)
        {
            return A.Z < B.Z;
        }
        return A.Y != B.Y ? A.Y < B.Y : A.X < B.X;
    }

    friend constexpr FIntVector operator+(const FIntVector& A, const FIntVector& B)
    {
        return {Wrap(uint32(A.X) + uint32(B.X)), Wrap(uint32(A.Y) + uint32(B.Y)), Wrap(uint32(A.Z) + uint32(B.Z))};
    }
    friend constexpr FIntVector operator-(const FIntVector& A, const FIntVector& B)
    {
        return {Wrap(uint32(A.X) - uint32(B.X)), Wrap(uint32(A.Y) - uint32(B.Y)), Wrap(uint32(A.Z) - uint32(B.Z))};
    }
    friend constexpr FIntVector operator*(const FIntVector& A, int32 Scale)
    {
        return {Wrap(uint32(A.X) * uint32(Scale)), Wrap(uint32(A.Y) * uint32(Scale)), Wrap(uint32(A.Z) * uint32(Scale))};
    }
    FIntVector& operator+=(const FIntVector& B) { return *this = *this + B; }
    FIntVector& operator-=(const FIntVector& B) { return *this = *this - B; }

private:
    static constexpr int32 Wrap(uint32 V) { return static_cast<int32>(V); }
};

template <>
struct std::hash<FIntVector>
{
    std::size_t operator()(const FIntVector& P) const noexcept
    {
        uint64 H = 0xcbf29ce484222325ull;
        for (const int32 C : {P.X, P.Y, P.Z})
        {
            H = (H ^ static_cast<uint32>(C)) * 0x100000001b3ull;
        }
        return static_cast<std::size_t>(H);
    }
};
