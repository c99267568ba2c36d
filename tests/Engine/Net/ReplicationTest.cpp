/*
 * Tests replication from end to end in one process: a server world and client worlds exchange
 * packets over an in-memory network, and frames pass only when a test pumps them. The usual course
 * is to change an actor on one side, pump a few frames, then look up its copy on the other side by
 * name or net id and check it. Some tests go below the driver instead, with a bare client that
 * sends requests a real one would not, or a bare server that sends messages that do not fit. Frame
 * counts matter, since each hop between the worlds takes frames.
 */
#include "Net/MemoryTransport.h"
#include "Net/NetDriver.h"
#include "Net/NetServer.h"
#include "Object/ObjectLog.h"
#include "World/WorldModule.h"

#include "ReplicationTestUtil.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace
{
// Gives each test its own network, session and log. The session makes its transports through the
// fixture's network, so the network has to outlive it.
class Replication : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Set before the session exists, so that messages from loading the worlds are caught too.
        // The handler holds a pointer to this fixture.
        SetObjectLogHandler([this](const FString& Message) { Log.push_back(Message); });
        Session = std::make_unique<FNetTestSession>([this] { return Network.CreateTransport(); });
    }
    void TearDown() override
    {
        // The session goes while the handler is still in place, as tearing it down may log. The
        // handler must then be replaced before the fixture and its Log are gone.
        Session.reset();
        SetObjectLogHandler({});
    }

    // Deferred construction leaves a gap between creating the actor and finishing it. Health is
    // set in that gap, so the actor never starts with the default and later changes to the wanted
    // value. The fixed location is what tests compare a copy's position with.
    ANetTestActor* SpawnOnServer(const char* Name, int32 Health = 100)
    {
        FActorSpawnParameters Params;
        Params.Name = FName(Name);
        Params.bDeferConstruction = true;
        auto* Actor = Cast<ANetTestActor>(Session->ServerWorld->SpawnActor(ANetTestActor::StaticClass(), nullptr, Params));
        Actor->Health = Health;
        Actor->FinishSpawning(FTransform(FVector(10, 20, 30)));
        return Actor;
    }

    // Declared before Session and so destroyed after it, even if TearDown did not run.
    FMemoryNetwork Network{7};
    std::unique_ptr<FNetTestSession> Session;
    std::vector<FString> Log;
};

TEST_F(Replication, OneUpdateIsAssignedWholeBeforeAnyNotification)
{
    FTestClientWorld& Client = Session->AddClient();
    Session->Pump(3);
    ANetTestActor* Beacon = Client.Find("Beacon");
    ASSERT_NE(Beacon, nullptr);
    // Drops the notes that joining may have left, so that the lists below hold this test's changes
    // only.
    Beacon->Journal.clear();

    ANetTestActor* ServerBeacon = Session->ServerFind("Beacon");
    // No frame passes between the two writes, so they go out as one update. If values were
    // assigned and notified one by one, the first note would read "Health 100->60 armor 0".
    ServerBeacon->Health = 60;
    ServerBeacon->Armor = 5;
    Session->Pump(3);

    // Each notification sees the other property's new value; the one that takes the
    // old value gets it.
    EXPECT_THAT(Beacon->Journal, ::testing::ElementsAre("Health 100->60 armor 5", "Armor 5 health 60"));
    // An unchanged value runs no notification.
    ServerBeacon->Armor = 5;
    // A real change has to go along with the unchanged Armor. Its note proves that an update
    // arrived, so the missing Armor note is not just a missing update.
    ServerBeacon->Keys = {3};
    Session->Pump(3);
    EXPECT_THAT(Beacon->Journal, ::testing::ElementsAre("Health 100->60 armor 5", "Armor 5 health 60", "Keys 3"));
}

TEST_F(Replication, StructArrayStringAndReferencePropertiesArrive)
{
    FTestClientWorld& Client = Session->AddClient();
    ANetTestActor* ServerBeacon = Session->ServerFind("Beacon");
    ANetTestActor* Spawned = SpawnOnServer("Spawned");
    // Values that a careless conversion would spoil: a fraction, a negative zero and a very large
    // number.
    ServerBeacon->Target = FVector(1.5f, -0.0f, 1e30f);
    ServerBeacon->Keys = {4, 1, 9};
    // The two escaped bytes are one UTF-8 letter, which has to arrive byte for byte.
    ServerBeacon->Label = "caf\xc3\xa9";
    // The two actors point at each other, so whichever is sent first names one that may not have
    // arrived yet. Both references still have to end at the client's copies.
    ServerBeacon->Friend = Spawned;
    Spawned->Friend = ServerBeacon;
    Session->Pump(4);

    ANetTestActor* Beacon = Client.Find("Beacon");
    ASSERT_NE(Beacon, nullptr);
    EXPECT_EQ(Beacon->Target.X, 1.5f);
    // -0.0f == 0.0f is true, so comparing the values would not notice a lost sign.
    EXPECT_TRUE(std::signbit(Beacon->Target.Y));
    EXPECT_EQ(Beacon->Target.Z, 1e30f);
    EXPECT_THAT(Beacon->Keys, ::testing::ElementsAre(4, 1, 9));
    EXPECT_EQ(Beacon->Label, "caf\xc3\xa9");
    ANetTestActor* ClientSpawned = Client.CopyOf<ANetTestActor>(*Session->Server, Spawned);
    ASSERT_NE(ClientSpawned, nullptr);
    EXPECT_EQ(Beacon->Friend, ClientSpawned);
    EXPECT_EQ(ClientSpawned->Friend, Beacon);

    // Arrays are replaced whole, also when they shrink to nothing.
    ServerBeacon->Keys.clear();
    // A null reference is a value to send like any other; were it skipped, the client would keep
    // the old pointer.
    ServerBeacon->Friend = nullptr;
    Session->Pump(3);
    EXPECT_TRUE(Beacon->Keys.empty());
    EXPECT_EQ(Beacon->Friend, nullptr);
}

