#pragma once

#include "Net/NetTransport.h"

#include <memory>

// How the in-memory network treats every packet it carries.
struct FMemoryLinkSettings
{
    // The chance, 0 to 1, that an unreliable packet is lost. Reliable packets and the
    // link's own handshake and close are never lost.
    float UnreliableLoss = 0.0f;
    // A packet shows at the receiver's next Service plus this many more Services...
    int32 DelayTicks = 0;
    // ...and no earlier than this many seconds of the platform clock after it was sent.
    double DelaySeconds = 0.0;
    // Up to this many further Services, drawn per packet. Unreliable packets may then
    // overtake each other; reliable ones keep their order and wait for each other.
    int32 JitterTicks = 0;
};

struct FMemoryNetworkState;

// Links transports inside one process, with loss, delay and reordering drawn from one
// seeded generator, so that a test runs the code that runs over UDP, reproducibly.
// Transports keep the network's state alive; the network object may go first.
class FMemoryNetwork
{
public:
    explicit FMemoryNetwork(uint64 Seed = 1);
    ~FMemoryNetwork();

    // Applies to packets sent from now on.
    void SetLinkSettings(const FMemoryLinkSettings& Settings);
    FMemoryLinkSettings GetLinkSettings() const;

    std::unique_ptr<INetTransport> CreateTransport(const FNetTransportSettings& Settings = FNetTransportSettings());

    // Unreliable packets lost so far.
    uint64 GetLostPackets() const;

private:
    std::shared_ptr<FMemoryNetworkState> State;
};
