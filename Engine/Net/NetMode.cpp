/*
 * Turns the launch command line into one network mode plus the address or port that goes with it,
 * and gives modes their printable names. Conflicting options are refused first, then the mode is
 * chosen, then the port is read. Each failure returns at once with a message for the user.
 */
#include "Net/NetMode.h"

#include "Core/CommandLine.h"
#include "Core/Format.h"

const char* LexToString(ENetMode Mode)
{
    switch (Mode)
    {
    case NM_Standalone: return "Standalone";
    case NM_DedicatedServer: return "DedicatedServer";
    case NM_ListenServer: return "ListenServer";
    case NM_Client: return "Client";
    }
    return "Unknown";
}

bool ParseNetLaunchOptions(std::string_view CommandLine, FNetLaunchOptions& OutOptions, FString& OutError)
{
    // Everything is gathered in a local copy, so a failure halfway, such as a good -connect=
    // followed by a bad -port=, leaves the caller's options untouched.
    FNetLaunchOptions Options;
    const bool bListen = FParse::HasSwitch(CommandLine, "listen");
    const bool bDedicated = FParse::HasSwitch(CommandLine, "dedicated");
    FString ConnectValue;
    const bool bConnect = FParse::GetValue(CommandLine, "connect=", ConnectValue);

    if (FParse::HasSwitch(CommandLine, "connect"))
    {
        OutError = "-connect needs the server: -connect=HOST:PORT";
        return false;
    }
    if (bListen && bDedicated)
    {
        OutError = "-listen and -dedicated cannot both be given";
        return false;
    }
    if (bConnect && (bListen || bDedicated))
    {
        OutError = Printf("-connect= cannot be given with %s", bListen ? "-listen" : "-dedicated");
        return false;
    }
    if (bConnect)
    {
        if (ConnectValue.empty())
        {
            OutError = "-connect needs the server: -connect=HOST:PORT";
            return false;
        }
        FString AddressError;
        if (!ParseNetAddress(ConnectValue, Options.ServerAddress, AddressError))
        {
            OutError = "-connect=" + ConnectValue + ": " + AddressError;
            return false;
        }
        Options.Mode = NM_Client;
    }
    else if (bListen)
    {
        Options.Mode = NM_ListenServer;
    }
    else if (bDedicated)
    {
        Options.Mode = NM_DedicatedServer;
    }

    if (FParse::HasSwitch(CommandLine, "port"))
    {
        OutError = "-port needs a number: -port=N";
        return false;
    }
    FString PortValue;
    // Without a -port= value the default port stays. The minimum is 0 here because a server may
    // bind any free port, while an address to connect to needs at least 1.
    if (FParse::GetValue(CommandLine, "port=", PortValue) && !ParseNetPort(PortValue, 0, Options.ListenPort))
    {
        OutError = "-port=" + PortValue + ": expected a port number from 0 to 65535";
        return false;
    }
    OutOptions = Options;
    return true;
}
