#pragma once

#include "Net/NetTransport.h"

#include <map>

struct _ENetHost;
struct _ENetPeer;

// The UDP transport, over ENet: channel 0 carries reliable packets, channel 1
// unreliable sequenced ones (a late one is dropped rather than delivered out of order).
// A packet whose reliability does not match its channel did not come from this
// transport: its link is dropped.
class FEnetTransport final : public INetTransport
{
public:
    explicit FEnetTransport(const FNetTransportSettings& InSettings = FNetTransportSettings());
    ~FEnetTransport() override;
    FEnetTransport(const FEnetTransport&) = delete;
    FEnetTransport& operator=(const FEnetTransport&) = delete;

    bool Listen(const FNetAddress& Address, int32 MaxPeers, FString& OutError) override;
    uint16 GetListenPort() const override { return ListenPort; }
    FNetPeerId Connect(const FNetAddress& Address, FString& OutError) override;
    bool Send(FNetPeerId Peer, ENetChannelType Channel, const uint8* Data, std::size_t Size) override;
    void Disconnect(FNetPeerId Peer) override;
    void Service(std::vector<FNetTransportEvent>& OutEvents) override;

private:
    enum class EPeerState : uint8
    {
        Connecting,
        Open,
        Closing,
    };
    struct FPeer
    {
        _ENetPeer* Handle = nullptr;
        EPeerState State = EPeerState::Connecting;
        double Deadline = 0.0; // connect or linger deadline
    };

    FNetPeerId FindPeer(const _ENetPeer* Handle) const;
    void SetPeerTimeouts(_ENetPeer* Handle) const;
    void Forget(FNetPeerId Peer, std::vector<FNetTransportEvent>& OutEvents, FString Reason);
    void Drop(FNetPeerId Peer, std::vector<FNetTransportEvent>& OutEvents, FString Reason);

    FNetTransportSettings Settings;
    _ENetHost* Host = nullptr;
    bool bListening = false;
    uint16 ListenPort = 0;
    FNetPeerId NextPeerId = 1;
    std::map<FNetPeerId, FPeer> Peers;
};