TEST_F(Replication, MapPlacedActorsPairByNameAndSpawnedOnesByNetId)
{
    FTestClientWorld& Client = Session->AddClient();
    Session->Pump(2);
    const std::size_t ClientActorsBefore = Client.World->GetActorsOfClass(ANetTestActor::StaticClass()).size();
    // The map brings Beacon, Keeper and Doomed. Had the client also spawned the server's three
    // instead of pairing them, there would be six.
    EXPECT_EQ(ClientActorsBefore, 3u);

    ANetTestActor* ServerBeacon = Session->ServerFind("Beacon");
    ANetTestActor* Beacon = Client.Find("Beacon");
    ASSERT_NE(Beacon, nullptr);
    // Paired, not spawned again: the client's own map actor is the copy.
    EXPECT_EQ(Client.CopyOf<ANetTestActor>(*Session->Server, ServerBeacon), Beacon);
    EXPECT_EQ(Beacon->GetLocalRole(), ROLE_SimulatedProxy);
    EXPECT_FALSE(Beacon->HasAuthority());

    ANetTestActor* Spawned = SpawnOnServer("Spawned", 7);
    Session->Pump(2);
    // A net id is given once the actor has been taken up for replication, hence the pump before
    // this check.
    EXPECT_NE(Session->Server->GetNetId(Spawned), NetIdNone);
    ANetTestActor* Copy = Client.CopyOf<ANetTestActor>(*Session->Server, Spawned);
    ASSERT_NE(Copy, nullptr);
    EXPECT_EQ(Copy->GetClass(), ANetTestActor::StaticClass());
    EXPECT_FALSE(Copy->HasAuthority());
    EXPECT_EQ(Copy->GetLocalRole(), ROLE_SimulatedProxy);
    EXPECT_EQ(Copy->GetActorLocation(), FVector(10, 20, 30));
    // Its state arrived before it began play, and its notification ran before that.
    EXPECT_EQ(Copy->HealthAtBeginPlay, 7);
    EXPECT_TRUE(Copy->bNotifiedBeforeBeginPlay);
    EXPECT_TRUE(Copy->HasActorBegunPlay());
    // Both ends use the same number for one actor, which is what lets a test get from one world's
    // actor to its counterpart.
    EXPECT_EQ(Client.Driver->GetNetId(Copy), Session->Server->GetNetId(Spawned));
}

TEST_F(Replication, DestroyOnTheServerDestroysEveryCopy)
{
    FTestClientWorld& First = Session->AddClient();
    FTestClientWorld& Second = Session->AddClient();
    ANetTestActor* Spawned = SpawnOnServer("Spawned");
    Session->Pump(2);
    // Weak pointers, since the copies are expected to be destroyed: asking IsValid afterwards does
    // not touch a dead object.
    TWeakObjectPtr<AActor> FirstCopy = First.CopyOf(*Session->Server, Spawned);
    TWeakObjectPtr<AActor> SecondCopy = Second.CopyOf(*Session->Server, Spawned);
    ASSERT_TRUE(FirstCopy.IsValid());
    ASSERT_TRUE(SecondCopy.IsValid());
    Spawned->Destroy();
    // Keeper comes from the map, so each client loaded its own. The destroy has to reach paired
    // actors as well as spawned ones.
    Session->ServerFind("Keeper")->Destroy();
    Session->Pump(2);
    EXPECT_FALSE(FirstCopy.IsValid());
    EXPECT_FALSE(SecondCopy.IsValid());
    EXPECT_EQ(First.Find("Keeper"), nullptr);
    EXPECT_EQ(Second.Find("Keeper"), nullptr);
    // The control: an actor that the server keeps must stay.
    EXPECT_NE(First.Find("Beacon"), nullptr);
}

TEST_F(Replication, LateJoinerGetsTheStateAsItIs)
{
    FTestClientWorld& Early = Session->AddClient();
    ANetTestActor* ServerBeacon = Session->ServerFind("Beacon");
    ServerBeacon->Health = 40;
    ServerBeacon->Keys = {2};
    ANetTestActor* Spawned = SpawnOnServer("Spawned", 12);
    Session->Pump(3);
    // The late client loads the same map and so starts with its own Doomed. The server has to tell
    // it that this actor no longer exists, although it was destroyed before the client joined.
    Session->ServerFind("Doomed")->Destroy();
    // Spawned and destroyed before the late client joins, with frames between, so the early client
    // sees it come and go. The late one must end up with no trace of it.
    ANetTestActor* Gone = SpawnOnServer("Gone");
    Session->Pump(3);
    Gone->Destroy();
    ServerBeacon->Label = "changed";
    Session->Pump(3);
    ASSERT_NE(Early.Find("Beacon"), nullptr);

    FTestClientWorld& Late = Session->AddClient();
    Session->Pump(3);
    ANetTestActor* Beacon = Late.Find("Beacon");
    ASSERT_NE(Beacon, nullptr);
    EXPECT_EQ(Beacon->Health, 40);
    EXPECT_THAT(Beacon->Keys, ::testing::ElementsAre(2));
    EXPECT_EQ(Beacon->Label, "changed");
    // Notifications ran for what differs from the map's values.
    EXPECT_THAT(Beacon->Journal, ::testing::Contains("Health 100->40 armor 0"));
    EXPECT_EQ(Late.Find("Doomed"), nullptr);
    ASSERT_NE(Late.CopyOf<ANetTestActor>(*Session->Server, Spawned), nullptr);
    EXPECT_EQ(Late.CopyOf<ANetTestActor>(*Session->Server, Spawned)->Health, 12);
    // Both should hold three: Beacon, Keeper and Spawned. A leftover Doomed or Gone would show up
    // as a difference.
    EXPECT_EQ(Late.World->GetActorsOfClass(ANetTestActor::StaticClass()).size(),
              Early.World->GetActorsOfClass(ANetTestActor::StaticClass()).size());
}

