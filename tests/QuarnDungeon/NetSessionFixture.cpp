/*
 * Builds, drives and takes down a server with its clients inside one test. SetUp makes the server
 * world and its driver, Join adds a client whose welcome callback loads the map, and Pump advances
 * all of them by frames in a fixed order. Joining only starts a connection; it completes while
 * frames are pumped, which is why ExpectConnected goes through PumpUntil. TearDown releases the
 * drivers before the worlds they were created on.
 */
#include "NetSessionFixture.h"

#include "Game/NetGame.h"

#include <chrono>
#include <string>
#include <thread>

FNetSessionTest::FNetSessionTest(FString InMapPath, uint64 NetworkSeed)
    : SessionMap(std::move(InMapPath)), Network(NetworkSeed)
{
}

void FNetSessionTest::SetUp()
{
    FDungeonTestBase::SetUp();
    PrepareSession();
    // A fatal assertion in the hook leaves only the hook itself, so SetUp has to look for it and
    // stop. The same goes for OnServerReady below.
    if (HasFatalFailure())
    {
        return;
    }
    ServerWorld = UWorld::CreateWorld(EWorldType::Game, ServerWorldName);
    ServerWorld->SetNetMode(NM_DedicatedServer);
    FString Error;
    ASSERT_TRUE(ServerWorld->LoadMap(SessionMap, &Error)) << Error;
    SpawnGameMode();
    FNetServerSettings Settings;
    // No fixed port is set; Join asks the server for the port it listens on.
    Settings.Port = 0;
    Settings.MapName = SessionMap;
    Server = FNetDriver::CreateServer(*ServerWorld, Network.CreateTransport(), Settings, Error);
    ASSERT_TRUE(Server) << Error;
    InstallNetPlayerHooks(*Server);
    OnServerReady();
    if (HasFatalFailure())
    {
        return;
    }
    ServerWorld->BeginPlay();
}

void FNetSessionTest::TearDown()
{
    for (auto& Client : Clients)
    {
        Client->Driver.reset();
        Client->World->DestroyWorld();
    }
    Clients.clear();
    Server.reset();
    // Null when PrepareSession failed and SetUp stopped before creating the world.
    if (ServerWorld)
    {
        ServerWorld->DestroyWorld();
    }
    for (UObject* Object : Owned)
    {
        Object->MarkPendingKill();
    }
    Owned.clear();
    FDungeonTestBase::TearDown();
}

void FNetSessionTest::SpawnGameMode()
{
    ServerWorld->AuthorityGameMode = ServerWorld->SpawnActor(ServerWorld->GetMapGameModeClass());
}

FName FNetSessionTest::ClientWorldName(int32 Number) const
{
    return FName("ClientWorld" + std::to_string(Number));
}

FSessionClient& FNetSessionTest::Join(std::unique_ptr<FSessionClient> Added)
{
    // The reference stays valid as the list grows, because the list moves the owning pointers and
    // not the clients. The welcome callback relies on this.
    FSessionClient& Client = *Added;
    Clients.push_back(std::move(Added));
    // The client is already in the list, so the first one gets number 1 and the world name
    // "ClientWorld1".
    Client.World = UWorld::CreateWorld(EWorldType::Game, ClientWorldName(static_cast<int32>(Clients.size())));
    Client.World->SetNetMode(NM_Client);
    FString Error;
    Client.Driver = FNetDriver::CreateClient(*Client.World, Network.CreateTransport(),
                                             {"127.0.0.1", Server->GetListenPort()}, 10.0, Error);
    EXPECT_TRUE(Client.Driver) << Error;
    if (!Client.Driver)
    {
        return Client;
    }
    Client.Driver->OnWelcomed = [this, &Client](const FString& Map, FString& OutError)
    {
        if (!Client.World->LoadMap(Map, &OutError))
        {
            return false;
        }
        OnClientMapLoaded(Client);
        Client.World->BeginPlay();
        return true;
    };
    return Client;
}

void FNetSessionTest::ExpectConnected(const FSessionClient& Client)
{
    if (!Client.Driver)
    {
        return;
    }
    // A refused connection also ends the wait, so the state is checked again afterwards to tell
    // success from failure.
    EXPECT_TRUE(PumpUntil([&Client] { return Client.Driver->GetState() != ENetDriverState::Connecting; }));
    EXPECT_EQ(Client.Driver->GetState(), ENetDriverState::Connected) << Client.Driver->GetDisconnectReason();
}

void FNetSessionTest::Pump(int32 Frames)
{
    for (int32 Frame = 0; Frame < Frames; ++Frame)
    {
        // The server goes first, so its driver sees what the world did in this very frame.
        ServerWorld->Tick(DeltaSeconds);
        Server->Tick(DeltaSeconds);
        for (auto& Client : Clients)
        {
            if (!Client->Driver)
            {
                continue; // never made; its world never begins play
            }
            if (Client->World->HasBegunPlay())
            {
                Client->World->Tick(DeltaSeconds);
            }
            Client->Driver->Tick(DeltaSeconds);
        }
        PurgePendingKillObjects();
    }
}

bool FNetSessionTest::PumpUntil(const std::function<bool()>& Done, int32 MaxFrames)
{
    // The grace period runs from the start of the call, not from the frame cap. The default 600
    // frames are 10 simulated seconds at 1/60 each but may pass much faster in real time.
    const auto GiveUp = std::chrono::steady_clock::now() + std::chrono::duration<double>(GraceSeconds);
    const auto InGrace = [&] { return GraceSeconds > 0.0 && std::chrono::steady_clock::now() < GiveUp; };
    for (int32 Frame = 0; Frame < MaxFrames || InGrace(); ++Frame)
    {
        if (Done())
        {
            return true;
        }
        Pump();
        if (Frame >= MaxFrames)
        {
            // Past the cap the loop waits for other threads, so it yields the processor instead of
            // spinning.
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    // The last frame pumped may have met the condition.
    return Done();
}

AActor* FNetSessionTest::FindCopy(const FSessionClient& Client, const AActor* ServerActor) const
{
    // The client needs a driver here, so call it only after a join that succeeded.
    return Client.Driver->FindActor(Server->GetNetId(ServerActor));
}

AQuarnDungeon* FNetSessionTest::FindDungeon(UWorld* World)
{
    TActorIterator<AQuarnDungeon> It(World);
    return It ? *It : nullptr;
}
