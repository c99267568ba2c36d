/*
 * Runs a real server and real clients against each other over an in-memory network, so whole
 * sessions can be stepped by hand in one thread. The fixture owns the network, the server and the
 * connected ends; its pump ticks them in turn, and session events pile up in lists that the tests
 * count and clear. Raw transport ends without session logic stand in for peers that break the
 * protocol, on the client side and, in one test, on the server side. The tests follow a session
 * from the handshake through traffic to its end, covering refusals, timeouts, stated reasons and a
 * poor link. Sending or connecting takes effect at the other end only after both sides have been
 * ticked.
 */
#include "Net/MemoryTransport.h"
#include "Net/NetClient.h"
#include "Net/NetServer.h"

#include "Core/PlatformTime.h"
#include "NetTestUtil.h"

#include <gtest/gtest.h>

namespace
{
std::vector<uint8> Encoded(const FNetMessage& Message)
{
    std::vector<uint8> Bytes;
    FString Error;
    EXPECT_TRUE(EncodeNetMessage(Message, Bytes, Error)) << Error;
    return Bytes;
}

// Pairs a client with the events it has reported. The list grows across ticks until a test clears
// it, so a count covers everything since the last clear.
struct FTestClient
{
    std::unique_ptr<FNetClient> Client;
    std::vector<FNetSessionEvent> Events;

    void Tick() { Client->Tick(Events); }
};

// Passing no connection matches events of all connections. For that reason the filter cannot be
// used to look for events that carry NetConnectionNone itself.
std::vector<FNetSessionEvent> OfType(const std::vector<FNetSessionEvent>& Events, ENetSessionEventType Type,
                                     FNetConnectionId Connection = NetConnectionNone)
{
    std::vector<FNetSessionEvent> Out;
    for (const FNetSessionEvent& E : Events)
    {
        if (E.Type == Type && (Connection == NetConnectionNone || E.Connection == Connection))
        {
            Out.push_back(E);
        }
    }
    return Out;
}

class NetSession : public ::testing::Test
{
protected:
    void SetUp() override { StartServer(16); }

    // Replaces any server started before, so a test can call it again for other limits. It must
    // run before clients are added, because they connect to the address stored here.
    void StartServer(int32 MaxClients)
    {
        Server = std::make_unique<FNetServer>(Network.CreateTransport());
        FNetServerSettings Settings;
        // Port 0 leaves the choice to the transport, so the real port can be read only after Start
        // has succeeded.
        Settings.Port = 0;
        Settings.MaxClients = MaxClients;
        Settings.MapName = "/Game/Maps/Dungeon";
        FString Error;
        ASSERT_TRUE(Server->Start(Settings, Error)) << Error;
        Address = {"127.0.0.1", Server->GetPort()};
    }

    // Connect merely begins the handshake, so the client is not usable until the test has pumped.
    // The returned reference survives later calls, because growing the vector moves the pointers
    // and not the clients they own.
    FTestClient& AddClient(double TimeoutSeconds = 10.0)
    {
        Clients.push_back(std::make_unique<FTestClient>());
        FTestClient& C = *Clients.back();
        C.Client = std::make_unique<FNetClient>(Network.CreateTransport());
        FString Error;
        EXPECT_TRUE(C.Client->Connect(Address, Error, TimeoutSeconds)) << Error;
        return C;
    }

    // A bare transport linked to the server, for saying things a client never would.
    FTestEndpoint& AddRawPeer()
    {
        RawPeers.push_back(std::make_unique<FTestEndpoint>());
        FTestEndpoint& Raw = *RawPeers.back();
        Raw.Transport = Network.CreateTransport();
        FString Error;
        // Overwritten by each new raw peer. A test that needs the id for longer must copy it
        // before adding another.
        RawServerPeer = Raw.Transport->Connect(Address, Error);
        EXPECT_NE(RawServerPeer, NetPeerNone) << Error;
        return Raw;
    }