TEST_F(Replication, PlayersGetControllerAndPawnWithTheirRoles)
{
    // A listen server's host plays too.
    Session->ServerWorld->SetNetMode(NM_ListenServer);
    FString Error;
    // The host joins before any client and without a connection, yet counts as a player below.
    APlayerController* Host =
        Session->ServerWorld->GetAuthGameMode<AGameModeBase>()->SpawnLocalPlayer(Error);
    ASSERT_NE(Host, nullptr) << Error;
    FTestClientWorld& First = Session->AddClient();
    FTestClientWorld& Second = Session->AddClient();
    Session->Pump(4);

    // The server holds a controller for each player, while each client, checked in the loop, holds
    // just its own.
    EXPECT_EQ(Session->ServerWorld->GetNumPlayerControllers(), 3);
    EXPECT_EQ(Session->ServerWorld->GetAuthGameMode<AGameModeBase>()->GetNumPlayers(), 3);
    for (FTestClientWorld* Client : {&First, &Second})
    {
        // Each client has its own controller only, with its own pawn.
        EXPECT_EQ(Client->World->GetNumPlayerControllers(), 1);
        APlayerController* Controller = Client->GetController();
        ASSERT_NE(Controller, nullptr);
        // The owner's copies are autonomous proxies: controlled on this machine, but without
        // authority. The same pawn is a simulated proxy on the other client, as checked after the
        // loop.
        EXPECT_EQ(Controller->GetLocalRole(), ROLE_AutonomousProxy);
        EXPECT_TRUE(Controller->IsLocalController());
        ASSERT_NE(Controller->GetPawn(), nullptr);
        APawn* Pawn = Controller->GetPawn();
        EXPECT_EQ(Pawn->GetClass(), ANetTestPawn::StaticClass());
        EXPECT_EQ(Pawn->GetLocalRole(), ROLE_AutonomousProxy);
        EXPECT_TRUE(Pawn->IsLocallyControlled());
        EXPECT_FALSE(Pawn->HasAuthority());
        // The game mode's HUD and start rotation reached the client.
        ASSERT_NE(Controller->GetHUD(), nullptr);
        // Exactly one: the start rotation must arrive and must not be sent again with later
        // updates.
        EXPECT_EQ(Controller->GetClientSetRotationCount(), 1);
        EXPECT_NEAR(Controller->GetControlRotation().Yaw, 90.0f, 1e-3f);
        // Three pawns in every world: the host's and both clients'.
        EXPECT_EQ(Client->World->GetActorsOfClass(ANetTestPawn::StaticClass()).size(), 3u);
    }
    // Takes connection 1 to be the first client, which relies on ids being given in the order of
    // joining. The path goes from connection to server controller to pawn, then to the second
    // client's copy.
    APawn* FirstPawnOnSecond = Second.CopyOf<APawn>(*Session->Server,
                                                    Session->Server->GetConnectionController(1) ?
                                                        Cast<APlayerController>(Session->Server->GetConnectionController(1))->GetPawn() :
                                                        nullptr);
    ASSERT_NE(FirstPawnOnSecond, nullptr);
    EXPECT_EQ(FirstPawnOnSecond->GetLocalRole(), ROLE_SimulatedProxy);
    EXPECT_FALSE(FirstPawnOnSecond->IsLocallyControlled());
    EXPECT_EQ(Host->GetHUD() != nullptr, true);

    // A client that leaves takes its controller and pawn with it.
    First.Driver->Shutdown("bye");
    // The departure first has to reach the server, which removes controller and pawn; only then
    // can the pawn's end travel to the second client.
    Session->Pump(10);
    EXPECT_EQ(Session->ServerWorld->GetNumPlayerControllers(), 2);
    EXPECT_EQ(Second.World->GetActorsOfClass(ANetTestPawn::StaticClass()).size(), 2u);
}

