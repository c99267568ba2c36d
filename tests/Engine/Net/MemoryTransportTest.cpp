/*
 * Checks the in-memory transport, where an FMemoryNetwork plays the wire and hands out the
 * transports joined to it. Packets come out when the receiving endpoint is serviced, so tests can
 * count services exactly, and a manual clock stands in where seconds matter. Link settings add
 * loss, delay or jitter, and the network's seed makes them repeatable. Some tests start from the
 * fixture's ready link, while others build their own endpoints to control each step of connecting
 * and closing.
 */
#include "Net/MemoryTransport.h"

#include "Core/PlatformTime.h"
#include "NetTestUtil.h"

#include <gtest/gtest.h>

namespace
{
// Port 0 lets Listen pick a port, but Connect refuses it. Connecting therefore takes an address
// built from GetListenPort.
const FNetAddress Loopback{"127.0.0.1", 0};

// GoogleTest builds a new fixture for each test, so the network, its seed and its port numbers
// start afresh each time. The endpoints have no transport until Link or the test itself gives them
// one.
class MemoryTransport : public ::testing::Test
{
protected:
    // A listening endpoint and a client linked to it, both told about the link.
    void Link()
    {
        Server.Transport = Network.CreateTransport();
        Client.Transport = Network.CreateTransport();
        FString Error;
        ASSERT_TRUE(Server.Transport->Listen(Loopback, 8, Error)) << Error;
        ClientPeer = Client.Transport->Connect({"127.0.0.1", Server.Transport->GetListenPort()}, Error);
        ASSERT_NE(ClientPeer, NetPeerNone) << Error;
        // The request and its answer may need more than one round. The limit of 100 turns a link
        // that never comes up into a failed assert below instead of an endless loop.
        for (int32 I = 0; I < 100 && (Server.FirstConnected() == NetPeerNone || Client.FirstConnected() == NetPeerNone);
             ++I)
        {
            Pump(1);
        }
        ServerPeer = Server.FirstConnected();
        ASSERT_NE(ServerPeer, NetPeerNone);
        ASSERT_EQ(Client.FirstConnected(), ClientPeer);
        // Clears the connect events, so a test that starts with Link finds only what it caused
        // itself.
        Server.Events.clear();
        Client.Events.clear();
    }

    // Services the server first, then the client, in each round. On a link without delay, one
    // round delivers what both sides sent before the call.
    void Pump(int32 Times)
    {
        for (int32 I = 0; I < Times; ++I)
        {
            Server.Service();
            Client.Service();
        }
    }

    // Lists the numbers on one channel in order of arrival. Take does not remove events, so a
    // later call repeats the earlier numbers: the first test gets 1 and then, after another
    // packet, 1 and 5.
    std::vector<uint32> ReceivedNumbers(FTestEndpoint& Endpoint, ENetChannelType Channel)
    {
        std::vector<uint32> Out;
        for (const FNetTransportEvent& E : Endpoint.Take(ENetTransportEventType::Received))
        {
            if (E.Channel == Channel)
            {
                Out.push_back(NumberOf(E.Data));
            }
        }
        return Out;
    }

    // Declared before the endpoints, so it is destroyed after their transports. The seed decides
    // which packets are lost or held back.
    FMemoryNetwork Network{7};
    FTestEndpoint Server;
    FTestEndpoint Client;
    // The client's id for the link; ServerPeer is the server's id for the same link. Each is valid
    // only with its own transport.
    FNetPeerId ClientPeer = NetPeerNone;
    FNetPeerId ServerPeer = NetPeerNone;
};
} // namespace