    // One round ticks the server, then the clients, then the raw peers. An exchange such as hello
    // and welcome needs several rounds, since an answer is picked up when its receiver is next
    // ticked. Ends that a test creates locally are not in these lists and must be ticked by the
    // test.
    void Pump(int32 Times = 4)
    {
        for (int32 I = 0; I < Times; ++I)
        {
            Server->Tick(ServerEvents);
            for (auto& C : Clients)
            {
                C->Tick();
            }
            for (auto& Raw : RawPeers)
            {
                Raw->Service();
            }
        }
    }

    // Declared first so that it is destroyed last, after the server, clients and raw peers whose
    // transports it created.
    FMemoryNetwork Network{11};
    std::unique_ptr<FNetServer> Server;
    FNetAddress Address;
    std::vector<FNetSessionEvent> ServerEvents;
    std::vector<std::unique_ptr<FTestClient>> Clients;
    std::vector<std::unique_ptr<FTestEndpoint>> RawPeers;
    FNetPeerId RawServerPeer = NetPeerNone;
};
} // namespace

TEST_F(NetSession, ClientsJoinInOrderAndMessagesFlowBothWays)
{
    FTestClient& A = AddClient();
    // Pumping between the two additions lets A finish its handshake first, which makes the ids 1
    // and 2 predictable.
    Pump();
    FTestClient& B = AddClient();
    Pump();
    ASSERT_EQ(A.Client->GetState(), ENetClientState::Connected);
    ASSERT_EQ(B.Client->GetState(), ENetClientState::Connected);
    EXPECT_EQ(A.Client->GetConnectionId(), 1u);
    EXPECT_EQ(B.Client->GetConnectionId(), 2u);
    EXPECT_EQ(A.Client->GetMapName(), "/Game/Maps/Dungeon");
    EXPECT_EQ(OfType(A.Events, ENetSessionEventType::Joined).size(), 1u);
    const auto Joined = OfType(ServerEvents, ENetSessionEventType::Joined);
    ASSERT_EQ(Joined.size(), 2u);
    EXPECT_EQ(Joined[0].Connection, 1u);
    EXPECT_EQ(Joined[1].Connection, 2u);
    EXPECT_EQ(Server->GetClients(), (std::vector<FNetConnectionId>{1, 2}));

    // Client to server: requests and movement, tagged with the sender.
    ASSERT_TRUE(B.Client->Send(FNetRpc{4, FNetFieldRef::ByName("ServerReroll"), "[]", true}));
    ASSERT_TRUE(B.Client->Send(FNetMovement{4, 1, FVector(1, 2, 3), FRotator(), FVector()}));
    ASSERT_TRUE(A.Client->Send(FNetRpc{3, FNetFieldRef::ByName("ServerSetRunning"), "[true]", true}));
    // Server to clients: one to one client, one to all.
    FNetSpawnActor Spawn;
    Spawn.NetId = 9;
    Spawn.ClassPath = "/Script/QuarnDungeon.QuarnChest";
    Spawn.Properties = {{FNetFieldRef::ByName("bOpen"), "true"}};
    ASSERT_TRUE(Server->Send(2, Spawn));
    ASSERT_TRUE(Server->Broadcast(FNetRpc{1, FNetFieldRef::ByName("MulticastKeyCollected"), "[0,null]", true}));
    // Clearing after the sends loses none of their messages, as these turn up during the pump
    // below. It does remove the Joined events of the handshakes.
    ServerEvents.clear();
    A.Events.clear();
    B.Events.clear();
    Pump();

    const auto AtServer = OfType(ServerEvents, ENetSessionEventType::Message);
    ASSERT_EQ(AtServer.size(), 3u);
    int32 FromB = 0;
    for (const FNetSessionEvent& E : AtServer)
    {
        // The type is tested first because std::get throws when the message is the movement. The
        // sender is recognised by content and not by position, since messages from two clients and
        // on two channels have no fixed order among themselves.
        const bool bFromA = std::holds_alternative<FNetRpc>(E.Message) &&
                            std::get<FNetRpc>(E.Message).Function.Name == "ServerSetRunning";
        EXPECT_EQ(E.Connection, bFromA ? 1u : 2u);
        FromB += bFromA ? 0 : 1;
    }
    EXPECT_EQ(FromB, 2);
    const auto AtA = OfType(A.Events, ENetSessionEventType::Message);
    const auto AtB = OfType(B.Events, ENetSessionEventType::Message);
    ASSERT_EQ(AtA.size(), 1u);
    EXPECT_TRUE(std::holds_alternative<FNetRpc>(AtA[0].Message));
    // B receives the spawn sent to it alone as well as the broadcast, while A receives the
    // broadcast only.
    ASSERT_EQ(AtB.size(), 2u);
    // Both messages to B are reliable and so arrive in the order they were sent, with the spawn in
    // front.
    EXPECT_TRUE(AtB[0].Message == FNetMessage(Spawn));
}

