#pragma once

#include "Core/CoreTypes.h"

#include <cstddef>
#include <string_view>

// Whole-file helpers. They act only on regular files (a path naming a directory, a
// pipe or a device is refused, and never blocks), report failure as false and leave
// the program running. Paths are used as given. Thread-safe (no shared state).
struct FFileHelper
{
    // Appends Line followed by "\r\n" to the file, in one write, creating the file
    // when it is missing (never truncating it). The text is written as given (UTF-8,
    // no byte-order mark).
    static bool AppendLine(const FString& Path, std::string_view Line);

    // Reads the whole file.
    static bool LoadFileToString(FString& OutText, const FString& Path);
    // The same, refusing files above MaxBytes, with the reason in OutError (content
    // files, save slots). OutText is left alone on failure.
    static bool LoadFileToString(FString& OutText, const FString& Path, std::size_t MaxBytes, FString& OutError);

    // Replaces the file atomically: the text goes to a temporary file beside it, which
    // is flushed to disk and then renamed over the path, so readers (and a crash) see
    // the old or the new file, never a part. Refused when the path exists and is not a
    // regular file; the folder must exist.
    static bool SaveStringToFile(std::string_view Text, const FString& Path);
    static bool SaveStringToFile(std::string_view Text, const FString& Path, FString& OutError);

    // Creates the directory and its missing parents; true when it exists afterwards.
    static bool MakeDirectoryTree(const FString& Path);
};

struct FPaths
{
    // A joined by exactly one "/" to B; either alone when the other is empty.
    static FString Combine(std::string_view A, std::string_view B);
};
