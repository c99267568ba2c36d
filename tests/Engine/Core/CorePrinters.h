/*
 * Supplies GoogleTest with text for the math types and a macro that compares vectors within a
 * tolerance. GoogleTest finds the PrintTo overloads through argument-dependent lookup, so they
 * must stay in the namespace of their types.
 */
#pragma once

// Readable failure messages for the math records.

#include "Core/Color.h"
#include "Core/Quat.h"
#include "Core/Rotator.h"
#include "Core/Vector.h"

#include <ostream>

inline void PrintTo(const FVector& V, std::ostream* Os)
{
    *Os << V.ToString();
}
inline void PrintTo(const FRotator& R, std::ostream* Os)
{
    *Os << "P=" << R.Pitch << " Y=" << R.Yaw << " R=" << R.Roll;
}
inline void PrintTo(const FQuat& Q, std::ostream* Os)
{
    *Os << "(" << Q.X << ", " << Q.Y << ", " << Q.Z << ", " << Q.W << ")";
}
// The hex setting sticks to the stream, so it is reset to decimal before the rest of the message
// is written.
inline void PrintTo(const FColor& C, std::ostream* Os)
{
    *Os << std::hex << "0x" << C.ToPackedARGB() << std::dec;
}
inline void PrintTo(const FLinearColor& C, std::ostream* Os)
{
    *Os << "(" << C.R << ", " << C.G << ", " << C.B << ", " << C.A << ")";
}

// Copying both arguments evaluates them once, though Tolerance is expanded three times. The checks
// are non-fatal, so one failure still reports the other components, and the do-while makes the
// macro a single statement.
#define EXPECT_VECTOR_NEAR(Actual, Expected, Tolerance)                                                                \
    do                                                                                                                 \
    {                                                                                                                  \
        const FVector A_ = (Actual);                                                                                   \
        const FVector E_ = (Expected);                                                                                 \
        EXPECT_NEAR(A_.X, E_.X, Tolerance) << "X of " << A_.ToString();                                                \
        EXPECT_NEAR(A_.Y, E_.Y, Tolerance) << "Y of " << A_.ToString();                                                \
        EXPECT_NEAR(A_.Z, E_.Z, Tolerance) << "Z of " << A_.ToString();                                                \
    } while (0)