TEST_F(NetSession, OwnershipDecidesWhoseServerRequestsRun)
{
    EXPECT_TRUE(CanAcceptServerRpc(2, 2));
    EXPECT_FALSE(CanAcceptServerRpc(2, 3));
    EXPECT_FALSE(CanAcceptServerRpc(NetConnectionNone, 3)); // the server's own actors
    // The two arguments are equal here and the answer is still no, so a bare comparison of owner
    // and sender would be wrong. An actor without an owning connection accepts no requests.
    EXPECT_FALSE(CanAcceptServerRpc(NetConnectionNone, NetConnectionNone));
}

// Each case is one misbehaving peer among well-behaved clients: only it is dropped, it
// hears why, and the others carry on.
TEST_F(NetSession, AMisbehavingPeerDropsOnlyItsOwnConnection)
{
    const std::vector<uint8> Hello = Encoded(FNetHello{});
    FNetHello OldHello;
    // One above the current version, which the expected error prints as 2 against 1.
    OldHello.ProtocolVersion = NetProtocolVersion + 1;
    struct FCase
    {
        const char* Label;
        // Sent in this order. Where a row tests behaviour after joining, a valid hello comes first
        // so that the last packet is the one at fault.
        std::vector<std::pair<ENetChannelType, std::vector<uint8>>> Packets;
        // Looked for in two places: in the server's Left event, if the peer had joined, and in the
        // goodbye that the peer receives.
        const char* Expected;
        // Decides which events the server should report. A peer refused before its hello was
        // accepted produces neither Joined nor Left.
        bool bJoinsFirst;
    };
    const auto R = ENetChannelType::Reliable;
    const auto U = ENetChannelType::Unreliable;
    const FCase Cases[] = {
        {"garbage", {{R, Hello}, {R, {0xFF, 0x00, 0x13}}}, "malformed message: unknown message kind 255", true},
        {"truncated", {{R, Hello}, {R, {0x06, 0x01}}}, "malformed message: ReliableRpc: truncated", true},
        {"hello twice", {{R, Hello}, {R, Hello}}, "a client may not send Hello", true},
        {"server-only kind", {{R, Hello}, {R, Encoded(FNetDestroyActor{3})}}, "a client may not send DestroyActor",
         true},
        {"reliable kind unreliably",
         {{R, Hello}, {U, Encoded(FNetRpc{1, FNetFieldRef::ByName("F"), "[]", true})}},
         "ReliableRpc on the unreliable channel", true},
        {"movement reliably", {{R, Hello}, {R, Encoded(FNetMovement{1, 0, {}, {}, {}})}},
         "Movement on the reliable channel", true},
        {"request before hello", {{R, Encoded(FNetRpc{1, FNetFieldRef::ByName("F"), "[]", true})}},
         "ReliableRpc before hello", false},
        {"other protocol", {{R, Encoded(OldHello)}}, "protocol version 2; the server speaks 1", false},
    };
    // Joined once and kept through all the cases, so harm done by one bad peer would also show in
    // the cases after it.
    FTestClient& Good = AddClient();
    Pump();
    ASSERT_EQ(Good.Client->GetState(), ENetClientState::Connected);

    for (const FCase& C : Cases)
    {
        SCOPED_TRACE(C.Label);
        // The counts below are per case, so the events of the previous case have to go first.
        ServerEvents.clear();
        Good.Events.clear();
        FTestEndpoint& Raw = AddRawPeer();
        const FNetPeerId Peer = RawServerPeer;
        // The link must be up before anything can be sent to the server; the raw peer sends no
        // hello by itself.
        Pump(2);
        ASSERT_EQ(Raw.FirstConnected(), Peer);
        for (const auto& [Channel, Bytes] : C.Packets)
        {
            ASSERT_TRUE(Raw.Send(Peer, Channel, Bytes));
        }
        Pump();

        EXPECT_EQ(OfType(ServerEvents, ENetSessionEventType::Joined).size(), C.bJoinsFirst ? 1u : 0u);
        const auto Left = OfType(ServerEvents, ENetSessionEventType::Left);
        if (C.bJoinsFirst)
        {
            ASSERT_EQ(Left.size(), 1u);
            EXPECT_NE(Left[0].Reason.find(C.Expected), FString::npos) << Left[0].Reason;
            // The connection must be gone from the server, not merely reported as left.
            EXPECT_EQ(Server->FindConnection(Left[0].Connection), nullptr);
        }
        else
        {
            EXPECT_TRUE(Left.empty()); // never joined, so never left
        }
        // The peer was told why, then its link ended.
        FString Told;
        // A peer that joined has also been sent a welcome, so the loop picks out the disconnect
        // message and ignores the rest.
        for (const FNetTransportEvent& E : Raw.Take(ENetTransportEventType::Received))
        {
            FNetMessage Message;
            FString Error;
            // Decoding comes first in the condition because Message holds the received content
            // only when it succeeds.
            if (DecodeNetMessage(E.Data.data(), E.Data.size(), Message, Error) &&
                std::holds_alternative<FNetDisconnect>(Message))
            {
                Told = std::get<FNetDisconnect>(Message).Reason;
            }
        }
        EXPECT_NE(Told.find(C.Expected), FString::npos) << Told;
        EXPECT_EQ(Raw.Take(ENetTransportEventType::Disconnected).size(), 1u);

        // The good client is untouched.
        EXPECT_EQ(Server->GetClients(), std::vector<FNetConnectionId>{Good.Client->GetConnectionId()});
        // Traffic in both directions after the drop shows that the remaining session still works,
        // which an intact client list alone would not prove.
        ASSERT_TRUE(Server->Broadcast(FNetDestroyActor{77}));
        ASSERT_TRUE(Good.Client->Send(FNetRpc{5, FNetFieldRef::ByName("ServerFlash"), "[]", true}));
        Pump();
        EXPECT_EQ(OfType(Good.Events, ENetSessionEventType::Message).size(), 1u);
        EXPECT_EQ(OfType(ServerEvents, ENetSessionEventType::Message, Good.Client->GetConnectionId()).size(), 1u);
        EXPECT_EQ(Good.Client->GetState(), ENetClientState::Connected);
    }
}