TEST_F(MemoryTransport, LinksCarryBothChannelsBothWaysAndCloseOnce)
{
    Link();
    // The first port handed out by a new network, which is also where the range for dynamic ports
    // begins.
    EXPECT_EQ(Server.Transport->GetListenPort(), 49152);
    ASSERT_TRUE(Client.Send(ClientPeer, ENetChannelType::Reliable, Numbered(1, 300)));
    ASSERT_TRUE(Client.Send(ClientPeer, ENetChannelType::Unreliable, Numbered(2)));
    ASSERT_TRUE(Server.Send(ServerPeer, ENetChannelType::Reliable, Numbered(3)));
    ASSERT_TRUE(Server.Send(ServerPeer, ENetChannelType::Unreliable, Numbered(4)));
    Pump(1);
    const auto AtServer = Server.Take(ENetTransportEventType::Received, ServerPeer);
    // Without delay or jitter the packets arrive in the order sent, even across the two channels.
    ASSERT_EQ(AtServer.size(), 2u);
    EXPECT_EQ(AtServer[0].Channel, ENetChannelType::Reliable);
    EXPECT_EQ(AtServer[0].Data, Numbered(1, 300));
    EXPECT_EQ(AtServer[1].Channel, ENetChannelType::Unreliable);
    EXPECT_EQ(AtServer[1].Data, Numbered(2));
    EXPECT_EQ(ReceivedNumbers(Client, ENetChannelType::Reliable), std::vector<uint32>{3});
    EXPECT_EQ(ReceivedNumbers(Client, ENetChannelType::Unreliable), std::vector<uint32>{4});

    // Sent before the close, so it still arrives; nothing sent after it does.
    ASSERT_TRUE(Client.Send(ClientPeer, ENetChannelType::Reliable, Numbered(5)));
    Client.Transport->Disconnect(ClientPeer);
    // Sending is refused as soon as Disconnect has been called, before any service has reported
    // the end.
    EXPECT_FALSE(Client.Send(ClientPeer, ENetChannelType::Reliable, Numbered(6)));
    // The server has not heard of the close yet, so the result is not checked. What counts is that
    // 7 never reaches the client, whose list below stays at 3.
    Server.Send(ServerPeer, ENetChannelType::Reliable, Numbered(7));
    Pump(3);
    // 1 is from the first half of the test. 5 was sent before the close and arrives, while 6 was
    // refused.
    EXPECT_EQ(ReceivedNumbers(Server, ENetChannelType::Reliable), (std::vector<uint32>{1, 5}));
    EXPECT_EQ(ReceivedNumbers(Client, ENetChannelType::Reliable), std::vector<uint32>{3});
    const auto ClientEnd = Client.Take(ENetTransportEventType::Disconnected);
    const auto ServerEnd = Server.Take(ENetTransportEventType::Disconnected);
    ASSERT_EQ(ClientEnd.size(), 1u);
    EXPECT_EQ(ClientEnd[0].Reason, "closed");
    ASSERT_EQ(ServerEnd.size(), 1u);
    EXPECT_EQ(ServerEnd[0].Reason, "closed by the other side");
    EXPECT_FALSE(Server.Send(ServerPeer, ENetChannelType::Reliable, Numbered(8)));
    ExpectWellFormedLifecycles(Server.History, true);
    ExpectWellFormedLifecycles(Client.History, true);
}

TEST_F(MemoryTransport, ReliableKeepsItsOrderWhileUnreliableMayBeOvertaken)
{
    // Only the last value, the jitter, is set. Loss and both kinds of delay stay at zero, so any
    // change of order comes from jitter alone.
    Network.SetLinkSettings({0.0f, 0, 0.0, 6});
    Link();
    for (uint32 I = 0; I < 200; ++I)
    {
        Client.Send(ClientPeer, ENetChannelType::Reliable, Numbered(I));
        // Starts at 1000, so the unreliable numbers 1000 to 1199 cannot be mixed up with the
        // reliable 0 to 199.
        Client.Send(ClientPeer, ENetChannelType::Unreliable, Numbered(1000 + I));
        Pump(1);
    }
    // More rounds than the jitter of 6, so the last packets held back come out too.
    Pump(20);
    std::vector<uint32> Expected;
    for (uint32 I = 0; I < 200; ++I)
    {
        Expected.push_back(I);
    }
    EXPECT_EQ(ReceivedNumbers(Server, ENetChannelType::Reliable), Expected);

    const std::vector<uint32> Unreliable = ReceivedNumbers(Server, ENetChannelType::Unreliable);
    EXPECT_EQ(Unreliable.size(), 200u); // no loss configured
    int32 Overtaken = 0;
    for (std::size_t I = 1; I < Unreliable.size(); ++I)
    {
        // Counts places where the number drops. For 1003, 1001, 1002 that is one, though 1003
        // overtook two packets.
        Overtaken += Unreliable[I] < Unreliable[I - 1] ? 1 : 0;
    }
    EXPECT_GT(Overtaken, 10);
}

