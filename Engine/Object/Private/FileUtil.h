#pragma once

#include "Core/CoreTypes.h"

#include <cstddef>

// File helpers of the object layer (to be unified with the core module's).
namespace ObjectFile
{
// Reads a regular file whole. Refuses directories, devices and pipes (so a FIFO in
// the content folder cannot block the game) and files above MaxBytes.
bool ReadWholeFile(const FString& Path, std::size_t MaxBytes, FString& OutText, FString& OutError);

// Replaces the file at Path by Text, or leaves it as it was: writes a temp file in
// the same folder, flushes it to disk and renames it over the target. Makes missing
// parent folders.
bool WriteFileAtomic(const FString& Path, const FString& Text, FString& OutError);
} // namespace ObjectFile