TEST_F(NetSession, AFullServerSaysSo)
{
    // Swaps the server with 16 places from SetUp for one with a single place.
    StartServer(1);
    FTestClient& First = AddClient();
    Pump();
    FTestClient& Second = AddClient();
    Pump();
    EXPECT_EQ(First.Client->GetState(), ENetClientState::Connected);
    EXPECT_EQ(Second.Client->GetState(), ENetClientState::Disconnected);
    // The refused client gets a Left event although it never joined. The server's own event list
    // treats such a peer differently and stays silent about it.
    const auto Left = OfType(Second.Events, ENetSessionEventType::Left);
    ASSERT_EQ(Left.size(), 1u);
    EXPECT_EQ(Left[0].Reason, "the server is full");
    EXPECT_TRUE(OfType(Second.Events, ENetSessionEventType::Joined).empty());
    EXPECT_EQ(Server->GetNumClients(), 1);
}

TEST_F(NetSession, SilentPeersAndUnansweredClientsTimeOut)
{
    FManualClock Clock;
    // Declared after the clock it uses, so the override ends before the clock is destroyed.
    FScopedPlatformClock UseClock(Clock);
    StartServer(4); // its handshake deadlines on the manual clock

    FTestEndpoint& Silent = AddRawPeer();
    Pump(2);
    ASSERT_NE(Silent.FirstConnected(), NetPeerNone);
    // The silent peer is still linked at 9 seconds and gone at 9 + 1.5 = 10.5, which brackets the
    // handshake deadline without fixing its exact value. The peer completes the link but sends no
    // hello.
    Clock.AdvanceSeconds(9.0);
    Pump(2);
    EXPECT_TRUE(Silent.Take(ENetTransportEventType::Disconnected).empty());
    Clock.AdvanceSeconds(1.5);
    Pump(2);
    EXPECT_EQ(Silent.Take(ENetTransportEventType::Disconnected).size(), 1u);
    EXPECT_TRUE(ServerEvents.empty()); // it never joined

    // Nobody on that port: the client gives up after its own timeout.
    FTestClient Lonely;
    Lonely.Client = std::make_unique<FNetClient>(Network.CreateTransport());
    FString Error;
    // Succeeds although nobody listens there, because it only starts the attempt. The failure
    // arrives later as a Left event.
    ASSERT_TRUE(Lonely.Client->Connect({"127.0.0.1", 1}, Error, 3.0)) << Error;
    Lonely.Tick();
    EXPECT_EQ(Lonely.Client->GetState(), ENetClientState::Connecting);
    // Past the 3 seconds given to Connect. The client is ticked twice afterwards and must still
    // report a single Left.
    Clock.AdvanceSeconds(3.5);
    Lonely.Tick();
    Lonely.Tick();
    const auto Left = OfType(Lonely.Events, ENetSessionEventType::Left);
    ASSERT_EQ(Left.size(), 1u);
    EXPECT_NE(Left[0].Reason.find("timed out"), FString::npos) << Left[0].Reason;
    // A client whose session has ended cannot be connected again; a new attempt needs a new
    // FNetClient.
    EXPECT_FALSE(Lonely.Client->Connect({"127.0.0.1", 1}, Error));
    EXPECT_FALSE(Lonely.Client->Send(FNetDestroyActor{1}));
}

