/*
 * Prints the formatted message to standard error and flushes it before aborting, which runs no
 * exit handlers.
 */
#include "Core/Fatal.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

void FatalError(const char* Format, ...)
{
    std::fputs("Fatal error: ", stderr);
    va_list Args;
    va_start(Args, Format);
    std::vfprintf(stderr, Format, Args);
    va_end(Args);
    std::fputc('\n', stderr);
    std::fflush(stderr);
    std::abort();
}
