#pragma once

#include "Core/CoreTypes.h"

#include <cstddef>
#include <functional>

// A pair of signed 32-bit integers: a cell, a grid size, a pixel position.
struct FIntPoint
{
    int32 X = 0;
    int32 Y = 0;

    constexpr FIntPoint() = default;
    constexpr FIntPoint(int32 InX, int32 InY) : X(InX), Y(InY) {}

    friend constexpr bool operator==(const FIntPoint&, const FIntPoint&) = default;

    // Row-major total order (Y first, then X), the order grid scans use.
    friend constexpr bool operator<(const FIntPoint& A, const FIntPoint& B)
    {
        return A.Y != B.Y ? A.Y < B.Y : A.X < B.X;
    }

    // Component arithmetic wraps like the unsigned arithmetic underneath instead of
    // overflowing, so that out-of-range inputs stay defined and queries reject them.
    friend constexpr FIntPoint operator+(const FIntPoint& A, const FIntPoint& B)
    {
        return {WrapAdd(A.X, B.X), WrapAdd(A.Y, B.Y)};
    }
    friend constexpr FIntPoint operator-(const FIntPoint& A, const FIntPoint& B)
    {
        return {WrapAdd(A.X, WrapNeg(B.X)), WrapAdd(A.Y, WrapNeg(B.Y))};
    }
    friend constexpr FIntPoint operator*(const FIntPoint& A, int32 Scale)
    {
        return {static_cast<int32>(static_cast<uint32>(A.X) * static_cast<uint32>(Scale)),
                static_cast<int32>(static_cast<uint32>(A.Y) * static_cast<uint32>(Scale))};
    }
    FIntPoint& operator+=(const FIntPoint& B) { return *this = *this + B; }
    FIntPoint& operator-=(const FIntPoint& B) { return *this = *this - B; }

private:
    static constexpr int32 WrapAdd(int32 A, int32 B)
    {
        return static_cast<int32>(static_cast<uint32>(A) + static_cast<uint32>(B));
    }
    static constexpr int32 WrapNeg(int32 A) { return static_cast<int32>(0u - static_cast<uint32>(A)); }
};

template <>
struct std::hash<FIntPoint>
{
    std::size_t operator()(const FIntPoint& P) const noexcept
    {
        return std::hash<uint64>{}((static_cast<uint64>(static_cast<uint32>(P.X)) << 32) | static_cast<uint32>(P.Y));
    }
};