TEST_F(NetSession, EitherSideEndsTheSessionWithAReason)
{
    FTestClient& Leaving = AddClient();
    FTestClient& Dropped = AddClient();
    FTestClient& Stays = AddClient();
    Pump();
    // Both ids are noted while the clients are connected, as they are needed to tell the Left
    // events apart after the drop.
    const FNetConnectionId LeavingId = Leaving.Client->GetConnectionId();
    const FNetConnectionId DroppedId = Dropped.Client->GetConnectionId();

    Leaving.Client->Disconnect("bye");
    Server->DropConnection(DroppedId, "unknown net id 12");
    // Refused at once, before any pump, so code that drops a connection cannot go on sending to it
    // in the same tick.
    EXPECT_FALSE(Server->Send(DroppedId, FNetDestroyActor{1}));
    Pump();
    const auto Left = OfType(ServerEvents, ENetSessionEventType::Left);
    ASSERT_EQ(Left.size(), 2u);
    for (const FNetSessionEvent& E : Left)
    {
        // The server marks a departure chosen by the client with "left: " in front of the client's
        // text. For a connection it dropped itself it reports the bare reason.
        EXPECT_EQ(E.Reason, E.Connection == LeavingId ? "left: bye" : "unknown net id 12");
    }
    ASSERT_EQ(OfType(Leaving.Events, ENetSessionEventType::Left).size(), 1u);
    // On the client the reason stays as it was given, without the server's prefix.
    EXPECT_EQ(Leaving.Client->GetDisconnectReason(), "bye");
    ASSERT_EQ(OfType(Dropped.Events, ENetSessionEventType::Left).size(), 1u);
    EXPECT_EQ(Dropped.Client->GetDisconnectReason(), "unknown net id 12");
    EXPECT_EQ(Server->GetClients(), std::vector<FNetConnectionId>{Stays.Client->GetConnectionId()});

    Server->Stop("the server is shutting down");
    Pump();
    EXPECT_EQ(Stays.Client->GetDisconnectReason(), "the server is shutting down");
    // The events were not cleared, so this is the two earlier departures plus the one caused by
    // stopping.
    EXPECT_EQ(OfType(ServerEvents, ENetSessionEventType::Left).size(), 3u);
    for (auto& C : Clients)
    {
        // Exactly one per client, whichever side ended the session. The two that had already left
        // must not report a second end when the server stops.
        EXPECT_EQ(OfType(C->Events, ENetSessionEventType::Left).size(), 1u);
    }
    EXPECT_EQ(Server->GetNumClients(), 0);
}

