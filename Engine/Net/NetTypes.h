#pragma once

#include "Core/CoreTypes.h"

#include <string_view>

// The two channels every connection has. Reliable messages arrive once and in the order
// sent; unreliable ones may be lost or overtake each other, and are never duplicated.
enum class ENetChannelType : uint8
{
    Reliable = 0,   // spawn, destroy, property updates, reliable requests, handshake
    Unreliable = 1, // movement, unreliable requests
};
inline constexpr int32 NetChannelCount = 2;

const char* LexToString(ENetChannelType Channel);

// A transport's handle of one link to another machine. Never reused within a transport.
using FNetPeerId = uint32;
inline constexpr FNetPeerId NetPeerNone = 0;

// The server's number for a joined client, sent to it in the welcome. Players of the
// server's own machine (a listen server's host) have NetConnectionNone.
using FNetConnectionId = uint32;
inline constexpr FNetConnectionId NetConnectionNone = 0;

// The largest packet either transport carries; the codec keeps every message within it.
inline constexpr uint32 NetMaxPacketBytes = 1u << 20;

// The port servers take unless told otherwise.
inline constexpr uint16 NetDefaultPort = 7777;

// Where servers bind unless told otherwise: loopback only.
inline constexpr const char* NetDefaultBindAddress = "127.0.0.1";

// A host (dotted IPv4 address or host name) and a UDP port.
struct FNetAddress
{
    FString Host;
    uint16 Port = 0;

    FString ToString() const; // "HOST:PORT"

    friend bool operator==(const FNetAddress&, const FNetAddress&) = default;
};

// A host for FNetAddress: 1 to 253 characters of letters, digits, "." and "-", not
// starting with "-" or ".". False, with the reason, otherwise.
bool IsValidNetHost(std::string_view Host, FString& OutError);

// "HOST:PORT" with a valid host and a decimal port 1 to 65535. OutAddress is left alone
// on failure.
bool ParseNetAddress(std::string_view Text, FNetAddress& OutAddress, FString& OutError);

// A decimal port number MinPort to 65535 (digits only, at most five). False otherwise.
bool ParseNetPort(std::string_view Text, uint16 MinPort, uint16& OutPort);