TEST_F(Replication, ServerRequestsRunOnlyForTheOwner)
{
    FTestClientWorld& First = Session->AddClient();
    FTestClientWorld& Second = Session->AddClient();
    Session->Pump(4);
    auto* FirstPawn = Cast<ANetTestPawn>(First.GetController()->GetPawn());
    ASSERT_NE(FirstPawn, nullptr);
    // The request has to be checked on the server's own pawn, found through the net id that both
    // ends share.
    auto* ServerFirstPawn = Cast<ANetTestPawn>(Session->Server->FindActor(First.Driver->GetNetId(FirstPawn)));
    ASSERT_NE(ServerFirstPawn, nullptr);

    EXPECT_TRUE(CallNetFunctionByName(FirstPawn, "ServerSetLabel", FString("mine")));
    Session->Pump(3);
    EXPECT_EQ(ServerFirstPawn->Label, "mine");
    // The client's copy changes by the round trip: the request sets the server's Label, and the
    // property then replicates back.
    EXPECT_EQ(FirstPawn->Label, "mine"); // back by replication

    // Another client cannot even send it for a pawn it does not own...
    ANetTestPawn* FirstPawnOnSecond = Second.CopyOf<ANetTestPawn>(*Session->Server, ServerFirstPawn);
    ASSERT_NE(FirstPawnOnSecond, nullptr);
    // The call reports false on the client itself, so this attempt never reaches the server and
    // does not add to the refused count below.
    EXPECT_FALSE(CallNetFunctionByName(FirstPawnOnSecond, "ServerSetLabel", FString("theirs")));
    // ...and a forged request is refused by the server, the connection kept.
    FMemoryNetwork& Net = Network;
    // A bare client has no driver and no world, so nothing on its side asks who owns the pawn. The
    // request goes out, and only the server's own check can stop it.
    FNetClient Forger(Net.CreateTransport());
    FString Error;
    ASSERT_TRUE(Forger.Connect({"127.0.0.1", Session->Server->GetListenPort()}, Error));
    std::vector<FNetSessionEvent> Events;
    // The session does not know about this extra client, so each frame has to tick both in turn.
    const auto PumpForger = [&](int32 Frames)
    {
        for (int32 I = 0; I < Frames; ++I)
        {
            Session->Pump(1);
            Forger.Tick(Events);
        }
    };
    PumpForger(6);
    ASSERT_EQ(Forger.GetState(), ENetClientState::Connected);
    FNetRpc Forged;
    // All but the ownership is in order: the id is live, the function exists and the arguments
    // fit. That makes it a refusal, which is counted, and not a malformed message, which would
    // cost the connection.
    Forged.NetId = Session->Server->GetNetId(ServerFirstPawn);
    Forged.Function = FNetFieldRef::ByName("ServerSetLabel");
    Forged.Arguments = "[\"forged\"]";
    ASSERT_TRUE(Forger.Send(Forged));
    PumpForger(4);
    EXPECT_EQ(ServerFirstPawn->Label, "mine");
    // Just the forged one; the second client's attempt ended on its own side.
    EXPECT_EQ(Session->Server->GetRefusedRpcCount(), 1);
    EXPECT_EQ(Forger.GetState(), ENetClientState::Connected);
    // A client request on the server's side runs on its owner only.
    EXPECT_TRUE(CallNetFunctionByName(Session->ServerFind("Beacon"), "ServerSetLabel", FString("host")));
    EXPECT_EQ(Session->ServerFind("Beacon")->Label, "host");
}

TEST_F(Replication, MulticastsReachEveryClientWithTheirArguments)
{
    FTestClientWorld& First = Session->AddClient();
    FTestClientWorld& Second = Session->AddClient();
    Session->Pump(3);
    ANetTestActor* ServerBeacon = Session->ServerFind("Beacon");
    ANetTestActor* Keeper = Session->ServerFind("Keeper");
    EXPECT_TRUE(CallNetFunctionByName(ServerBeacon, "MulticastPing", int32(42), Keeper));
    // The server runs a multicast itself within the call, before any frame has carried it to the
    // clients.
    EXPECT_EQ(ServerBeacon->Pings, 1);
    Session->Pump(3);
    for (FTestClientWorld* Client : {&First, &Second})
    {
        ANetTestActor* Beacon = Client->Find("Beacon");
        ASSERT_NE(Beacon, nullptr);
        EXPECT_EQ(Beacon->Pings, 1);
        EXPECT_EQ(Beacon->LastPing, 42);
        // The actor argument arrives as this client's own Keeper, not as the server's pointer.
        EXPECT_EQ(Beacon->LastPingFrom, Client->Find("Keeper"));
    }
    // A multicast on a client runs there only.
    EXPECT_TRUE(CallNetFunctionByName(First.Find("Beacon"), "MulticastPing", int32(1), nullptr));
    Session->Pump(3);
    // One ping from the server and one of its own make 2 here, while the server and the other
    // client stay at 1.
    EXPECT_EQ(First.Find("Beacon")->Pings, 2);
    EXPECT_EQ(Second.Find("Beacon")->Pings, 1);
    EXPECT_EQ(ServerBeacon->Pings, 1);
    // A client request goes to the owner only; the server's own actor runs it here.
    EXPECT_TRUE(CallNetFunctionByName(ServerBeacon, "ClientNote", FString("host")));
    EXPECT_THAT(ServerBeacon->Notes, ::testing::ElementsAre("host"));
    // Functions without a Net flag are not network calls.
    EXPECT_FALSE(CallNetFunctionByName(ServerBeacon, "OnRep_Armor"));
}

// Contrast with the forged request, which is well formed and only refused: here the message itself
// is wrong, and the sender loses its connection.
TEST_F(Replication, AMalformedRequestDropsOnlyItsConnection)
{
    FTestClientWorld& Good = Session->AddClient();
    Session->Pump(2);
    struct FCase
    {
        const char* Name;
        FNetRpc Rpc;
    };
    // No client owns Beacon. The cases must still end in a drop, so a bad message may not pass for
    // a mere ownership refusal, after which the connection would stay.
    const FNetId Beacon = Session->Server->GetNetId(Session->ServerFind("Beacon"));
    const std::vector<FCase> Cases = {
        {"arguments that are no JSON", {Beacon, FNetFieldRef::ByName("ServerSetLabel"), "[\"x\"", true}},
        {"arguments of the wrong type", {Beacon, FNetFieldRef::ByName("ServerSetLabel"), "[12]", true}},
        {"a multicast asked of the server", {Beacon, FNetFieldRef::ByName("MulticastPing"), "[1, null]", true}},
        {"a function that does not exist", {Beacon, FNetFieldRef::ByName("Nothing"), "[]", true}},
        {"a net id never sent", {999, FNetFieldRef::ByName("ServerSetLabel"), "[\"x\"]", true}},
        {"the wrong reliability", {Beacon, FNetFieldRef::ByName("ServerSetLabel"), "[\"x\"]", false}},
    };
    for (const FCase& Case : Cases)
    {
        SCOPED_TRACE(Case.Name);
        // A new client for each case, since the one before has been dropped.
        FNetClient Bad(Network.CreateTransport());
        FString Error;
        ASSERT_TRUE(Bad.Connect({"127.0.0.1", Session->Server->GetListenPort()}, Error));
        std::vector<FNetSessionEvent> Events;
        for (int32 I = 0; I < 6; ++I)
        {
            Session->Pump(1);
            Bad.Tick(Events);
        }
        ASSERT_EQ(Bad.GetState(), ENetClientState::Connected);
        // Taken after Bad has joined, so it counts Good and Bad. With 2 before the request, 1 has
        // to be left after it.
        const std::size_t Players = Session->Server->GetConnections().size();
        ASSERT_TRUE(Bad.Send(Case.Rpc));
        for (int32 I = 0; I < 6; ++I)
        {
            Session->Pump(1);
            Bad.Tick(Events);
        }
        EXPECT_EQ(Bad.GetState(), ENetClientState::Disconnected);
        EXPECT_EQ(Session->Server->GetConnections().size(), Players - 1);
    }
    // The good client never noticed.
    Session->ServerFind("Beacon")->Health = 3;
    Session->Pump(3);
    EXPECT_EQ(Good.Driver->GetState(), ENetDriverState::Connected);
    EXPECT_EQ(Good.Find("Beacon")->Health, 3);
}

