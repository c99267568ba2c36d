#include "Core/Format.h"

#include <cstdio>

FString VPrintf(const char* Format, va_list Args)
{
    va_list Copy;
    va_copy(Copy, Args);
    char Small[256];
    const int Needed = std::vsnprintf(Small, sizeof(Small), Format, Copy);
    va_end(Copy);
    if (Needed < 0)
    {
        return FString();
    }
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
