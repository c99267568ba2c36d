/*
 * Formats into a small stack buffer first, then again into a string of the exact size when that
 * was too short.
 */
#include "Core/Format.h"

#include <cmath>
#include <cstdio>

FString VPrintf(const char* Format, va_list Args)
{
    va_list Copy;
    // Args can be walked only once, so the first pass uses a copy.
    va_copy(Copy, Args);
    char Small[256];
    const int Needed = std::vsnprintf(Small, sizeof(Small), Format, Copy);
    va_end(Copy);
    if (Needed < 0)
    {
        return FString();
    }
    // Needed leaves out the terminator: 255 characters still fit in Small, 256 take the second
    // pass.
    if (static_cast<std::size_t>(Needed) < sizeof(Small))
    {
        return FString(Small, static_cast<std::size_t>(Needed));
    }
    FString Out(static_cast<std::size_t>(Needed), '\0');
    std::vsnprintf(Out.data(), Out.size() + 1, Format, Args);
    return Out;
}

FString Printf(const char* Format, ...)
{
    va_list Args;
    va_start(Args, Format);
    FString Out = VPrintf(Format, Args);
    va_end(Args);
    return Out;
}

FString CompactComponents(const char* Prefix, bool bNearlyZero, std::initializer_list<FLabelledValue> Components)
{
    constexpr float Small = 1.e-8f; // FMath::SmallNumber; Format sits below the math
    FString Out = FString(Prefix) + "(";
    if (bNearlyZero)
    {
        return Out + "0)";
    }
    bool bFirst = true;
    for (const FLabelledValue& C : Components)
    {
        // Skipping goes by value, not by printed text: 0.001 still prints as 0.00.
        if (std::fabs(C.Value) <= Small)
        {
            continue;
        }
        Out += Printf(bFirst ? "%s=%.2f" : ", %s=%.2f", C.Label, C.Value);
        bFirst = false;
    }
    return Out + ")";
}