TEST_F(Replication, LossAndDelayOnTheUnreliableChannelLeaveTheReliableStateWhole)
{
    FMemoryLinkSettings Bad;
    Bad.UnreliableLoss = 0.5f;
    Bad.DelayTicks = 2;
    Bad.JitterTicks = 4;
    // Set before the client joins, so joining has to succeed over the bad link too.
    Network.SetLinkSettings(Bad);
    FTestClientWorld& Client = Session->AddClient();
    ANetTestActor* Mover = SpawnOnServer("Mover");
    Mover->bReplicateMovement = true;
    ANetTestActor* Beacon = Session->ServerFind("Beacon");
    for (int32 Frame = 0; Frame < 120; ++Frame)
    {
        // Movement, properties and calls all change in the same frames, so that the two channels
        // are busy together.
        Mover->SetActorLocation(FVector(static_cast<float>(Frame), 0, 0));
        Beacon->Health = Frame;
        // The array grows by one entry a frame and is sent whole, so an older update applied last
        // would leave it shorter than the server's.
        Beacon->Keys.push_back(Frame);
        // Frames 0, 10 and so on to 110: twelve of each call.
        if (Frame % 10 == 0)
        {
            CallNetFunctionByName(Beacon, "MulticastFlash");
            CallNetFunctionByName(Beacon, "MulticastPing", Frame, nullptr);
        }
        Session->Pump(1);
    }
    // Movement stops; the last position gets through, resent until it does.
    Session->Pump(400);
    ANetTestActor* ClientBeacon = Client.Find("Beacon");
    ASSERT_NE(ClientBeacon, nullptr);
    EXPECT_EQ(ClientBeacon->Health, 119);
    EXPECT_EQ(ClientBeacon->Keys, Beacon->Keys);
    // Pings are reliable, so all twelve arrive, once each. Flashes may be lost and are not made up
    // for, so twelve is only the upper limit.
    EXPECT_EQ(ClientBeacon->Pings, 12);
    EXPECT_LE(ClientBeacon->Flashes, 12);
    ANetTestActor* ClientMover = Client.CopyOf<ANetTestActor>(*Session->Server, Mover);
    ASSERT_NE(ClientMover, nullptr);
    // The position of frame 119, the last one set. Earlier positions may be lost for good, but the
    // final one may not.
    EXPECT_EQ(ClientMover->GetActorLocation(), FVector(119, 0, 0));
    // Shows that the link really lost packets; otherwise the checks above would prove nothing
    // about loss.
    EXPECT_GT(Network.GetLostPackets(), 0u);
    EXPECT_EQ(Client.Driver->GetState(), ENetDriverState::Connected);
}

TEST_F(Replication, MovementGoesBothWaysForAnOwnedPawn)
{
    FTestClientWorld& First = Session->AddClient();
    FTestClientWorld& Second = Session->AddClient();
    Session->Pump(3);
    auto* Pawn = Cast<ANetTestPawn>(First.GetController()->GetPawn());
    ASSERT_NE(Pawn, nullptr);
    AActor* ServerPawn = Session->Server->FindActor(First.Driver->GetNetId(Pawn));
    ASSERT_NE(ServerPawn, nullptr);
    // The server's pawn still stands where players start, so the position checked next can only
    // come from the client.
    EXPECT_EQ(ServerPawn->GetActorLocation(), FVector(100, 0, 0));

    Pawn->SetActorLocation(FVector(300, 50, 0));
    // Velocity travels with the location, so the other machines know the pawn's speed as well as
    // its place.
    Pawn->Velocity = FVector(420, 0, 0);
    Session->Pump(3);
    EXPECT_EQ(ServerPawn->GetActorLocation(), FVector(300, 50, 0));
    EXPECT_EQ(Cast<ANetTestPawn>(ServerPawn)->Velocity, FVector(420, 0, 0));
    // The move took two hops: from the owner to the server, and from there to the other client.
    AActor* OnSecond = Second.CopyOf(*Session->Server, ServerPawn);
    ASSERT_NE(OnSecond, nullptr);
    EXPECT_EQ(OnSecond->GetActorLocation(), FVector(300, 50, 0));
    EXPECT_EQ(Cast<ANetTestPawn>(OnSecond)->Velocity, FVector(420, 0, 0));

    // The client keeps moving itself: no echo pulls it back...
    Pawn->SetActorLocation(FVector(310, 50, 0));
    Session->Pump(2);
    // The server has just been given this pawn's positions. If it sent them back to the owner, an
    // older one such as 300 would undo the newer 310.
    EXPECT_EQ(Pawn->GetActorLocation(), FVector(310, 50, 0));
    // ...but a move the server makes (a teleport to the start) reaches it.
    ServerPawn->SetActorLocation(FVector(-500, 0, 0));
    Session->Pump(3);
    EXPECT_EQ(Pawn->GetActorLocation(), FVector(-500, 0, 0));

    // A client's movement for a pawn it does not own changes nothing.
    AActor* OtherOnFirst = First.CopyOf(*Session->Server,
                                        Cast<APlayerController>(Session->Server->GetConnectionController(
                                                                    Second.Driver->GetLocalConnectionId()))
                                            ->GetPawn());
    ASSERT_NE(OtherOnFirst, nullptr);
    const FVector Before = Second.GetController()->GetPawn()->GetActorLocation();
    // Only the local copy moves. It is a simulated proxy here, so the change must not reach the
    // server, nor the pawn's owner.
    OtherOnFirst->SetActorLocation(FVector(9999, 0, 0));
    Session->Pump(3);
    EXPECT_EQ(Second.GetController()->GetPawn()->GetActorLocation(), Before);
}

