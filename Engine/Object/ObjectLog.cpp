/*
 * Passes error messages to an installed handler, or to standard error when there is none; fatal
 * messages bypass the handler and end the program.
 */
#include "Object/ObjectLog.h"

#include <cstdio>
#include <cstdlib>

namespace
{
FObjectLogHandler& Handler()
{
    // Never deleted, so code that runs during program exit can still log.
    static FObjectLogHandler* Instance = new FObjectLogHandler();
    return *Instance;
}
} // namespace

void SetObjectLogHandler(FObjectLogHandler NewHandler)
{
    Handler() = std::move(NewHandler);
}

void LogObjectError(const FString& Message)
{
    if (Handler())
    {
        Handler()(Message);
        return;
    }
    std::fprintf(stderr, "Object: %s\n", Message.c_str());
}

void ObjectFatal(const FString& Message)
{
    std::fprintf(stderr, "Fatal error (object layer): %s\n", Message.c_str());
    std::fflush(stderr);
    std::abort();
}