TEST_F(MemoryTransport, LossTakesOnlyUnreliablePacketsAndRepeatsWithItsSeed)
{
    // Builds its own network on each call, so the seed starts from the beginning and runs can be
    // compared. Returns the unreliable numbers that got through.
    const auto Run = [](uint64 Seed, float Loss) {
        FMemoryNetwork Net(Seed);
        Net.SetLinkSettings({Loss, 0, 0.0, 0});
        FTestEndpoint A{Net.CreateTransport(), {}, {}};
        FTestEndpoint B{Net.CreateTransport(), {}, {}};
        FString Error;
        EXPECT_TRUE(A.Transport->Listen(Loopback, 1, Error));
        const FNetPeerId ToA = B.Transport->Connect({"127.0.0.1", A.Transport->GetListenPort()}, Error);
        // The listener goes first: it has to take the request before the other side can find an
        // answer. The link comes up even at a loss of 1.0, so connecting is not subject to loss.
        A.Service();
        B.Service();
        EXPECT_EQ(B.FirstConnected(), ToA);
        for (uint32 I = 0; I < 1000; ++I)
        {
            B.Send(ToA, ENetChannelType::Unreliable, Numbered(I));
            B.Send(ToA, ENetChannelType::Reliable, Numbered(I));
        }
        A.Service();
        std::vector<uint32> Reliable;
        std::vector<uint32> Unreliable;
        for (const FNetTransportEvent& E : A.Take(ENetTransportEventType::Received))
        {
            (E.Channel == ENetChannelType::Reliable ? Reliable : Unreliable).push_back(NumberOf(E.Data));
        }
        EXPECT_EQ(Reliable.size(), 1000u);
        // Each unreliable packet either arrived or was counted as lost. As all 1000 reliable ones
        // arrived, the counter holds unreliable packets only.
        EXPECT_EQ(Unreliable.size() + Net.GetLostPackets(), 1000u);
        return Unreliable;
    };
    const std::vector<uint32> Half = Run(7, 0.5f);
    // With 1000 packets at one half, 500 are expected with a standard deviation of about 16, so
    // the bounds lie some five deviations out.
    EXPECT_GT(Half.size(), 420u);
    EXPECT_LT(Half.size(), 580u);
    EXPECT_TRUE(std::is_sorted(Half.begin(), Half.end())); // no jitter: loss alone never reorders
    // The same seed must lose the very same packets, and another seed different ones.
    EXPECT_EQ(Run(7, 0.5f), Half);
    EXPECT_NE(Run(8, 0.5f), Half);
    EXPECT_TRUE(Run(7, 1.0f).empty());
    EXPECT_EQ(Run(7, 0.0f).size(), 1000u);
}

TEST_F(MemoryTransport, DelayCountsTheReceiversServicesAndTheClock)
{
    FManualClock Clock;
    // Declared after Clock and so destroyed before it, which keeps the clock alive for as long as
    // it is in use.
    FScopedPlatformClock UseClock(Clock);
    Link();
    // Set after Link, so connecting is not slowed down and only packets sent from here on are
    // delayed.
    Network.SetLinkSettings({0.0f, 3, 0.0, 0});
    Client.Send(ClientPeer, ENetChannelType::Unreliable, Numbered(1));
    // A delay of 3 means three services without the packet and delivery on the fourth. The client
    // is not serviced at all, so only the receiver's services count.
    for (int32 I = 0; I < 3; ++I)
    {
        Server.Service();
        EXPECT_TRUE(Server.Take(ENetTransportEventType::Received).empty()) << "service " << I + 1;
    }
    Server.Service();
    EXPECT_EQ(Server.Take(ENetTransportEventType::Received).size(), 1u);

    Network.SetLinkSettings({0.0f, 0, 0.25, 0});
    Server.Events.clear();
    Client.Send(ClientPeer, ENetChannelType::Reliable, Numbered(2));
    Server.Service();
    // 0.2 seconds is short of the 0.25 second delay. The further 0.06 below makes 0.26, and the
    // next service delivers.
    Clock.AdvanceSeconds(0.2);
    Server.Service();
    EXPECT_TRUE(Server.Take(ENetTransportEventType::Received).empty());
    Clock.AdvanceSeconds(0.06);
    Server.Service();
    EXPECT_EQ(Server.Take(ENetTransportEventType::Received).size(), 1u);
}

