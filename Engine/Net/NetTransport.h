#pragma once

#include "Core/CoreTypes.h"
#include "Net/NetTypes.h"

#include <cstddef>
#include <vector>

enum class ENetTransportEventType : uint8
{
    Connected,    // a link is open: accepted by a listener, or the answer to Connect
    Disconnected, // a link is gone, or a Connect failed; Reason says why
    Received,     // one packet on Channel
};

struct FNetTransportEvent
{
    ENetTransportEventType Type = ENetTransportEventType::Received;
    FNetPeerId Peer = NetPeerNone;
    ENetChannelType Channel = ENetChannelType::Reliable;
    std::vector<uint8> Data;
    FString Reason;
};

struct FNetTransportSettings
{
    // A Connect that has no answer by then ends in Disconnected.
    double ConnectTimeoutSeconds = 5.0;
    // An open link whose other side has been silent this long counts as lost.
    double PeerTimeoutSeconds = 10.0;
    // How long Disconnect waits for the reliable messages already sent to arrive.
    double DisconnectLingerSeconds = 1.0;
    // Larger packets are neither sent nor received.
    uint32 MaxPacketBytes = NetMaxPacketBytes;
};

// Moves packets between this machine and others over two channels (ENetChannelType).
//
// The contract both implementations keep, so that code above runs the same on either:
// - Events come only out of Service, in the order they happened.
// - A Connect, and a link a listener accepts, reports Connected once; every link that
//   reported Connected later reports Disconnected exactly once, whoever ended it. A
//   Connect that never opens reports Disconnected without Connected.
// - After Disconnect(Peer) nothing more is received from that peer; reliable packets
//   sent before it still reach the other side, which then sees Disconnected.
// - Reliable packets arrive once, unchanged, in order. Unreliable packets arrive
//   unchanged or not at all, and may overtake each other. Nothing is ordered between
//   the two channels.
// - Peer ids are never reused by one transport. Destroying a transport ends its links
//   without further events.
class INetTransport
{
public:
    virtual ~INetTransport() = default;

    // Binds to Address and accepts up to MaxPeers links; extra callers are not
    // answered. Port 0 takes a free port (GetListenPort tells which). A transport
    // listens at most once, and only before it connects anywhere.
    virtual bool Listen(const FNetAddress& Address, int32 MaxPeers, FString& OutError) = 0;
    virtual uint16 GetListenPort() const = 0;

    // Starts a link; NetPeerNone with the reason when it cannot even start (a host that
    // does not resolve, no free link). Otherwise Connected or Disconnected follows.
    virtual FNetPeerId Connect(const FNetAddress& Address, FString& OutError) = 0;

    // Queues a packet for an open link; it leaves at the next Service. False for a peer
    // that is not open, an empty packet or one above MaxPacketBytes.
    virtual bool Send(FNetPeerId Peer, ENetChannelType Channel, const uint8* Data, std::size_t Size) = 0;

    // Closes a link after its queued reliable packets (or abandons a Connect). The
    // local Disconnected event follows in a later Service. Unknown peers are ignored.
    virtual void Disconnect(FNetPeerId Peer) = 0;

    // Sends what is queued, receives, runs the timeouts and appends the events.
    virtual void Service(std::vector<FNetTransportEvent>& OutEvents) = 0;
};
