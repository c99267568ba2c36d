#pragma once

#include "Core/CoreTypes.h"

#include <filesystem>
#include <vector>

// A folder of its own for one test, removed afterwards.
class FScratchDir
{
public:
    FScratchDir();
    ~FScratchDir();
    FScratchDir(const FScratchDir&) = delete;
    FScratchDir& operator=(const FScratchDir&) = delete;

    const std::filesystem::path& Path() const { return Root; }
    // Writes a file under the folder, making its parent folders.
    void Write(const std::filesystem::path& Relative, const FString& Text) const;

private:
    std::filesystem::path Root;
};

// Collects object-layer messages instead of printing them, while it lives.
class FLogCapture
{
public:
    FLogCapture();
    ~FLogCapture();
    std::vector<FString> Messages;
};
