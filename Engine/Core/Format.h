#pragma once

#include "Core/CoreTypes.h"

#include <cstdarg>
#include <initializer_list>

// printf-style formatting into an engine string. Uses the C library's formatter in
// the "C" locale's terms (the engine never changes the process locale), so a text
// formats the same on every machine.
FString Printf(const char* Format, ...) __attribute__((format(printf, 1, 2)));
FString VPrintf(const char* Format, va_list Args) __attribute__((format(printf, 1, 0)));

// "<Prefix>(A=1.00, C=3.00)": the labelled components that are not nearly zero, or
// "<Prefix>(0)" when the caller judges the whole value nearly zero. The compact form
// vectors and rotators print.
struct FLabelledValue
{
    const char* Label;
    float Value;
};
FString CompactComponents(const char* Prefix, bool bNearlyZero, std::initializer_list<FLabelledValue> Components);
