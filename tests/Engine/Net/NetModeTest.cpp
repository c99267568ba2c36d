/*
 * Checks how launch options and server addresses are read from text. The first table maps whole
 * command lines to the mode, server address and listen port they must produce. The second lists
 * lines that must be refused with an error that names the option at fault, leaving the caller's
 * options alone. The last test calls the address parser directly for details that the command line
 * rows do not reach, and checks which modes count as a server.
 */
#include "Net/NetMode.h"

#include <gtest/gtest.h>

TEST(NetMode, CommandLinePicksTheMode)
{
    struct FCase
    {
        const char* Line;
        ENetMode Mode;
        const char* Host;
        // Stays 0 unless the line names a server to connect to.
        uint16 ServerPort;
        uint16 ListenPort;
    };
    // The switches are matched without regard to case and as whole names, so "-LISTEN" works and
    // "-listener" is ignored. A listen port may be 0, while the port of a server to connect to
    // must be at least 1. Without -port= the listen port is 7777 in each mode, clients included.
    const FCase Cases[] = {
        {"", NM_Standalone, "", 0, 7777},
        {"Dungeon -nullrender", NM_Standalone, "", 0, 7777},
        {"Dungeon -listen", NM_ListenServer, "", 0, 7777},
        {"-LISTEN -port=7800", NM_ListenServer, "", 0, 7800},
        {"-dedicated -port=0", NM_DedicatedServer, "", 0, 0},
        {"-dedicated -port=65535", NM_DedicatedServer, "", 0, 65535},
        {"-connect=127.0.0.1:7777", NM_Client, "127.0.0.1", 7777, 7777},
        {"Dungeon -connect=localhost:1 -nullrender", NM_Client, "localhost", 1, 7777},
        {"-connect=\"box-2.lan:9000\"", NM_Client, "box-2.lan", 9000, 7777},
        // A port for a client is checked but not used.
        {"-connect=127.0.0.1:7000 -port=7001", NM_Client, "127.0.0.1", 7000, 7001},
        // Names of other options are not these switches.
        {"-listener -dedicatedx -connector=1", NM_Standalone, "", 0, 7777},
    };
    for (const FCase& C : Cases)
    {
        // Fresh for each row, so a value left by an earlier line cannot satisfy a later one.
        FNetLaunchOptions Options;
        FString Error;
        ASSERT_TRUE(ParseNetLaunchOptions(C.Line, Options, Error)) << C.Line << ": " << Error;
        EXPECT_EQ(Options.Mode, C.Mode) << C.Line;
        EXPECT_EQ(Options.ServerAddress.Host, C.Host) << C.Line;
        EXPECT_EQ(Options.ServerAddress.Port, C.ServerPort) << C.Line;
        EXPECT_EQ(Options.ListenPort, C.ListenPort) << C.Line;
        // No row sets a bind address, so this pins the default: the server listens on loopback
        // unless told otherwise.
        EXPECT_EQ(Options.BindAddress, "127.0.0.1") << C.Line;
    }
}

TEST(NetMode, MalformedOptionsAreNamedInTheError)
{
    struct FCase
    {
        const char* Line;
        const char* Expected;
    };
    const FCase Cases[] = {
        {"-listen -dedicated", "-listen and -dedicated"},
        {"-connect=127.0.0.1:7777 -listen", "-connect= cannot be given with -listen"},
        {"-dedicated -connect=127.0.0.1:7777", "-connect= cannot be given with -dedicated"},
        {"-connect", "-connect needs the server"},
        {"-connect=", "-connect needs the server"},
        {"-connect=127.0.0.1", "-connect=127.0.0.1: expected HOST:PORT"},
        {"-connect=127.0.0.1:", "-connect=127.0.0.1:: the port must be"},
        {"-connect=127.0.0.1:0", "the port must be a number from 1 to 65535"},
        {"-connect=127.0.0.1:65536", "the port must be"},
        {"-connect=127.0.0.1:+80", "the port must be"},
        {"-connect=127.0.0.1:80x", "the port must be"},
        {"-connect=:7777", "the host is empty"},
        {"-connect=[::1]:7777", "holds a character other than"},
        {"-connect=::1:7777", "holds a character other than"},
        {"-connect=-x:7777", "starts with '-'"},
        {"-port", "-port needs a number"},
        {"-listen -port=", "-port=: expected a port number from 0 to 65535"},
        {"-listen -port=65536", "-port=65536: expected"},
        {"-listen -port=-1", "-port=-1: expected"},
        {"-listen -port=abc", "-port=abc: expected"},
        {"-port=123456", "-port=123456: expected"},
    };
    for (const FCase& C : Cases)
    {
        FNetLaunchOptions Options;
        // Mode and port are set to values that differ from the defaults, so the checks below can
        // tell "left alone" from "reset to default".
        Options.Mode = NM_Client;
        Options.ListenPort = 1234;
        FString Error;
        EXPECT_FALSE(ParseNetLaunchOptions(C.Line, Options, Error)) << C.Line;
        EXPECT_NE(Error.find(C.Expected), FString::npos) << C.Line << ": " << Error;
        EXPECT_EQ(Options.Mode, NM_Client) << C.Line;
        EXPECT_EQ(Options.ListenPort, 1234) << C.Line;
    }
}

TEST(NetMode, AddressesParseStrictly)
{
    FNetAddress Address;
    FString Error;
    // Leading zeros in the port are accepted and dropped, so the text form printed below is
    // shorter than the input.
    ASSERT_TRUE(ParseNetAddress("10.0.0.2:00080", Address, Error)) << Error;
    // The extra parentheses keep the comma inside the braces from being read as a macro argument
    // separator.
    EXPECT_EQ(Address, (FNetAddress{"10.0.0.2", 80}));
    EXPECT_EQ(Address.ToString(), "10.0.0.2:80");
    // One character more than the longest host allowed.
    EXPECT_FALSE(ParseNetAddress(FString(254, 'a') + ":1", Address, Error));
    EXPECT_NE(Error.find("longer than 253"), FString::npos) << Error;
    EXPECT_FALSE(ParseNetAddress("a b:1", Address, Error));
    // Still the address from the first parse: neither of the two refused texts has touched it.
    EXPECT_EQ(Address, (FNetAddress{"10.0.0.2", 80}));
    EXPECT_TRUE(IsNetServer(NM_ListenServer));
    EXPECT_TRUE(IsNetServer(NM_DedicatedServer));
    EXPECT_FALSE(IsNetServer(NM_Client));
    EXPECT_FALSE(IsNetServer(NM_Standalone));
}
