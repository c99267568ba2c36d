/*
 * Drives the ENet transport, and the client and server sessions built on it, over real loopback
 * sockets. Each test services both ends itself from one thread: PumpUntil runs a step for the
 * endpoints, then checks a condition on what they have gathered. A server listens on port 0 and
 * its real port is read back for the connect, so listening has to come first. Where one end must
 * misbehave or vanish, a raw ENet host or a bare transport takes the place of the normal client.
 */
#include "Net/EnetTransport.h"
#include "Net/NetClient.h"
#include "Net/NetServer.h"

#include "Core/PlatformTime.h"
#include "NetTestUtil.h"

#include <enet/enet.h>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

// Real UDP sockets on 127.0.0.1 and ports the system picks. Every wait has a deadline,
// so a broken link fails the test instead of hanging it.
namespace
{
// Has to stay well above the 0.3 and 0.5 second timeouts that tests below set, or PumpUntil would
// give up before the expected event could come.
constexpr double WaitSeconds = 10.0;

// Runs Step until Done holds or the deadline passes; true when Done held.
bool PumpUntil(const std::function<void()>& Step, const std::function<bool()>& Done)
{
    const double Deadline = FPlatformTime::Seconds() + WaitSeconds;
    while (FPlatformTime::Seconds() < Deadline)
    {
        // Step runs before Done, so the condition sees what this round brought in. Even a
        // condition that already holds costs one step.
        Step();
        if (Done())
        {
            return true;
        }
        // Gives the sockets time to deliver and keeps the loop from spinning. At 1 ms or more a
        // round, the 10 second limit allows about 10000 rounds at most.
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

// Turns a message into the bytes a session would send, for peers that have no session of their
// own. A failed encoding marks the test as failed but still returns, since ASSERT cannot be used
// in a function that returns a value.
std::vector<uint8> Encoded(const FNetMessage& Message)
{
    std::vector<uint8> Bytes;
    FString Error;
    EXPECT_TRUE(EncodeNetMessage(Message, Bytes, Error)) << Error;
    return Bytes;
}

// A port that was free a moment ago: bound by the system's choice, then released.
uint16 UnusedPort()
{
    FEnetTransport Probe;
    FString Error;
    EXPECT_TRUE(Probe.Listen({"127.0.0.1", 0}, 1, Error)) << Error;
    return Probe.GetListenPort();
}

// A session client on its own ENet transport, with the events its ticks have produced. The test
// never clears Events, so Count covers the client's whole life.
struct FSessionClient
{
    std::unique_ptr<FNetClient> Client = std::make_unique<FNetClient>(std::make_unique<FEnetTransport>());
    std::vector<FNetSessionEvent> Events;

    size_t Count(ENetSessionEventType Type) const
    {
        return static_cast<size_t>(std::count_if(Events.begin(), Events.end(),
                                                 [Type](const FNetSessionEvent& E) { return E.Type == Type; }));
    }
};
} // namespace

TEST(EnetLoopback, LinksCarryBothChannelsAndCloseCleanly)
{
    FTestEndpoint Server{std::make_unique<FEnetTransport>(), {}, {}};
    FTestEndpoint Client{std::make_unique<FEnetTransport>(), {}, {}};
    FString Error;
    ASSERT_TRUE(Server.Transport->Listen({"127.0.0.1", 0}, 4, Error)) << Error;
    const uint16 Port = Server.Transport->GetListenPort();
    ASSERT_NE(Port, 0);
    // Connect only starts the link. The id is valid at once, but the link is up only when a
    // Connected event with the same id arrives.
    const FNetPeerId ToServer = Client.Transport->Connect({"127.0.0.1", Port}, Error);
    ASSERT_NE(ToServer, NetPeerNone) << Error;
    const auto Both = [&] {
        Server.Service();
        Client.Service();
    };
    // The two sides learn of the link in different rounds, so both have to be waited for.
    ASSERT_TRUE(PumpUntil(Both, [&] { return Server.FirstConnected() != NetPeerNone && Client.FirstConnected() != NetPeerNone; }));
    // Each side has its own id for the one link: ToServer is used only with Client, ToClient only
    // with Server.
    const FNetPeerId ToClient = Server.FirstConnected();
    EXPECT_EQ(Client.FirstConnected(), ToServer);

    // Reliable: in order, one of them far above a datagram (sent in fragments).
    for (uint32 I = 0; I < 50; ++I)
    {
        // Number 20 has 200000 bytes. A UDP datagram holds at most 65507, so it takes at least
        // four, and numbers 21 to 49 must still come out after it.
        ASSERT_TRUE(Client.Send(ToServer, ENetChannelType::Reliable, Numbered(I, I == 20 ? 200000 : 16)));
    }
    // Take leaves the events in place, so the condition can ask again each round and the next line
    // gets the same packets. Waiting for at least 50 and then asserting exactly 50 also catches a
    // duplicate that has arrived by then.
    ASSERT_TRUE(PumpUntil(Both, [&] { return Server.Take(ENetTransportEventType::Received).size() >= 50; }));
    const auto Reliable = Server.Take(ENetTransportEventType::Received);
    ASSERT_EQ(Reliable.size(), 50u);
    for (uint32 I = 0; I < 50; ++I)
    {
        EXPECT_EQ(Reliable[I].Channel, ENetChannelType::Reliable);
        EXPECT_EQ(Reliable[I].Data, Numbered(I, I == 20 ? 200000 : 16)) << I;
    }

    // Unreliable, small and fragmented, the other way; sent again until one of each
    // arrives, since the channel may drop them.
    const std::vector<uint8> Small = Numbered(7, 8);
    const std::vector<uint8> Large = Numbered(8, 5000);
    bool bSmall = false;
    bool bLarge = false;
    // Each round sends both packets again and looks through everything received so far. The flags
    // only go from false to true, so the two sizes may arrive in different rounds.
    ASSERT_TRUE(PumpUntil(
        [&] {
            Server.Send(ToClient, ENetChannelType::Unreliable, Small);
            Server.Send(ToClient, ENetChannelType::Unreliable, Large);
            Both();
        },
        [&] {
            for (const FNetTransportEvent& E : Client.Take(ENetTransportEventType::Received))
            {
                EXPECT_EQ(E.Channel, ENetChannelType::Unreliable);
                bSmall = bSmall || E.Data == Small;
                bLarge = bLarge || E.Data == Large;
            }
            return bSmall && bLarge;
        }));

    // A close lets the reliable packet before it through.
    ASSERT_TRUE(Client.Send(ToServer, ENetChannelType::Reliable, Numbered(99)));
    // No step runs between the send and this call, so the close is requested before the test has
    // pumped packet 99 through.
    Client.Transport->Disconnect(ToServer);
    ASSERT_TRUE(PumpUntil(Both, [&] {
        return !Server.Take(ENetTransportEventType::Disconnected).empty() &&
               !Client.Take(ENetTransportEventType::Disconnected).empty();
    }));
    // The server's list still holds 0 to 49 from above, so 99 has to be its last entry.
    EXPECT_EQ(NumberOf(Server.Take(ENetTransportEventType::Received).back().Data), 99u);
    // The reason depends on the side: the one that called Disconnect gets the short text, the
    // other learns that its partner closed.
    EXPECT_EQ(Server.Take(ENetTransportEventType::Disconnected)[0].Reason, "closed by the other side");
    EXPECT_EQ(Client.Take(ENetTransportEventType::Disconnected)[0].Reason, "closed");
    ExpectWellFormedLifecycles(Server.History, true);
    ExpectWellFormedLifecycles(Client.History, true);
}

TEST(EnetLoopback, ConnectsThatNobodyAnswersTimeOut)
{
    FNetTransportSettings Settings;
    Settings.ConnectTimeoutSeconds = 0.3;
    FTestEndpoint Client{std::make_unique<FEnetTransport>(Settings), {}, {}};
    FString Error;
    // Connecting to a silent port is not an error at this point. A valid id comes back, and the
    // failure follows later as an event.
    const FNetPeerId Peer = Client.Transport->Connect({"127.0.0.1", UnusedPort()}, Error);
    ASSERT_NE(Peer, NetPeerNone) << Error;
    // Waits for any event at all, so an unexpected Connected would end the wait too and fail the
    // checks below.
    ASSERT_TRUE(PumpUntil([&] { Client.Service(); }, [&] { return !Client.Events.empty(); }));
    ASSERT_EQ(Client.Events.size(), 1u);
    EXPECT_EQ(Client.Events[0].Type, ENetTransportEventType::Disconnected);
    EXPECT_EQ(Client.Events[0].Reason, "the connection timed out");

    // A host name that cannot be resolved fails at once with NetPeerNone, without waiting for a
    // timeout.
    EXPECT_EQ(Client.Transport->Connect({"no host here", 7777}, Error), NetPeerNone);
    FEnetTransport Busy;
    // Holder must still be alive while Busy tries its port, so both calls sit inside the lambda.
    // Error is shared, and Busy's refusal is the last to write it, which is the text checked
    // below.
    const uint16 Port = [&] {
        FEnetTransport Holder;
        EXPECT_TRUE(Holder.Listen({"127.0.0.1", 0}, 1, Error));
        // Two listeners on one port: the second is refused.
        EXPECT_FALSE(Busy.Listen({"127.0.0.1", Holder.GetListenPort()}, 1, Error));
        return Holder.GetListenPort();
    }();
    EXPECT_NE(Error.find("cannot bind"), FString::npos) << Error << " port " << Port;
}

// A client that is not ours, speaking through ENet directly, sends a packet whose
// reliability does not match its channel: only its link is dropped.
TEST(EnetLoopback, APacketOnTheWrongChannelDropsItsLink)
{
    FTestEndpoint Server{std::make_unique<FEnetTransport>(), {}, {}};
    FTestEndpoint Good{std::make_unique<FEnetTransport>(), {}, {}};
    FString Error;
    ASSERT_TRUE(Server.Transport->Listen({"127.0.0.1", 0}, 4, Error)) << Error;
    const FNetPeerId GoodPeer = Good.Transport->Connect({"127.0.0.1", Server.Transport->GetListenPort()}, Error);

    // A null address makes a host that can only connect out, here with one peer and two channels.
    // The zeros set no bandwidth limit.
    ENetHost* Rogue = enet_host_create(nullptr, 1, 2, 0, 0);
    ASSERT_NE(Rogue, nullptr);
    ENetAddress To{};
    enet_address_set_host_ip(&To, "127.0.0.1");
    // ENet takes the port in host byte order, so it needs no conversion.
    To.port = Server.Transport->GetListenPort();
    ENetPeer* RoguePeer = enet_host_connect(Rogue, &To, 2, 0);
    bool bRogueUp = false;
    bool bRogueDown = false;
    const auto Step = [&] {
        Server.Service();
        Good.Service();
        ENetEvent Event;
        // With a timeout of 0 the call returns at once. The loop takes events until none is left
        // or ENet reports an error.
        while (enet_host_service(Rogue, &Event, 0) > 0)
        {
            bRogueUp = bRogueUp || Event.type == ENET_EVENT_TYPE_CONNECT;
            bRogueDown = bRogueDown || Event.type == ENET_EVENT_TYPE_DISCONNECT;
            if (Event.type == ENET_EVENT_TYPE_RECEIVE)
            {
                // ENet hands a received packet over to the caller, who must destroy it.
                enet_packet_destroy(Event.packet);
            }
        }
    };
    // Which of the two reaches the server first is not fixed, so the server's links are counted
    // instead of matched by id.
    ASSERT_TRUE(PumpUntil(Step, [&] {
        return bRogueUp && Good.FirstConnected() == GoodPeer && Server.Take(ENetTransportEventType::Connected).size() == 2;
    }));
    const std::vector<uint8> Hello = Encoded(FNetHello{});
    // The bytes are a proper hello and only the flags are wrong: 0 means unreliable, while channel
    // 0 is for reliable packets. The packet goes out when Step next services the rogue host.
    enet_peer_send(RoguePeer, 0, enet_packet_create(Hello.data(), Hello.size(), 0));
    ASSERT_TRUE(PumpUntil(Step, [&] { return bRogueDown; }));
    const auto Dropped = Server.Take(ENetTransportEventType::Disconnected);
    // Exactly one link ended, so the good client's link was not taken down with it. The packet
    // itself must not show up as received either.
    ASSERT_EQ(Dropped.size(), 1u);
    EXPECT_EQ(Dropped[0].Reason, "an unreliable packet on channel 0");
    EXPECT_TRUE(Server.Take(ENetTransportEventType::Received).empty());

    // The good link still works.
    ASSERT_TRUE(Good.Send(GoodPeer, ENetChannelType::Reliable, Numbered(1)));
    ASSERT_TRUE(PumpUntil(Step, [&] { return Server.Take(ENetTransportEventType::Received).size() == 1; }));
    enet_host_destroy(Rogue);
}

TEST(EnetLoopback, APeerThatFallsSilentIsLost)
{
    FNetTransportSettings Settings;
    // Short, so that the silence is noticed long before PumpUntil's own deadline.
    Settings.PeerTimeoutSeconds = 0.5;
    FTestEndpoint Server{std::make_unique<FEnetTransport>(Settings), {}, {}};
    FString Error;
    ASSERT_TRUE(Server.Transport->Listen({"127.0.0.1", 0}, 2, Error)) << Error;
    ENetHost* Vanishing = enet_host_create(nullptr, 1, 2, 0, 0);
    ASSERT_NE(Vanishing, nullptr);
    ENetAddress To{};
    enet_address_set_host_ip(&To, "127.0.0.1");
    To.port = Server.Transport->GetListenPort();
    enet_host_connect(Vanishing, &To, 2, 0);
    bool bUp = false;
    ASSERT_TRUE(PumpUntil(
        [&] {
            Server.Service();
            ENetEvent Event;
            while (enet_host_service(Vanishing, &Event, 0) > 0)
            {
                bUp = bUp || Event.type == ENET_EVENT_TYPE_CONNECT;
            }
        },
        [&] { return bUp && Server.FirstConnected() != NetPeerNone; }));
    // Gone without a word: its socket closes, its peers are reset silently.
    enet_host_destroy(Vanishing);
    // Only the server is stepped, as the other end no longer exists. The loss has to be found by
    // the server's own timeout.
    ASSERT_TRUE(PumpUntil([&] { Server.Service(); },
                          [&] { return !Server.Take(ENetTransportEventType::Disconnected).empty(); }));
    // This text sets a timeout apart from a proper close, which reads "closed by the other side".
    EXPECT_EQ(Server.Take(ENetTransportEventType::Disconnected)[0].Reason, "the connection was lost");
}

TEST(EnetLoopback, SessionsSurviveAMalformedPeerAndAFullServer)
{
    FNetServer Server(std::make_unique<FEnetTransport>());
    FNetServerSettings Settings;
    Settings.Port = 0;
    // Good and Bad fill both places at first. Once Bad is thrown out Second takes its place, so
    // Third is one too many.
    Settings.MaxClients = 2;
    Settings.MapName = "Dungeon";
    FString Error;
    ASSERT_TRUE(Server.Start(Settings, Error)) << Error;
    const FNetAddress Address{"127.0.0.1", Server.GetPort()};
    std::vector<FNetSessionEvent> ServerEvents;

    FSessionClient Good;
    ASSERT_TRUE(Good.Client->Connect(Address, Error, WaitSeconds)) << Error;
    // A bare transport without a session, so the test has to send the hello itself and can send
    // any message it likes.
    FTestEndpoint Bad{std::make_unique<FEnetTransport>(), {}, {}};
    const FNetPeerId BadPeer = Bad.Transport->Connect(Address, Error);
    const auto Step = [&] {
        Server.Tick(ServerEvents);
        Good.Client->Tick(Good.Events);
        Bad.Service();
    };
    // Good has to finish the whole join, while Bad needs only its transport link.
    ASSERT_TRUE(PumpUntil(Step, [&] { return Good.Client->GetState() == ENetClientState::Connected && Bad.FirstConnected() == BadPeer; }));
    EXPECT_EQ(Good.Client->GetMapName(), "Dungeon");

    // The bad peer joins properly, then sends a spawn, which only a server may send.
    Bad.Send(BadPeer, ENetChannelType::Reliable, Encoded(FNetHello{}));
    FNetSpawnActor Spawn;
    Spawn.NetId = 1;
    Spawn.StableName = "QuarnDungeon_1";
    // Sent right behind the hello with no step between. The reliable channel keeps the order, so
    // the server handles the hello first.
    Bad.Send(BadPeer, ENetChannelType::Reliable, Encoded(Spawn));
    ASSERT_TRUE(PumpUntil(Step, [&] { return !Bad.Take(ENetTransportEventType::Disconnected).empty(); }));
    const auto Left = std::count_if(ServerEvents.begin(), ServerEvents.end(), [](const FNetSessionEvent& E) {
        return E.Type == ENetSessionEventType::Left && E.Reason == "a client may not send SpawnActor";
    });
    EXPECT_EQ(Left, 1);
    ASSERT_EQ(Server.GetNumClients(), 1);

    // A second and a third real client: the third finds the server full.
    FSessionClient Second;
    FSessionClient Third;
    // Uses a host name instead of an address, so name lookup is covered as well.
    ASSERT_TRUE(Second.Client->Connect({"localhost", Address.Port}, Error, WaitSeconds)) << Error;
    ASSERT_TRUE(PumpUntil(
        [&] {
            // Step knows only the server, Good and Bad. Later clients are ticked next to it, since
            // a client makes no progress without its Tick.
            Step();
            Second.Client->Tick(Second.Events);
        },
        [&] { return Second.Client->GetState() == ENetClientState::Connected; }));
    ASSERT_TRUE(Third.Client->Connect(Address, Error, WaitSeconds));
    // The refusal reaches Third as a disconnect that carries its reason, so the client can tell a
    // full server from a silent one.
    ASSERT_TRUE(PumpUntil(
        [&] {
            Step();
            Second.Client->Tick(Second.Events);
            Third.Client->Tick(Third.Events);
        },
        [&] { return Third.Client->GetState() == ENetClientState::Disconnected; }));
    EXPECT_EQ(Third.Client->GetDisconnectReason(), "the server is full");

    // The two joined clients still hear the server and are heard.
    ASSERT_TRUE(Server.Broadcast(FNetMovement{3, 1, FVector(1, 2, 3), FRotator(), FVector()}));
    ASSERT_TRUE(Server.Broadcast(FNetDestroyActor{3}));
    ASSERT_TRUE(Second.Client->Send(FNetRpc{2, FNetFieldRef::ByName("ServerInteract"), "[null]", true}));
    // Drops older messages so that only the RPC can satisfy bHeard. The server has not ticked
    // since the send, so the RPC cannot be lost here.
    ServerEvents.clear();
    ASSERT_TRUE(PumpUntil(
        [&] {
            Step();
            Second.Client->Tick(Second.Events);
        },
        [&] {
            const bool bHeard = std::any_of(ServerEvents.begin(), ServerEvents.end(), [&](const FNetSessionEvent& E) {
                return E.Type == ENetSessionEventType::Message && E.Connection == Second.Client->GetConnectionId();
            });
            // Only the destroy message is waited for; whether the movement arrived is not checked.
            const auto Destroyed = [](const FSessionClient& C) {
                return std::any_of(C.Events.begin(), C.Events.end(), [](const FNetSessionEvent& E) {
                    return std::holds_alternative<FNetDestroyActor>(E.Message);
                });
            };
            return bHeard && Destroyed(Good) && Destroyed(Second);
        }));

    // A server that goes away tells its clients at once.
    ServerEvents.clear();
    // Step goes on ticking the server after Stop, and both clients must end with the reason given
    // here.
    Server.Stop("shutting down");
    ASSERT_TRUE(PumpUntil(
        [&] {
            Step();
            Second.Client->Tick(Second.Events);
        },
        [&] {
            return Good.Client->GetState() == ENetClientState::Disconnected &&
                   Second.Client->GetState() == ENetClientState::Disconnected;
        }));
    EXPECT_EQ(Good.Client->GetDisconnectReason(), "shutting down");
    // Each joined client reports its end once. Third was turned away, so it must never have
    // reported a join.
    EXPECT_EQ(Good.Count(ENetSessionEventType::Left), 1u);
    EXPECT_EQ(Second.Count(ENetSessionEventType::Left), 1u);
    EXPECT_EQ(Third.Count(ENetSessionEventType::Joined), 0u);
}