TEST_F(MemoryTransport, ConnectsThatNobodyAnswersTimeOut)
{
    FManualClock Clock;
    FScopedPlatformClock UseClock(Clock);
    FNetTransportSettings Settings;
    Settings.ConnectTimeoutSeconds = 2.0;

    // Nobody listens on that port.
    FTestEndpoint Lonely{Network.CreateTransport(Settings), {}, {}};
    FString Error;
    const FNetPeerId Peer = Lonely.Transport->Connect({"127.0.0.1", 4000}, Error);
    ASSERT_NE(Peer, NetPeerNone) << Error;
    Lonely.Service();
    // 1.9 seconds is still within the limit of 2.0, so nothing is reported. Another 0.2 makes 2.1
    // and the attempt ends.
    Clock.AdvanceSeconds(1.9);
    Lonely.Service();
    EXPECT_TRUE(Lonely.Events.empty());
    Clock.AdvanceSeconds(0.2);
    Lonely.Service();
    ASSERT_EQ(Lonely.Events.size(), 1u);
    EXPECT_EQ(Lonely.Events[0].Type, ENetTransportEventType::Disconnected);
    EXPECT_EQ(Lonely.Events[0].Reason, "the connection timed out");

    // A full listener does not answer either.
    FTestEndpoint Listener{Network.CreateTransport(), {}, {}};
    ASSERT_TRUE(Listener.Transport->Listen({"127.0.0.1", 5000}, 1, Error)) << Error;
    FTestEndpoint First{Network.CreateTransport(Settings), {}, {}};
    FTestEndpoint Second{Network.CreateTransport(Settings), {}, {}};
    // The listener has room for one link. First asks first and gets it, so Second is left without
    // an answer.
    First.Transport->Connect({"127.0.0.1", 5000}, Error);
    Second.Transport->Connect({"127.0.0.1", 5000}, Error);
    for (int32 I = 0; I < 3; ++I)
    {
        Listener.Service();
        First.Service();
        Second.Service();
    }
    EXPECT_EQ(Listener.Take(ENetTransportEventType::Connected).size(), 1u);
    EXPECT_EQ(First.Take(ENetTransportEventType::Connected).size(), 1u);
    EXPECT_TRUE(Second.Events.empty());
    // Past the limit for both clients. Only Second ends, since the connect timeout no longer
    // applies to a link that is up.
    Clock.AdvanceSeconds(2.5);
    Second.Service();
    First.Service();
    EXPECT_EQ(Second.Take(ENetTransportEventType::Disconnected).size(), 1u);
    EXPECT_TRUE(First.Take(ENetTransportEventType::Disconnected).empty());
}

