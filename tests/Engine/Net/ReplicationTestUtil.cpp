/*
 * Runs a replication server and its clients inside one process and supplies the actors and map
 * they replicate. A session holds a temporary content root with one generated map, a server world
 * with its driver, and a list of client worlds with theirs. Nothing advances on its own: worlds
 * and drivers move only when a test pumps frames, and joining a client pumps the whole session
 * too. The test actors record what their notifications and remote calls saw, so a test can compare
 * both ends afterwards.
 */
#include "ReplicationTestUtil.h"

#include "Core/FileHelper.h"
#include "Game/InputComponent.h"
#include "Object/Content.h"
#include "World/WorldModule.h"

#include <chrono>
#include <filesystem>
#include <thread>

#include <unistd.h>

QUARN_IMPLEMENT_CLASS(ANetTestActor, "NetTest");
QUARN_IMPLEMENT_CLASS(ANetTestPawn, "NetTest");
QUARN_IMPLEMENT_CLASS(ANetTestCharacter, "NetTest");
QUARN_IMPLEMENT_CLASS(ANetTestGameMode, "NetTest");

void ANetTestActor::RegisterReflection(TClassBuilder<ANetTestActor>& B)
{
    // Notifies are tied to their property by string, so each name here must match one registered
    // with B.Function below.
    B.Property("Health", &ANetTestActor::Health, CPF_None, "OnRep_Health");
    B.Property("Armor", &ANetTestActor::Armor, CPF_None, "OnRep_Armor");
    B.Property("Target", &ANetTestActor::Target, CPF_Replicated);
    B.Property("Keys", &ANetTestActor::Keys, CPF_None, "OnRep_Keys");
    B.Property("Label", &ANetTestActor::Label, CPF_Replicated | CPF_Edit);
    B.Property("Friend", &ANetTestActor::Friend, CPF_Replicated);
    B.Function("OnRep_Health", &ANetTestActor::OnRep_Health, FUNC_None, {"OldHealth"});
    B.Function("OnRep_Armor", &ANetTestActor::OnRep_Armor, FUNC_None);
    B.Function("OnRep_Keys", &ANetTestActor::OnRep_Keys, FUNC_None);
    B.Function("ServerSetLabel", &ANetTestActor::ServerSetLabel, FUNC_NetServer | FUNC_NetReliable, {"NewLabel"});
    B.Function("MulticastPing", &ANetTestActor::MulticastPing, FUNC_NetMulticast | FUNC_NetReliable,
               {"Value", "From"});
    B.Function("MulticastFlash", &ANetTestActor::MulticastFlash, FUNC_NetMulticast);
    B.Function("ClientNote", &ANetTestActor::ClientNote, FUNC_NetClient | FUNC_NetReliable, {"Note"});
}

ANetTestActor::ANetTestActor()
{
    bReplicates = true;
    NetUpdateFrequency = 100.0f;
    SetRootComponent(CreateDefaultSubobject<USceneComponent>("Root"));
}

void ANetTestActor::OnRep_Health(int32 OldHealth)
{
    // Sticky: one notification ahead of BeginPlay keeps this true for the actor's life.
    bNotifiedBeforeBeginPlay = bNotifiedBeforeBeginPlay || !HasActorBegunPlay();
    // Going from 100 to 75 with no armor logs "Health 100->75 armor 0". Including the armor shows
    // whether that property already held its new value when this notify ran.
    Journal.push_back("Health " + std::to_string(OldHealth) + "->" + std::to_string(Health) + " armor " +
                      std::to_string(Armor));
}

void ANetTestActor::OnRep_Armor()
{
    Journal.push_back("Armor " + std::to_string(Armor) + " health " + std::to_string(Health));
}

void ANetTestActor::OnRep_Keys()
{
    // Keys {3, 5} log "Keys 3 5"; an emptied array logs just "Keys".
    FString Text = "Keys";
    for (int32 Key : Keys)
    {
        Text += " " + std::to_string(Key);
    }
    Journal.push_back(Text);
}

