#pragma once

#include "Core/CoreTypes.h"

#include <cstdarg>

// printf-style formatting into an engine string. Uses the C library's formatter in
// the "C" locale's terms (the engine never changes the process locale), so a text
// formats the same on every machine.
FString Printf(const char* Format, ...) __attribute__((format(printf, 1, 2)));
FString VPrintf(const char* Format, va_list Args) __attribute__((format(printf, 1, 0)));