TEST_F(NetSession, AClientEndsASessionWithAMisbehavingServer)
{
    // A bare listener plays the server: it welcomes, then talks nonsense.
    FTestEndpoint Fake{Network.CreateTransport(), {}, {}};
    FString Error;
    ASSERT_TRUE(Fake.Transport->Listen({"127.0.0.1", 0}, 4, Error));
    struct FCase
    {
        const char* Label;
        // Empty when the bad packet is to arrive before any welcome.
        std::vector<FNetMessage> Before; // reliable, before the bad packet
        std::vector<uint8> Bad;
        const char* Expected;
    };
    const FCase Cases[] = {
        {"garbage after the welcome", {FNetWelcome{1, 5, ""}}, {0x00}, "malformed message from the server"},
        {"spawn before the welcome", {}, Encoded(FNetDestroyActor{1}), "DestroyActor from the server before the welcome"},
        {"second welcome", {FNetWelcome{1, 5, ""}}, Encoded(FNetWelcome{1, 6, ""}), "a server may not send Welcome"},
        {"hello from a server", {FNetWelcome{1, 5, ""}}, Encoded(FNetHello{}), "a server may not send Hello"},
    };
    for (const FCase& C : Cases)
    {
        SCOPED_TRACE(C.Label);
        // Without this, FirstConnected and the counts below would still see the peer and packets
        // of the previous case.
        Fake.Events.clear();
        FTestClient Client;
        Client.Client = std::make_unique<FNetClient>(Network.CreateTransport());
        ASSERT_TRUE(Client.Client->Connect({"127.0.0.1", Fake.Transport->GetListenPort()}, Error));
        // A few rounds bring the link up and deliver the client's hello, which the checks below
        // require before the fake server answers.
        for (int32 I = 0; I < 3; ++I)
        {
            Fake.Service();
            Client.Tick();
        }
        const FNetPeerId Peer = Fake.FirstConnected();
        ASSERT_NE(Peer, NetPeerNone);
        ASSERT_EQ(Fake.Take(ENetTransportEventType::Received).size(), 1u); // the hello
        for (const FNetMessage& M : C.Before)
        {
            // The same reliable channel carries the welcome and the bad packet, so the client is
            // sure to handle the welcome first.
            Fake.Send(Peer, ENetChannelType::Reliable, Encoded(M));
        }
        Fake.Send(Peer, ENetChannelType::Reliable, C.Bad);
        for (int32 I = 0; I < 3; ++I)
        {
            Fake.Service();
            Client.Tick();
        }
        const auto Left = OfType(Client.Events, ENetSessionEventType::Left);
        ASSERT_EQ(Left.size(), 1u);
        EXPECT_NE(Left[0].Reason.find(C.Expected), FString::npos) << Left[0].Reason;
        EXPECT_EQ(Client.Client->GetState(), ENetClientState::Disconnected);
        // The fake server heard the reason, then lost the link.
        const auto Received = Fake.Take(ENetTransportEventType::Received);
        // Take leaves the events in place, so the hello counted earlier is still the first entry
        // and the goodbye is the second.
        ASSERT_EQ(Received.size(), 2u);
        FNetMessage Goodbye;
        ASSERT_TRUE(DecodeNetMessage(Received[1].Data.data(), Received[1].Data.size(), Goodbye, Error)) << Error;
        ASSERT_TRUE(std::holds_alternative<FNetDisconnect>(Goodbye));
        // The same text reaches both ends, so the logs of a client and a server can be matched.
        EXPECT_EQ(std::get<FNetDisconnect>(Goodbye).Reason, Left[0].Reason);
        EXPECT_EQ(Fake.Take(ENetTransportEventType::Disconnected).size(), 1u);
    }
}