void ANetTestActor::MulticastPing(int32 Value, AActor* From)
{
    ++Pings;
    LastPing = Value;
    LastPingFrom = From;
}

void ANetTestActor::BeginPlay()
{
    Super::BeginPlay();
    // The field starts at -1, so that value means BeginPlay has not run here.
    HealthAtBeginPlay = Health;
}

void ANetTestPawn::RegisterReflection(TClassBuilder<ANetTestPawn>& B)
{
    B.Property("Label", &ANetTestPawn::Label, CPF_Replicated);
    B.Function("ServerSetLabel", &ANetTestPawn::ServerSetLabel, FUNC_NetServer | FUNC_NetReliable, {"NewLabel"});
    B.Function("ServerFlash", &ANetTestPawn::ServerFlash, FUNC_NetServer);
}

void ANetTestCharacter::SetupPlayerInputComponent(UInputComponent* Input)
{
    Super::SetupPlayerInputComponent(Input);
    Input->BindAxisKey(EKeys::W, this, &ANetTestCharacter::MoveForward);
}

FNetTestContent::FNetTestContent()
{
    // Must be read before SetContentRoot below, since the destructor puts it back.
    OldRoot = GetContentRoot();
    static int32 Counter = 0;
    // The process id keeps parallel test runs apart and the counter keeps instances within one
    // process apart: process 4242 gets quarn-net-4242-1, then quarn-net-4242-2.
    Root = (std::filesystem::temp_directory_path() /
            ("quarn-net-" + std::to_string(::getpid()) + "-" + std::to_string(++Counter)))
               .string();
    std::filesystem::create_directories(std::filesystem::path(Root) / "NetTest" / "Maps");
    // Only Beacon overrides a property; Keeper and Doomed start with the class defaults. Tests
    // look these actors up by name, so renaming one breaks its lookups.
    const FString Map = R"({
    "GameMode": "/Script/NetTest.NetTestGameMode",
    "Actors": [
        {"Class": "/Script/EngineGame.PlayerStart", "Name": "Start", "Location": {"X": 100, "Y": 0, "Z": 0},
         "Rotation": {"Yaw": 90}},
        {"Class": "/Script/NetTest.NetTestActor", "Name": "Beacon", "Properties": {"Label": "placed"}},
        {"Class": "/Script/NetTest.NetTestActor", "Name": "Keeper"},
        {"Class": "/Script/NetTest.NetTestActor", "Name": "Doomed"}
    ]
})";
    FString Error;
    EXPECT_TRUE(FFileHelper::SaveStringToFile(Map, (std::filesystem::path(Root) / "NetTest/Maps/Arena.json").string(),
                                              Error))
        << Error;
    SetContentRoot(Root);
}

FNetTestContent::~FNetTestContent()
{
    SetContentRoot(OldRoot);
    // Taking an error code keeps a failed removal from throwing a filesystem error out of the
    // destructor.
    std::error_code Ignored;
    std::filesystem::remove_all(Root, Ignored);
}

// Content is a member, so the map file exists before this body loads it and is removed only after
// the destructor body has torn down the worlds.
FNetTestSession::FNetTestSession(FTransportFactory InFactory, ENetMode ServerMode) : Factory(std::move(InFactory))
{
    RegisterEngineWorldClasses();
    RegisterEngineGameClasses();
    ANetTestActor::StaticClass();
    ANetTestPawn::StaticClass();
    ANetTestCharacter::StaticClass();
    ANetTestGameMode::StaticClass();

    ServerWorld = UWorld::CreateWorld(EWorldType::Game, FName("ServerWorld"));
    ServerWorld->SetNetMode(ServerMode);
    FString Error;
    EXPECT_TRUE(ServerWorld->LoadMap(FNetTestContent::MapName, &Error)) << Error;
    FActorSpawnParameters Params;
    Params.Name = FName("GameMode");
    ServerWorld->AuthorityGameMode = ServerWorld->SpawnActor(ANetTestGameMode::StaticClass(), nullptr, Params);
    FNetServerSettings Settings;
    // Port 0 asks for any free port; AddClient reads the actual one from GetListenPort.
    Settings.Port = 0;
    Settings.MapName = FNetTestContent::MapName;
    Server = FNetDriver::CreateServer(*ServerWorld, Factory(), Settings, Error);
    EXPECT_TRUE(Server) << Error;
    if (Server)
    {
        InstallNetPlayerHooks(*Server);
    }
    ServerWorld->BeginPlay();
}

