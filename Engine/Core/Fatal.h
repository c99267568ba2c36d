#pragma once

// Stops the program with a message on standard error, for programming errors an
// engine service cannot recover from (never for bad input).
[[noreturn]] void FatalError(const char* Format, ...) __attribute__((format(printf, 1, 2)));
