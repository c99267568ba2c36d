/*
 * Wraps a network transport for tests and checks the stream of events it reports. Each poll goes
 * into two lists at once: a working list that a test filters and clears between steps, and a full
 * record that is never cut, so that the lifecycle check can judge each peer's whole story. Small
 * numbered payloads go with it, so a test can tell from the bytes alone which packet arrived.
 */
#pragma once

#include "Net/NetTransport.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <vector>

// A transport in a test, with everything it has reported.
struct FTestEndpoint
{
    std::unique_ptr<INetTransport> Transport;
    std::vector<FNetTransportEvent> Events;  // tests clear these as they go
    std::vector<FNetTransportEvent> History; // everything, for the lifecycle checks

    void Service()
    {
        std::vector<FNetTransportEvent> New;
        Transport->Service(New);
        Events.insert(Events.end(), New.begin(), New.end());
        History.insert(History.end(), New.begin(), New.end());
    }

    // Copies the matches and leaves Events as it is, so a second call returns the same ones until
    // the test clears the list. NetPeerNone stands for every peer.
    std::vector<FNetTransportEvent> Take(ENetTransportEventType Type, FNetPeerId Peer = NetPeerNone)
    {
        std::vector<FNetTransportEvent> Out;
        for (FNetTransportEvent& E : Events)
        {
            if (E.Type == Type && (Peer == NetPeerNone || E.Peer == Peer))
            {
                Out.push_back(E);
            }
        }
        return Out;
    }

    // The peer of the first Connected event, or none.
    FNetPeerId FirstConnected() const
    {
        for (const FNetTransportEvent& E : Events)
        {
            if (E.Type == ENetTransportEventType::Connected)
            {
                return E.Peer;
            }
        }
        return NetPeerNone;
    }

    bool Send(FNetPeerId Peer, ENetChannelType Channel, const std::vector<uint8>& Data)
    {
        return Transport->Send(Peer, Channel, Data.data(), Data.size());
    }
};

// The transport's lifecycle promise: per peer, at most one Connected, exactly one
// Disconnected after it (when the link ended), nothing received after Disconnected.
inline void ExpectWellFormedLifecycles(const std::vector<FNetTransportEvent>& Events, bool bAllEnded)
{
    // operator[] starts a peer at 0, so an attempt that ends in Disconnected without ever having
    // connected passes.
    std::map<FNetPeerId, int32> Connected;
    std::map<FNetPeerId, int32> Disconnected;
    for (const FNetTransportEvent& E : Events)
    {
        switch (E.Type)
        {
        case ENetTransportEventType::Connected:
            EXPECT_EQ(Disconnected[E.Peer], 0) << "peer " << E.Peer << " connected after it ended";
            EXPECT_EQ(++Connected[E.Peer], 1) << "peer " << E.Peer;
            break;
        case ENetTransportEventType::Disconnected:
            EXPECT_EQ(++Disconnected[E.Peer], 1) << "peer " << E.Peer;
            break;
        case ENetTransportEventType::Received:
            EXPECT_EQ(Connected[E.Peer], 1) << "peer " << E.Peer << " received before it connected";
            EXPECT_EQ(Disconnected[E.Peer], 0) << "peer " << E.Peer << " received after it ended";
            break;
        }
    }
    if (bAllEnded)
    {
        for (const auto& [Peer, Count] : Connected)
        {
            EXPECT_EQ(Disconnected[Peer], 1) << "peer " << Peer << " never ended";
        }
    }
}

// The number takes the first four bytes, lowest first, and smaller sizes are raised to four. The
// rest is filled from the number too: 300 gives 44, 1, 0, 0 and then bytes of 84 (9300 modulo
// 256).
inline std::vector<uint8> Numbered(uint32 N, std::size_t Size = 4)
{
    std::vector<uint8> Out(Size < 4 ? 4 : Size, static_cast<uint8>(N * 31));
    for (int32 I = 0; I < 4; ++I)
    {
        Out[I] = static_cast<uint8>(N >> (8 * I));
    }
    return Out;
}

// Reverses Numbered: 44 and 1 give 44 + 256 = 300. Bytes that are absent count as 0, so empty data
// reads as number 0.
inline uint32 NumberOf(const std::vector<uint8>& Data)
{
    uint32 N = 0;
    for (int32 I = 0; I < 4 && I < static_cast<int32>(Data.size()); ++I)
    {
        N |= static_cast<uint32>(Data[I]) << (8 * I);
    }
    return N;
}
