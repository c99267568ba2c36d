#pragma once

#include "Core/CoreTypes.h"

#include <cmath>
#include <limits>

// Scalar helpers in the engine's conventions: angles in degrees unless a name says
// radians, float where the game stores float. Conversions to integers saturate at the
// int32 limits and turn NaN into 0, so that bad input gives a defined value.
struct FMath
{
    static constexpr float Pi = 3.14159265358979323846f;
    static constexpr double PiDouble = 3.14159265358979323846;
    static constexpr float SmallNumber = 1.e-8f;
    static constexpr float KindaSmallNumber = 1.e-4f;

    template <class T>
    static constexpr T Min(T A, T B)
    {
        return B < A ? B : A;
    }
    template <class T>
    static constexpr T Max(T A, T B)
    {
        return A < B ? B : A;
    }
    template <class T>
    static constexpr T Max3(T A, T B, T C)
    {
        return Max(Max(A, B), C);
    }
    template <class T>
    static constexpr T Min3(T A, T B, T C)
    {
        return Min(Min(A, B), C);
    }
    // A NaN X gives MinValue.
    template <class T>
    static constexpr T Clamp(T X, T MinValue, T MaxValue)
    {
        return !(X > MinValue) ? MinValue : (X < MaxValue ? X : MaxValue);
    }
    template <class T>
    static constexpr T Abs(T X)
    {
        return X < T(0) ? -X : X;
    }
    template <class T>
    static constexpr T Square(T X)
    {
        return X * X;
    }
    template <class T, class U>
    static constexpr T Lerp(const T& A, const T& B, U Alpha)
    {
        return static_cast<T>(A + (B - A) * Alpha);
    }

    static bool IsNearlyZero(float X, float Tolerance = SmallNumber) { return std::fabs(X) <= Tolerance; }
    static bool IsNearlyEqual(float A, float B, float Tolerance = SmallNumber)
    {
        return std::fabs(A - B) <= Tolerance;
    }

    // Float to int32: saturating, NaN gives 0.
    static int32 SaturateToInt(double X)
    {
        if (std::isnan(X))
        {
            return 0;
        }
        if (X <= static_cast<double>(std::numeric_limits<int32>::min()))
        {
            return std::numeric_limits<int32>::min();
        }
        if (X >= static_cast<double>(std::numeric_limits<int32>::max()))
        {
            return std::numeric_limits<int32>::max();
        }
        return static_cast<int32>(X);
    }
    static int32 TruncToInt(float X) { return SaturateToInt(std::trunc(X)); }
    static int32 FloorToInt(float X) { return SaturateToInt(std::floor(X)); }
    static int32 CeilToInt(float X) { return SaturateToInt(std::ceil(X)); }
    // Nearest integer with halves rounded up (toward +infinity): floor(X + 0.5) in float.
    static int32 RoundToInt(float X) { return FloorToInt(X + 0.5f); }
    static float RoundToFloat(float X) { return std::floor(X + 0.5f); }

    // Remainder with the sign of X; 0 when Y is within 1e-8 of 0 (no NaN from a zero
    // period).
    static float Fmod(float X, float Y)
    {
        if (std::fabs(Y) <= SmallNumber)
        {
            return 0.0f;
        }
        return std::fmod(X, Y);
    }

    static constexpr float DegreesToRadians(float Degrees) { return Degrees * (Pi / 180.0f); }
    static constexpr float RadiansToDegrees(float Radians) { return Radians * (180.0f / Pi); }

    // An angle in degrees wrapped into [0, 360).
    static float ClampAxis(float Angle)
    {
        Angle = std::fmod(Angle, 360.0f);
        if (Angle < 0.0f)
        {
            Angle += 360.0f;
        }
        // A tiny negative angle plus 360 can round to 360 itself.
        return Angle >= 360.0f ? 0.0f : Angle;
    }

    // An angle in degrees wrapped into (-180, 180]: remainder by 360, plus 360 when
    // negative, minus 360 when above 180.
    static float NormalizeAxis(float Angle)
    {
        Angle = ClampAxis(Angle);
        if (Angle > 180.0f)
        {
            Angle -= 360.0f;
        }
        return Angle;
    }

    // Sine and cosine of an angle in degrees. Whole quarter turns are reduced exactly
    // first, so 90, 180 and 270 degrees give exact 0 and +-1; the rest is evaluated in
    // double and rounded once to float.
    static void SinCosDegrees(float Degrees, float& OutSin, float& OutCos);

    // Eases Current toward Target: a step of (Target - Current) * clamp(DeltaTime *
    // Speed, 0, 1); Target itself when Speed is 0 or less or the distance is below
    // 1e-4 (squared below 1e-8).
    static float FInterpTo(float Current, float Target, float DeltaTime, float InterpSpeed)
    {
        if (InterpSpeed <= 0.0f)
        {
            return Target;
        }
        const float Dist = Target - Current;
        if (Dist * Dist < SmallNumber)
        {
            return Target;
        }
        return Current + Dist * Clamp(DeltaTime * InterpSpeed, 0.0f, 1.0f);
    }
};