// Characters move only where they are controlled. The arena has no floor, so a
// character falls wherever its movement runs: its owner's copy falls every frame, while
// the server's copy and the other client's only follow the owner's moves.
TEST_F(Replication, CharactersMoveOnTheirOwnersClientAndTheServerTakesTheMoves)
{
    // Has to be set before the clients join, because each pawn is made from this class when its
    // player comes in.
    Session->ServerWorld->GetAuthGameMode<AGameModeBase>()->DefaultPawnClass = ANetTestCharacter::StaticClass();
    FTestClientWorld& First = Session->AddClient();
    FTestClientWorld& Second = Session->AddClient();
    Session->Pump(3);
    auto* Mine = Cast<ANetTestCharacter>(First.GetController()->GetPawn());
    ASSERT_NE(Mine, nullptr);
    // The replicated controller gave the owner's copy its input.
    ASSERT_NE(Mine->InputComponent, nullptr);
    auto* OnServer = Cast<ANetTestCharacter>(Session->Server->FindActor(First.Driver->GetNetId(Mine)));
    ASSERT_NE(OnServer, nullptr);
    auto* OnSecond = Second.CopyOf<ANetTestCharacter>(*Session->Server, OnServer);
    ASSERT_NE(OnSecond, nullptr);
    EXPECT_EQ(OnSecond->GetLocalRole(), ROLE_SimulatedProxy);
    // Lets the traffic of joining settle, so that the frames counted below hold ordinary moves
    // only.
    Session->Pump(6);

    // One second at 60 frames, the owner sending five moves a second.
    const float Dt = 1.0f / 60.0f;
    const FVector StartLocation = Mine->GetActorLocation();
    const float StartVelocityZ = Mine->GetVelocity().Z;
    int32 OwnerChanges = 0;
    int32 ServerChanges = 0;
    int32 SecondChanges = 0;
    for (int32 Frame = 0; Frame < 60; ++Frame)
    {
        // All three positions are taken before the pump and compared after it, so a copy counts at
        // most one change a frame.
        const FVector Owner = Mine->GetActorLocation();
        const FVector Server = OnServer->GetActorLocation();
        const FVector Other = OnSecond->GetActorLocation();
        Session->Pump(1, Dt);
        OwnerChanges += Mine->GetActorLocation() != Owner ? 1 : 0;
        ServerChanges += OnServer->GetActorLocation() != Server ? 1 : 0;
        SecondChanges += OnSecond->GetActorLocation() != Other ? 1 : 0;
    }
    EXPECT_EQ(OwnerChanges, 60);
    // Five moves a second should give about five changes. The range from 3 to 7 leaves room for
    // where the second starts between two moves.
    EXPECT_GE(ServerChanges, 3);
    EXPECT_LE(ServerChanges, 7);
    EXPECT_LE(SecondChanges, 7);
    // The owner's fall is its own, never pulled back: free fall over the second.
    EXPECT_NEAR(Mine->GetVelocity().Z, StartVelocityZ - 980.0f, 0.5f);
    EXPECT_NEAR(Mine->GetActorLocation().Z, StartLocation.Z + StartVelocityZ - 490.0f, 1.0f);
    // The server's copy stands where the owner last put it, with its velocity handed
    // to the movement; the other client's copy follows the server.
    EXPECT_LT(OnServer->GetActorLocation().Z, StartLocation.Z - 300.0f);
    // All copies fall, so one that lags behind stands higher than the owner's, never lower.
    EXPECT_GE(OnServer->GetActorLocation().Z, Mine->GetActorLocation().Z);
    EXPECT_LT(OnServer->GetCharacterMovement()->Velocity.Z, -600.0f);
    EXPECT_LT(OnSecond->GetVelocity().Z, -600.0f);
    EXPECT_LT(OnSecond->GetActorLocation().Z, StartLocation.Z - 200.0f);
    EXPECT_GE(OnSecond->GetActorLocation().Z, Mine->GetActorLocation().Z);

    // Input on the owner's client moves the pawn there, and the server follows.
    const float StartX = Mine->GetActorLocation().X;
    // The key stays down from here on. The limits for X are small because the character is in the
    // air and the server lags behind its owner.
    First.GetController()->InputKey(EKeys::W, IE_Pressed, 1.0f, false);
    Session->Pump(30, Dt);
    EXPECT_GT(Mine->GetActorLocation().X, StartX + 5.0f);
    EXPECT_GT(OnServer->GetActorLocation().X, StartX + 1.0f);

    // A move the server makes reaches the owner at the pawn's next update, and the
    // owner's moves sent before it do not undo it; the owner falls on from there.
    OnServer->TeleportTo(FVector(0, 0, 5000), OnServer->GetActorRotation());
    // The owner has only been falling so far, so nothing but the teleport can bring it above 4000.
    EXPECT_TRUE(Session->PumpUntil([Mine] { return Mine->GetActorLocation().Z > 4000.0f; }, 20, Dt));
    // Exact, because the wait ends in the frame in which the new position lands. One frame later,
    // the fall has already taken the owner below 5000.
    EXPECT_EQ(Mine->GetActorLocation(), FVector(0, 0, 5000));
    Session->Pump(1, Dt);
    EXPECT_LT(Mine->GetActorLocation().Z, 5000.0f);
    EXPECT_TRUE(Mine->GetCharacterMovement()->IsFalling());
    // A quarter of a second, longer than the 0.2 seconds between two moves, so the server has
    // heard from the owner again.
    Session->Pump(15, Dt);
    // Free fall over these frames is some tens of units. Below 3000 would mean that a move sent
    // before the teleport had put the server's copy back; exactly 5000, that no later move was
    // taken.
    EXPECT_GT(OnServer->GetActorLocation().Z, 3000.0f);
    EXPECT_LT(OnServer->GetActorLocation().Z, 5000.0f);
    // Whenever it happens between the owner's moves, also with the owner's moves still
    // on their way.
    FMemoryLinkSettings Slow;
    Slow.DelayTicks = 4;
    Network.SetLinkSettings(Slow);
    // At 60 frames and five moves a second, a move is due every 12 frames. The twelve growing
    // lead-ins place the teleport at different points of that interval.
    for (int32 Phase = 0; Phase < 12; ++Phase)
    {
        Session->Pump(Phase, Dt);
        // Each height is 10000 above the last, so a position left from the round before cannot
        // pass: in the second round the limit is 18000 and the owner was at 10000 at most. The
        // 2000 allow for falling on the way.
        const float Height = 10000.0f * static_cast<float>(Phase + 1);
        OnServer->TeleportTo(FVector(0, 0, Height), OnServer->GetActorRotation());
        const auto Arrived = [Mine, Height] { return Mine->GetActorLocation().Z > Height - 2000.0f; };
        EXPECT_TRUE(Session->PumpUntil(Arrived, 24, Dt)) << "phase " << Phase;
    }
}

