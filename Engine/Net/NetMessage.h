#pragma once

#include "Core/CoreTypes.h"
#include "Core/Rotator.h"
#include "Core/Transform.h"
#include "Core/ValueRecord.h"
#include "Core/Vector.h"
#include "Net/NetTypes.h"

#include <cstddef>
#include <variant>
#include <vector>

// The messages between a server and its clients and their binary form.
//
// One transport packet holds one message: a kind byte, then the kind's fields. Integers
// are unsigned LEB128 varints of at most 32 bits in their shortest form; floats are the
// four bytes of their IEEE value, little-endian; bools are one byte, 0 or 1; strings are
// a varint byte count and UTF-8 bytes. A packet is accepted only when every field is
// within its bound and the last field ends exactly at the packet's end, so each message
// has exactly one encoding: decoding a packet and encoding the result gives the same
// bytes back.

inline constexpr uint32 NetProtocolVersion = 1;

// A replicated actor's number on the wire, given by the server: a spawned actor gets one
// when it is first sent, a map-placed actor when it is paired by its stable name.
using FNetId = uint32;
inline constexpr FNetId NetIdNone = 0;

// Bounds every decoded message is held to (and every encoded one, so that a sender
// never produces what its peer refuses).
struct FNetLimits
{
    static constexpr uint32 MaxMessageBytes = NetMaxPacketBytes;
    // Class paths, stable names, property and function names, the map name.
    static constexpr uint32 MaxNameBytes = 1024;
    static constexpr uint32 MaxReasonBytes = 1024;
    // One property value or one request's argument array, as JSON text.
    static constexpr uint32 MaxJsonBytes = 256u << 10;
    static constexpr uint32 MaxPropertiesPerMessage = 1024;
    static constexpr uint32 MaxFieldIndex = 0xFFFF;
};

enum class ENetMessageKind : uint8
{
    Hello = 1,         // client -> server: first message, with the protocol version
    Welcome = 2,       // server -> client: the answer, with the client's connection id
    SpawnActor = 3,    // server -> client: a new replicated actor with its whole state
    DestroyActor = 4,  // server -> client
    PropertyUpdate = 5,
    ReliableRpc = 6,   // either way: a server request or a multicast
    UnreliableRpc = 7,
    Movement = 8,      // either way: an actor's location, rotation and velocity
    Disconnect = 9,    // either way: the sender is closing, and why
};
inline constexpr uint8 NetMessageKindCount = 9;

const char* LexToString(ENetMessageKind Kind);

// The channel a kind travels on; a message arriving on the other is refused.
ENetChannelType GetNetMessageChannel(ENetMessageKind Kind);

// A reflected property or function: by its index in the class's replicated table (both
// ends run the same build) or by name. Index -1 means by name.
struct FNetFieldRef
{
    int32 Index = -1;
    FString Name;

    static FNetFieldRef ByIndex(int32 InIndex) { return FNetFieldRef{InIndex, FString()}; }
    static FNetFieldRef ByName(FString InName) { return FNetFieldRef{-1, std::move(InName)}; }
    bool IsByIndex() const { return Index >= 0; }

    friend bool operator==(const FNetFieldRef&, const FNetFieldRef&) = default;
};

// One property's new value as JSON text (the object layer's JSON form of the value).
struct FNetProperty
{
    FNetFieldRef Field;
    FString Json;

    friend bool operator==(const FNetProperty&, const FNetProperty&) = default;
};

struct FNetHello
{
    uint32 ProtocolVersion = NetProtocolVersion;

    friend bool operator==(const FNetHello&, const FNetHello&) = default;
};

struct FNetWelcome
{
    uint32 ProtocolVersion = NetProtocolVersion;
    FNetConnectionId ConnectionId = NetConnectionNone; // 1 or more
    FString MapName;                                   // may be empty

    friend bool operator==(const FNetWelcome&, const FNetWelcome&) = default;
};

// Exactly one of ClassPath (a spawned actor: "/Script/Module.Class" or a content class
// path) and StableName (a map-placed actor the client already has) is set. Properties
// are the actor's full replicated state, applied before the actor begins play.
struct FNetSpawnActorFields
{
    FNetId NetId = NetIdNone;
    FString ClassPath;
    FString StableName;
    bool bOwnedByRecipient = false; // the receiving client's connection owns the actor
    FTransform Transform;
    std::vector<FNetProperty> Properties;

    friend bool operator==(const FNetSpawnActorFields&, const FNetSpawnActorFields&) = default;
};
struct FNetSpawnActor : TValueRecord<FNetSpawnActorFields>
{
};

struct FNetDestroyActor
{
    FNetId NetId = NetIdNone;

    friend bool operator==(const FNetDestroyActor&, const FNetDestroyActor&) = default;
};

// The changed properties of one actor, at least one, each at most once; the receiver
// applies them all before it runs any notification.
struct FNetPropertyUpdateFields
{
    FNetId NetId = NetIdNone;
    std::vector<FNetProperty> Properties;

    friend bool operator==(const FNetPropertyUpdateFields&, const FNetPropertyUpdateFields&) = default;
};
struct FNetPropertyUpdate : TValueRecord<FNetPropertyUpdateFields>
{
};

// A call of a reflected function on an actor; Arguments is the JSON array an
// FFunctionFrame reads. bReliable picks the kind (and so the channel).
struct FNetRpc
{
    FNetId NetId = NetIdNone;
    FNetFieldRef Function;
    FString Arguments = "[]";
    bool bReliable = true;

    friend bool operator==(const FNetRpc&, const FNetRpc&) = default;
};

// Sequence grows by one per movement message of an actor, so a receiver can ignore one
// that arrives after a newer one.
struct FNetMovement
{
    FNetId NetId = NetIdNone;
    uint32 Sequence = 0;
    FVector Location;
    FRotator Rotation;
    FVector Velocity;

    friend bool operator==(const FNetMovement&, const FNetMovement&) = default;
};

// Whether movement sequence A is newer than B, across the wrap from 0xFFFFFFFF to 0:
// A is newer when it lies less than half the number range ahead of B.
inline bool IsNewerNetSequence(uint32 A, uint32 B)
{
    return A != B && A - B < 0x80000000u;
}

struct FNetDisconnect
{
    FString Reason;

    friend bool operator==(const FNetDisconnect&, const FNetDisconnect&) = default;
};

using FNetMessage = std::variant<FNetHello, FNetWelcome, FNetSpawnActor, FNetDestroyActor, FNetPropertyUpdate,
                                 FNetRpc, FNetMovement, FNetDisconnect>;

ENetMessageKind GetNetMessageKind(const FNetMessage& Message);

// The longest start of Reason that fits a disconnect message, cut between characters.
FString ClipNetReason(const FString& Reason);

// Appends nothing and returns false, with the reason, when the message breaks a bound
// (a string too long or not UTF-8, a count out of range, a non-finite float, a missing
// id); otherwise replaces Out with the encoded bytes.
bool EncodeNetMessage(const FNetMessage& Message, std::vector<uint8>& Out, FString& OutError);

// Reads one packet. False, with the reason, for an empty, oversized, truncated or
// over-long packet, an unknown kind and any field out of bounds; Out is then unchanged.
bool DecodeNetMessage(const uint8* Data, std::size_t Size, FNetMessage& Out, FString& OutError);