FNetTestSession::~FNetTestSession()
{
    for (auto& Client : Clients)
    {
        // Each driver was created on its world, so it goes before that world does; the server pair
        // below follows the same order.
        Client->Driver.reset();
        Client->World->DestroyWorld();
    }
    Server.reset();
    ServerWorld->DestroyWorld();
    PurgePendingKillObjects();
}

FTestClientWorld& FNetTestSession::AddClient(int32 MaxFrames)
{
    auto Client = std::make_unique<FTestClientWorld>();
    // Stays valid as more clients join: the vector moves its unique_ptrs when it grows, not the
    // objects they own.
    FTestClientWorld& Added = *Client;
    Clients.push_back(std::move(Client));
    Added.World = UWorld::CreateWorld(EWorldType::Game, FName("ClientWorld" + std::to_string(Clients.size())));
    Added.World->SetNetMode(NM_Client);
    FString Error;
    Added.Driver = FNetDriver::CreateClient(*Added.World, Factory(), {"127.0.0.1", Server->GetListenPort()}, 10.0,
                                            Error);
    EXPECT_TRUE(Added.Driver) << Error;
    if (!Added.Driver)
    {
        return Added;
    }
    UWorld* ClientWorld = Added.World;
    // The client loads its map only once the server has named it. The world pointer is captured by
    // value because the callback outlives this call.
    Added.Driver->OnWelcomed = [ClientWorld](const FString& Map, FString& OutError)
    {
        if (!ClientWorld->LoadMap(Map, &OutError))
        {
            return false;
        }
        ClientWorld->BeginPlay();
        return true;
    };
    // Waits for any end to connecting, so a refusal stops the wait early and the next check
    // reports its reason.
    EXPECT_TRUE(PumpUntil([&Added] { return Added.Driver->GetState() != ENetDriverState::Connecting; }, MaxFrames));
    EXPECT_EQ(Added.Driver->GetState(), ENetDriverState::Connected) << Added.Driver->GetDisconnectReason();
    return Added;
}

void FNetTestSession::Pump(int32 Frames, float DeltaSeconds)
{
    for (int32 Frame = 0; Frame < Frames; ++Frame)
    {
        // The server world ticks before its driver, so changes made this frame are there when the
        // driver runs.
        ServerWorld->Tick(DeltaSeconds);
        if (Server)
        {
            Server->Tick(DeltaSeconds);
        }
        for (auto& Client : Clients)
        {
            // Before the welcome a client has no map in play, yet its driver must still tick below
            // to finish joining.
            if (Client->World->HasBegunPlay())
            {
                Client->World->Tick(DeltaSeconds);
            }
            if (Client->Driver)
            {
                Client->Driver->Tick(DeltaSeconds);
            }
        }
        PurgePendingKillObjects();
        // DeltaSeconds is simulated time only; without this sleep, frames run as fast as the
        // machine allows.
        if (SleepPerFrameMicroseconds > 0)
        {
            std::this_thread::sleep_for(std::chrono::microseconds(SleepPerFrameMicroseconds));
        }
    }
}

bool FNetTestSession::PumpUntil(const std::function<bool()>& Done, int32 MaxFrames, float DeltaSeconds)
{
    for (int32 Frame = 0; Frame < MaxFrames; ++Frame)
    {
        if (Done())
        {
            return true;
        }
        Pump(1, DeltaSeconds);
    }
    // Counts a condition met by the very last frame. With MaxFrames 2, Done is asked up to three
    // times around two pumps; with 0 it is asked once and nothing ticks.
    return Done();
}