// A launch the server gives a remote player's character (a trap's throw) is carried out
// where that character moves: on its owner's machine; the server follows the owner.
TEST_F(Replication, AServerLaunchOfARemotePlayersCharacterHappensOnItsOwnersMachine)
{
    // Set before the client joins, since its pawn is made from this class on joining.
    Session->ServerWorld->GetAuthGameMode<AGameModeBase>()->DefaultPawnClass = ANetTestCharacter::StaticClass();
    FTestClientWorld& First = Session->AddClient();
    Session->Pump(3);
    auto* Mine = Cast<ANetTestCharacter>(First.GetController()->GetPawn());
    ASSERT_NE(Mine, nullptr);
    auto* OnServer = Cast<ANetTestCharacter>(Session->Server->FindActor(First.Driver->GetNetId(Mine)));
    ASSERT_NE(OnServer, nullptr);
    Session->Pump(6);

    const float Dt = 1.0f / 60.0f;
    const float StartX = Mine->GetActorLocation().X;
    // Called on the server's copy, which does not run this character's movement itself. The speed
    // has to be handed to the owner to have any effect.
    OnServer->LaunchCharacter(FVector(900.0f, 0.0f, 0.0f), true, false);
    // The owner's speed is awaited first, as the server's copy can only move once the owner's
    // moves come back. 800 leaves room for some slowing down from 900.
    ASSERT_TRUE(Session->PumpUntil([Mine] { return Mine->GetVelocity().X > 800.0f; }, 10, Dt));
    // At about 900 units a second, 50 units take some four frames; the rest of the 60 allows for
    // the way to the server.
    EXPECT_TRUE(Session->PumpUntil([OnServer, StartX] { return OnServer->GetActorLocation().X > StartX + 50.0f; },
                                   60, Dt));
    EXPECT_GT(Mine->GetActorLocation().X, StartX + 50.0f);
}