TEST_F(NetSession, ALossyJitteryLinkKeepsTheReliableStream)
{
    // Set before the client is added, so the handshake has to cross the poor link as well.
    Network.SetLinkSettings({0.4f, 1, 0.0, 4});
    FTestClient& C = AddClient();
    // Far more rounds than the usual four, since packets on this link may be lost or late and need
    // time to be sent again.
    Pump(30);
    ASSERT_EQ(C.Client->GetState(), ENetClientState::Connected);
    for (uint32 I = 1; I <= 100; ++I)
    {
        FNetPropertyUpdate Update;
        Update.NetId = I;
        Update.Properties = {{FNetFieldRef::ByIndex(0), "1"}};
        Server->Send(C.Client->GetConnectionId(), Update);
        // Sent next to each reliable update, so both channels face the same link conditions round
        // by round.
        Server->Send(C.Client->GetConnectionId(), FNetMovement{I, I, {}, {}, {}});
        Pump(1);
    }
    // Gives the reliable stream time to deliver what is still outstanding after the last send.
    Pump(30);
    std::vector<FNetId> Updates;
    int32 Moves = 0;
    for (const FNetSessionEvent& E : OfType(C.Events, ENetSessionEventType::Message))
    {
        if (const auto* U = std::get_if<FNetPropertyUpdate>(&E.Message))
        {
            Updates.push_back(U->NetId);
        }
        Moves += std::holds_alternative<FNetMovement>(E.Message) ? 1 : 0;
    }
    // All 100 updates have to arrive, and the order check that follows works because the net ids
    // were sent rising from 1 to 100.
    ASSERT_EQ(Updates.size(), 100u);
    EXPECT_TRUE(std::is_sorted(Updates.begin(), Updates.end()));
    // The two bounds are loose on purpose. Some movement must get through, but fewer than 90 of
    // the 100 shows that the link really lost packets, without which the check on the updates
    // would prove little.
    EXPECT_GT(Moves, 30);
    EXPECT_LT(Moves, 90);
}

TEST_F(NetSession, SendRefusesWhatCannotGo)
{
    FTestClient& C = AddClient();
    // No pump has run yet, so the client is still connecting and Send refuses instead of queuing
    // the message.
    EXPECT_FALSE(C.Client->Send(FNetDestroyActor{1})); // not welcomed yet
    Pump();
    EXPECT_FALSE(Server->Send(99, FNetDestroyActor{1}));
    // The connection is valid this time; it is the message that the encoder refuses, and Send
    // passes that failure on.
    EXPECT_FALSE(Server->Send(C.Client->GetConnectionId(), FNetDestroyActor{0}));
    EXPECT_FALSE(Server->Broadcast(FNetDisconnect{"\xFF"}));
    FString Error;
    FNetServerSettings Settings;
    // The fixture's server is already running, so a second Start is refused whatever the settings
    // say.
    EXPECT_FALSE(Server->Start(Settings, Error));
    EXPECT_EQ(Error, "the server has already started");
    // A fresh server is used here, so the refusal comes from the client limit of 0 and not from
    // having been started before.
    FNetServer Other(Network.CreateTransport());
    Settings.MaxClients = 0;
    EXPECT_FALSE(Other.Start(Settings, Error));
}
