#pragma once

#include "Core/CoreTypes.h"
#include "Net/NetTypes.h"
#include "World/EngineTypes.h"

#include <string_view>

// What this process is on the network: the world's ENetMode (World/EngineTypes.h),
// NM_Standalone (no network), NM_DedicatedServer (a server without a local player),
// NM_ListenServer (a server with a local player) or NM_Client.

const char* LexToString(ENetMode Mode);

inline bool IsNetServer(ENetMode Mode)
{
    return Mode == NM_DedicatedServer || Mode == NM_ListenServer;
}

// The engine's network options from the command line: "-listen" (listen server),
// "-dedicated" (dedicated server), "-connect=HOST:PORT" (client), "-port=N" (the port
// a server binds, 0 for any free one; default 7777). Servers bind BindAddress, which
// the command line does not change.
struct FNetLaunchOptions
{
    ENetMode Mode = NM_Standalone;
    FNetAddress ServerAddress; // a client's server
    uint16 ListenPort = NetDefaultPort;
    FString BindAddress = NetDefaultBindAddress;
};

// False, with a message naming the option, for "-listen" with "-dedicated", "-connect"
// with either, "-connect" without a valid HOST:PORT, and "-port" without a number from
// 0 to 65535 (checked in every mode; only servers use it). OutOptions is left alone on
// failure.
bool ParseNetLaunchOptions(std::string_view CommandLine, FNetLaunchOptions& OutOptions, FString& OutError);