// A server that says what no real server would: the client's session ends, its
// process goes on.
TEST(ReplicationClientFaults, WhatDoesNotFitEndsTheSession)
{
    FNetTestContent Content;
    // The classes have to be registered before the driver looks them up by path. Otherwise the
    // case of a class that is no actor would end for an unknown name and not for the reason it
    // tests.
    RegisterEngineWorldClasses();
    RegisterEngineGameClasses();
    // Called for its effect, not its result: the class has to exist before a message names it by
    // its path.
    ANetTestActor::StaticClass();
    std::vector<FString> Log;
    SetObjectLogHandler([&Log](const FString& Message) { Log.push_back(Message); });
    // Messages are sent in order to one new client, and bEnds says whether its session must be
    // over afterwards.
    struct FCase
    {
        const char* Name;
        std::vector<FNetMessage> Messages;
        bool bEnds;
    };
    FNetSpawnActor Escape;
    Escape.NetId = 5;
    Escape.ClassPath = "/../../etc/passwd.passwd";
    FNetSpawnActor NotActor;
    NotActor.NetId = 5;
    NotActor.ClassPath = "/Script/EngineGame.GameInstance";
    FNetSpawnActor Good;
    Good.NetId = 5;
    Good.ClassPath = "/Script/NetTest.NetTestActor";
    // A copy of the good spawn with one bad property, so nothing else in the message can be the
    // reason for the session's end.
    FNetSpawnActor BadValue = Good;
    // Valid JSON, but a string where the property at index 0 takes a number.
    BadValue.Properties = {{FNetFieldRef::ByIndex(0), "\"lots\""}};
    FNetSpawnActor BadIndex = Good;
    BadIndex.Properties = {{FNetFieldRef::ByIndex(40), "1"}};
    FNetSpawnActor BadRef = Good;
    // The property at index 5 is a reference, so 77 is read as a net id, and no actor was sent
    // under it.
    BadRef.Properties = {{FNetFieldRef::ByIndex(5), "77"}};
    FNetPropertyUpdate UnknownUpdate;
    UnknownUpdate.NetId = 9;
    UnknownUpdate.Properties = {{FNetFieldRef::ByIndex(0), "1"}};
    // Names an actor by its place in the map rather than by class. The client has none of that
    // name, and the update that follows uses the same id, so the client has to remember the id as
    // known but absent. Id 9, which was never announced at all, ends the session instead.
    FNetSpawnActor Missing;
    Missing.NetId = 6;
    Missing.StableName = "Nowhere";
    FNetPropertyUpdate MissingUpdate;
    MissingUpdate.NetId = 6;
    MissingUpdate.Properties = {{FNetFieldRef::ByIndex(0), "1"}};
    FNetPropertyUpdate NotJson;
    NotJson.NetId = 5;
    NotJson.Properties = {{FNetFieldRef::ByIndex(0), "{"}};
    // Whether an unknown id is an error depends on the channel. Reliable messages come in order,
    // so one for an actor never sent is wrong; unreliable ones may arrive before the spawn or
    // after the destroy and have to be ignored.
    const std::vector<FCase> Cases = {
        {"a class path that climbs out of the content", {Escape}, true},
        {"a class that is no actor", {NotActor}, true},
        {"a value of the wrong kind", {BadValue}, true},
        {"a property index past the table", {BadIndex}, true},
        {"a reference to an actor never sent", {BadRef}, true},
        {"an update for an actor never sent", {UnknownUpdate}, true},
        {"a destroy for an actor never sent", {FNetDestroyActor{9}}, true},
        {"a value that is no JSON", {Good, NotJson}, true},
        {"the same actor twice", {Good, Good}, true},
        {"a reliable call on an actor never sent", {FNetRpc{9, FNetFieldRef::ByName("MulticastFlash"), "[]", true}}, true},
        {"a server request sent to a client", {Good, FNetRpc{5, FNetFieldRef::ByName("ServerSetLabel"), "[\"x\"]", true}}, true},
        {"late unreliable traffic", {FNetRpc{9, FNetFieldRef::ByName("MulticastFlash"), "[]", false},
                                     FNetMovement{9, 1, {}, {}, {}}}, false},
        {"a map actor this client lacks", {Missing, MissingUpdate}, false},
    };
    for (const FCase& Case : Cases)
    {
        SCOPED_TRACE(Case.Name);
        FMemoryNetwork Network(3);
        // A bare server without a world: it replicates nothing by itself, so the client gets only
        // the messages of the case.
        FNetServer Server(Network.CreateTransport());
        FNetServerSettings Settings;
        // Port 0 asks for any free port; the client reads the real one from GetPort.
        Settings.Port = 0;
        Settings.MapName = FNetTestContent::MapName;
        FString Error;
        ASSERT_TRUE(Server.Start(Settings, Error)) << Error;
        UWorld* World = UWorld::CreateWorld(EWorldType::Game, FName("FaultClient"));
        World->SetNetMode(NM_Client);
        auto Driver = FNetDriver::CreateClient(*World, Network.CreateTransport(), {"127.0.0.1", Server.GetPort()},
                                               10.0, Error);
        ASSERT_TRUE(Driver) << Error;
        // Runs once the server has named its map. The client has to load it before actors can be
        // paired by name, and the result tells the driver whether that worked.
        Driver->OnWelcomed = [World](const FString& Map, FString& OutError)
        {
            const bool bLoaded = World->LoadMap(Map, &OutError);
            World->BeginPlay();
            return bLoaded;
        };
        std::vector<FNetSessionEvent> Events;
        FNetConnectionId Joined = NetConnectionNone;
        for (int32 I = 0; I < 20 && Driver->GetState() != ENetDriverState::Connected; ++I)
        {
            Server.Tick(Events);
            Driver->Tick(0.016f);
            for (const FNetSessionEvent& E : Events)
            {
                // Keeps the last id seen, so other events after the Joined one do not wipe it. The
                // messages below are addressed to it.
                Joined = E.Type == ENetSessionEventType::Joined ? E.Connection : Joined;
            }
        }
        ASSERT_EQ(Driver->GetState(), ENetDriverState::Connected);
        for (const FNetMessage& Message : Case.Messages)
        {
            // The server must accept even the faulty messages for sending; otherwise the client
            // would never be put to the test.
            ASSERT_TRUE(Server.Send(Joined, Message));
        }
        // The world ticks along with the driver, so a fault that only shows when a spawned actor
        // runs would come out here too.
        for (int32 I = 0; I < 10; ++I)
        {
            Server.Tick(Events);
            Driver->Tick(0.016f);
            World->Tick(0.016f);
        }
        // Compares in both directions: a fault must end the session, and the two harmless cases
        // must not.
        EXPECT_EQ(Driver->GetState() == ENetDriverState::Disconnected, Case.bEnds) << Driver->GetDisconnectReason();
        // The driver goes before the world that it was given. All of it is cleared in each round,
        // as the next one creates a world of the same name.
        Driver.reset();
        World->DestroyWorld();
        PurgePendingKillObjects();
    }
    // The handler refers to the local Log, so it has to be replaced before the test returns.
    SetObjectLogHandler({});
}
} // namespace