TEST_F(MemoryTransport, AbandonedConnectsAndVanishedTransportsEndEveryLinkOnce)
{
    Server.Transport = Network.CreateTransport();
    FString Error;
    ASSERT_TRUE(Server.Transport->Listen(Loopback, 8, Error));
    const uint16 Port = Server.Transport->GetListenPort();

    // Given up before the answer: the server's side is closed when the answer bounces.
    Client.Transport = Network.CreateTransport();
    const FNetPeerId Abandoned = Client.Transport->Connect({"127.0.0.1", Port}, Error);
    Client.Transport->Disconnect(Abandoned);
    // The client gave up before any service, so it reports an end but no connect. The server takes
    // the waiting request, reports the link, and closes it when its answer finds nobody.
    Pump(4);
    EXPECT_TRUE(Client.Take(ENetTransportEventType::Connected).empty());
    EXPECT_EQ(Client.Take(ENetTransportEventType::Disconnected).size(), 1u);
    EXPECT_EQ(Server.Take(ENetTransportEventType::Connected).size(), 1u);
    EXPECT_EQ(Server.Take(ENetTransportEventType::Disconnected).size(), 1u);

    // A transport that disappears ends its links on the other side.
    FTestEndpoint Other{Network.CreateTransport(), {}, {}};
    const FNetPeerId ToServer = Other.Transport->Connect({"127.0.0.1", Port}, Error);
    Server.Service();
    Other.Service();
    ASSERT_EQ(Other.FirstConnected(), ToServer);
    // Destroys the transport without a Disconnect. Server has none from here on, so Pump must not
    // be called again and only Other is serviced.
    Server.Transport.reset();
    Other.Service();
    const auto Lost = Other.Take(ENetTransportEventType::Disconnected);
    ASSERT_EQ(Lost.size(), 1u);
    EXPECT_EQ(Lost[0].Reason, "the connection was lost");
    EXPECT_FALSE(Other.Send(ToServer, ENetChannelType::Reliable, Numbered(1)));
    ExpectWellFormedLifecycles(Server.History, false); // destroyed: no events of its own
    ExpectWellFormedLifecycles(Client.History, true);
    ExpectWellFormedLifecycles(Other.History, true);
}

TEST_F(MemoryTransport, RefusesWhatItCannotDo)
{
    Link();
    FString Error;
    EXPECT_FALSE(Server.Transport->Listen(Loopback, 8, Error));
    EXPECT_EQ(Error, "already listening");
    EXPECT_FALSE(Client.Transport->Listen(Loopback, 8, Error));
    EXPECT_EQ(Error, "cannot listen after connecting");
    // Client already holds its link to Server, and a transport that does not listen has no room
    // for a second.
    EXPECT_EQ(Client.Transport->Connect({"127.0.0.1", 1}, Error), NetPeerNone);
    EXPECT_EQ(Error, "no free link for another connection");

    auto Third = Network.CreateTransport();
    EXPECT_FALSE(Third->Listen({"127.0.0.1", Server.Transport->GetListenPort()}, 1, Error));
    EXPECT_NE(Error.find("in use"), FString::npos) << Error;
    EXPECT_FALSE(Third->Listen({"bad host", 1}, 1, Error));
    // A listener that allows no links is refused, and so is connecting to port 0 below, though
    // Listen accepts that port.
    EXPECT_FALSE(Third->Listen(Loopback, 0, Error));
    EXPECT_EQ(Third->Connect({"127.0.0.1", 0}, Error), NetPeerNone);

    EXPECT_FALSE(Client.Send(ClientPeer, ENetChannelType::Reliable, {}));
    // Tries both sides of the limit: one byte over is refused, exactly NetMaxPacketBytes goes
    // through.
    EXPECT_FALSE(Client.Send(ClientPeer, ENetChannelType::Reliable, std::vector<uint8>(NetMaxPacketBytes + 1, 1)));
    EXPECT_TRUE(Client.Send(ClientPeer, ENetChannelType::Reliable, std::vector<uint8>(NetMaxPacketBytes, 1)));
    EXPECT_FALSE(Client.Send(ClientPeer + 100, ENetChannelType::Reliable, Numbered(1)));
    Client.Transport->Disconnect(ClientPeer + 100); // unknown: ignored
    Pump(1);
    // Of the four sends above only the one of exactly the maximum size was accepted, so one packet
    // arrives. The link is still up after the disconnect with an unknown id.
    EXPECT_EQ(Server.Take(ENetTransportEventType::Received).size(), 1u);
    EXPECT_TRUE(Client.Take(ENetTransportEventType::Disconnected).empty());
}
