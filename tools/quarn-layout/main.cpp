// quarn-layout: the layout generator from the command line.
//
// Until the generation driver exists this prints what a seed turns into: the seed a
// text reads as, and the first draws of the seed's first attempt stream.

#include "Layout/QuarnHash.h"
#include "Layout/QuarnLayout.h"
#include "Layout/QuarnRandom.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace
{
int Usage()
{
    std::fprintf(stderr, "usage: quarn-layout [--seed N | --seed-text TEXT]\n");
    return 2;
}

bool ParseSeed(const char* Text, int32& Seed)
{
    errno = 0;
    char* End = nullptr;
    const long long Value = std::strtoll(Text, &End, 10);
    if (errno != 0 || End == Text || *End != '\0' || Value < INT32_MIN || Value > UINT32_MAX)
    {
        return false;
    }
    Seed = static_cast<int32>(static_cast<uint32>(Value));
    return true;
}
} // namespace

int main(int Argc, char** Argv)
{
    int32 Seed = 0;
    for (int I = 1; I < Argc; ++I)
    {
        const std::string Arg = Argv[I];
        if (Arg == "--seed" && I + 1 < Argc)
        {
            if (!ParseSeed(Argv[++I], Seed))
            {
                std::fprintf(stderr, "quarn-layout: --seed needs a whole number from %d to %u, got \"%s\"\n",
                             INT32_MIN, UINT32_MAX, Argv[I]);
                return 2;
            }
        }
        else if (Arg == "--seed-text" && I + 1 < Argc)
        {
            Seed = HashSeedText(Argv[++I]);
        }
        else
        {
            return Usage();
        }
    }

    FQuarnRandom Attempt0 = MakeSeedStream(Seed, 1);
    std::printf("seed=%d empty-layout-hash=%d first-draws=", Seed, FQuarnLayout().ComputeHash());
    for (int I = 0; I < 4; ++I)
    {
        std::printf("%s%u", I ? "," : "", Attempt0.Next());
    }
    std::printf("\n");
    return 0;
}
