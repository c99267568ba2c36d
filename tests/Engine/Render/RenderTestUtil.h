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

// GL suites skip where no GL context can be had, unless QUARN_REQUIRE_GL is set to
// something other than 0: where a context must come up (CI with SDL's offscreen driver)
// a missing one is a failure, not a skip.
inline bool MustHaveGL()
{
    const char* Require = std::getenv("QUARN_REQUIRE_GL");
    return Require && *Require && std::string(Require) != "0";
}

// In a test body or SetUp: skip (or fail, see above) when the renderer is null.
#define QUARN_REQUIRE_GL_CONTEXT(Renderer, Error)                                                                     \
    if (!(Renderer))                                                                                                   \
    {                                                                                                                  \
        if (MustHaveGL())                                                                                              \
        {                                                                                                              \
            FAIL() << "no GL context: " << (Error);                                                                    \
        }                                                                                                              \
        GTEST_SKIP() << "no GL context: " << (Error);                                                                  \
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
