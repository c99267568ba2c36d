#pragma once

#include "Core/Color.h"
#include "Core/FileHelper.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ostream>
#include <string>
#include <unistd.h>

inline void PrintTo(const FColor& C, std::ostream* Os)
{
    *Os << "(R " << int(C.R) << ", G " << int(C.G) << ", B " << int(C.B) << ", A " << int(C.A) << ")";
}

// A fresh directory under the system's temporary folder, removed with its files.
class FScopedTempDir
{
public:
    FScopedTempDir()
    {
        const char* Base = std::getenv("TMPDIR");
        std::string Pattern = std::string(Base && *Base ? Base : "/tmp") + "/quarn-render-XXXXXX";
        if (mkdtemp(Pattern.data()))
        {
            Path = Pattern;
        }
    }
    ~FScopedTempDir()
    {
        if (!Path.empty())
        {
            const std::string Command = "rm -rf '" + Path + "'";
            [[maybe_unused]] const int Result = std::system(Command.c_str());
        }
    }
    const std::string& Get() const { return Path; }

private:
    std::string Path;
};
