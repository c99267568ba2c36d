#pragma once

#include "Core/CoreTypes.h"

#include <functional>

// Where the object layer reports what went wrong outside a caller's reach: a failed
// asset load, a refused save slot. Callers that want the text also get it through
// their own out-parameters. By default the messages go to standard error; tests and
// tools may install their own handler (an empty handler restores the default).
using FObjectLogHandler = std::function<void(const FString& Message)>;
void SetObjectLogHandler(FObjectLogHandler Handler);
void LogObjectError(const FString& Message);

// A programming error in the use of the object layer (an object made outside
// NewObject, a duplicate class, a bad registration): stops the program.
[[noreturn]] void ObjectFatal(const FString& Message);
