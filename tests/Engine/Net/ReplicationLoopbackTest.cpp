/*
 * Runs replication over real UDP sockets on the loopback address, once with a listen server and
 * two clients and once with a client that finds no server. Packets pass through the kernel here,
 * so arrival depends on real time: the tests wait for a condition up to a limit of frames rather
 * than for a fixed number of them. Each wait has to cover everything that the checks after it
 * read.
 */
#include "Net/EnetTransport.h"
#include "Net/NetDriver.h"
#include "Object/ObjectLog.h"

#include "ReplicationTestUtil.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace
{
// A listen server with its host player and two clients in one process, over ENet on a
// free loopback port: the same driver as the unit tests, through the kernel.
TEST(ReplicationLoopback, ListenServerAndTwoClientsReplicateOverEnet)
{
    FNetTransportSettings Timeouts;
    Timeouts.ConnectTimeoutSeconds = 5.0;
    // The lambda holds its own copy of the settings, so each transport it makes gets the same
    // timeout.
    FNetTestSession Session([Timeouts] { return std::make_unique<FEnetTransport>(Timeouts); }, NM_ListenServer);
    // Gives the kernel real time between frames. With 1 ms a frame, a limit of 3000 frames allows
    // about three seconds.
    Session.SleepPerFrameMicroseconds = 1000;
    ASSERT_NE(Session.Server, nullptr);
    ASSERT_NE(Session.Server->GetListenPort(), 0);
    FString Error;
    APlayerController* Host = Session.ServerWorld->GetAuthGameMode<AGameModeBase>()->SpawnLocalPlayer(Error);
    ASSERT_NE(Host, nullptr) << Error;

    FTestClientWorld& First = Session.AddClient(3000);
    FTestClientWorld& Second = Session.AddClient(3000);
    ASSERT_EQ(First.Driver->GetState(), ENetDriverState::Connected);
    ASSERT_EQ(Second.Driver->GetState(), ENetDriverState::Connected);
    // Being connected is not enough for what follows: controllers and pawns arrive by replication
    // afterwards.
    const auto BothHavePawns = [&]
    {
        return First.GetController() && First.GetController()->GetPawn() && Second.GetController() &&
               Second.GetController()->GetPawn();
    };
    ASSERT_TRUE(Session.PumpUntil(BothHavePawns, 3000));
    // The host and the two clients.
    EXPECT_EQ(Session.ServerWorld->GetNumPlayerControllers(), 3);

    // State, a multicast and a server request, each through the kernel.
    ANetTestActor* Beacon = Session.ServerFind("Beacon");
    // Both values change before the next pump, so they travel in one update and each notification
    // below already sees the other's new value.
    Beacon->Health = 55;
    Beacon->Armor = 9;
    Beacon->ForceNetUpdate();
    ASSERT_TRUE(CallNetFunctionByName(Beacon, "MulticastPing", int32(5), Host->GetPawn()));
    // The property update and the multicast are separate messages, so both have to be seen. Armor
    // needs no check, as it comes in the same update as Health.
    const auto Arrived = [&](FTestClientWorld& Client)
    {
        ANetTestActor* Copy = Client.Find("Beacon");
        return Copy && Copy->Health == 55 && Copy->Pings == 1;
    };
    ASSERT_TRUE(Session.PumpUntil([&] { return Arrived(First) && Arrived(Second); }, 3000));
    for (FTestClientWorld* Client : {&First, &Second})
    {
        ANetTestActor* Copy = Client->Find("Beacon");
        EXPECT_THAT(Copy->Journal, ::testing::ElementsAre("Health 100->55 armor 9", "Armor 9 health 55"));
        // Pointers mean nothing in another world, so the argument has to turn up as this client's
        // own copy of the host's pawn.
        EXPECT_EQ(Copy->LastPingFrom, Client->CopyOf(*Session.Server, Host->GetPawn()));
    }
    auto* FirstPawn = Cast<ANetTestPawn>(First.GetController()->GetPawn());
    ASSERT_TRUE(CallNetFunctionByName(FirstPawn, "ServerSetLabel", FString("over udp")));
    FirstPawn->SetActorLocation(FVector(250, 0, 0));
    // The net id is the same on both ends and leads from the client's pawn to the server's.
    AActor* ServerFirstPawn = Session.Server->FindActor(First.Driver->GetNetId(FirstPawn));
    ASSERT_NE(ServerFirstPawn, nullptr);
    AActor* FirstPawnOnSecond = Second.CopyOf(*Session.Server, ServerFirstPawn);
    ASSERT_NE(FirstPawnOnSecond, nullptr);
    // Two paths are awaited: the request only has to reach the server, while the move goes on from
    // there to the second client.
    ASSERT_TRUE(Session.PumpUntil(
        [&]
        {
            return Cast<ANetTestPawn>(ServerFirstPawn)->Label == "over udp" &&
                   FirstPawnOnSecond->GetActorLocation() == FVector(250, 0, 0);
        },
        3000));

    // A client that leaves is gone from the server and from the other client.
    First.Driver->Shutdown("done");
    ASSERT_TRUE(Session.PumpUntil([&] { return Session.ServerWorld->GetNumPlayerControllers() == 2; }, 3000));
    EXPECT_EQ(First.Driver->GetState(), ENetDriverState::Disconnected);
    // Waited for separately, since the server has to drop the pawn before it can tell the second
    // client. Three pawns become two.
    ASSERT_TRUE(Session.PumpUntil(
        [&] { return Second.World->GetActorsOfClass(ANetTestPawn::StaticClass()).size() == 2u; }, 3000));
    EXPECT_EQ(Second.Driver->GetState(), ENetDriverState::Connected);
}

// A client whose server does not answer gives up within its timeout.
TEST(ReplicationLoopback, AClientWithoutServerGivesUp)
{
    FNetTestContent Content;
    UWorld* World = UWorld::CreateWorld(EWorldType::Game, FName("Lonely"));
    World->SetNetMode(NM_Client);
    // A port nobody listens on: bind one, then let it go.
    uint16 Port = 0;
    {
        FEnetTransport Probe;
        FString Error;
        ASSERT_TRUE(Probe.Listen({"127.0.0.1", 0}, 1, Error)) << Error;
        Port = Probe.GetListenPort();
    }
    FNetTransportSettings Timeouts;
    Timeouts.ConnectTimeoutSeconds = 0.5;
    FString Error;
    auto Driver = FNetDriver::CreateClient(*World, std::make_unique<FEnetTransport>(Timeouts), {"127.0.0.1", Port},
                                           1.0, Error);
    ASSERT_TRUE(Driver) << Error;
    // Each step ticks and sleeps 1 ms, so the loop allows at least three seconds for a connect
    // timeout of half a second. It normally ends by the state, not by the count.
    for (int32 I = 0; I < 3000 && Driver->GetState() == ENetDriverState::Connecting; ++I)
    {
        Driver->Tick(0.001f);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(Driver->GetState(), ENetDriverState::Disconnected);
    EXPECT_FALSE(Driver->GetDisconnectReason().empty());
    // The driver was made with a reference to the world, so it goes first; the purge comes last,
    // once the world has given up its objects.
    Driver.reset();
    World->DestroyWorld();
    PurgePendingKillObjects();
}
} // namespace
