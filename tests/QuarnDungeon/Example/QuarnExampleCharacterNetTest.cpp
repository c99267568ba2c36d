// The example character over the network: a dedicated server and two clients in one
// process over the in-memory transport. A client's run key takes effect on its own
// copy at once, reaches the server by request and the other client by replication;
// each client's requests run on the server for that client's character only, and
// what they do there (a new layout, a flash, a use) reaches every machine.

#include "Example/ExampleCharacterFixture.h"
#include "NetSessionFixture.h"

#include "Props/QuarnChest.h"
#include "Props/QuarnTheme.h"
#include "Props/QuarnWisp.h"
#include "World/QuarnDungeon.h"
#include "World/World.h"

#include <memory>

namespace
{
const FString MapPath = "/QuarnDungeon/Tests/Maps/M_Test_Net";

// A journal without the generated events, which come whenever a dungeon finishes.
std::vector<std::string> Requests(const AQuarnExampleTestCharacter* Character)
{
    std::vector<std::string> Out;
    for (const std::string& Entry : Character->Journal)
    {
        if (Entry.rfind("HandleGenerated", 0) != 0)
        {
            Out.push_back(Entry);
        }
    }
    return Out;
}

struct FCharacterClient : FSessionClient
{
    APlayerController* Player() const { return World->GetFirstPlayerController(); }
    AQuarnExampleTestCharacter* Own() const
    {
        APlayerController* P = Player();
        return P ? Cast<AQuarnExampleTestCharacter>(P->GetPawn()) : nullptr;
    }
};

class QuarnExampleCharacterNet : public FNetSessionTest
{
protected:
    QuarnExampleCharacterNet() : FNetSessionTest(MapPath, 5)
    {
        // The map's dungeon generates on the thread pool.
        GraceSeconds = 20.0;
    }

    void PrepareSession() override
    {
        AQuarnExampleTestCharacter::StaticClass();
    }

    void SpawnGameMode() override
    {
        AGameModeBase* Mode = ServerWorld->SpawnActor<AGameModeBase>();
        Mode->DefaultPawnClass = AQuarnExampleTestCharacter::StaticClass();
        ServerWorld->AuthorityGameMode = Mode;
    }

    FCharacterClient& AddClient()
    {
        FCharacterClient& Client = Join<FCharacterClient>();
        EXPECT_TRUE(PumpUntil([&Client] { return Client.Own() != nullptr; }));
        return Client;
    }

    // The server's character of a client's player.
    AQuarnExampleTestCharacter* ServerCopy(const FCharacterClient& Client) const
    {
        return Cast<AQuarnExampleTestCharacter>(Server->FindActor(Client.Driver->GetNetId(Client.Own())));
    }
    // Another client's copy of a server character.
    AQuarnExampleTestCharacter* CopyOn(const FCharacterClient& Client, const AActor* ServerActor) const
    {
        return Cast<AQuarnExampleTestCharacter>(FindCopy(Client, ServerActor));
    }

    // The first dungeon of a world.
    static AQuarnDungeon* DungeonOf(UWorld* World)
    {
        return FindDungeon(World);
    }
    void Tap(FCharacterClient& Client, const FKey& Key)
    {
        ASSERT_TRUE(Client.Player()->InputKey(Key, IE_Pressed, 1.0f, false));
        Pump();
        ASSERT_TRUE(Client.Player()->InputKey(Key, IE_Released, 0.0f, false));
    }
};

TEST_F(QuarnExampleCharacterNet, RunFlagGoesToTheServerByRequestAndToOthersByReplication)
{
    FCharacterClient& First = AddClient();
    FCharacterClient& Second = AddClient();
    AQuarnExampleTestCharacter* Runner = First.Own();
    ASSERT_NE(Runner, nullptr);
    AQuarnExampleTestCharacter* OnServer = ServerCopy(First);
    ASSERT_NE(OnServer, nullptr);
    ASSERT_TRUE(PumpUntil([&] { return CopyOn(Second, OnServer) != nullptr; }));
    AQuarnExampleTestCharacter* Seen = CopyOn(Second, OnServer);
    EXPECT_FALSE(Seen->IsLocallyControlled());

    ASSERT_TRUE(First.Player()->InputKey(EKeys::LeftShift, IE_Pressed, 1.0f, false));
    Pump();
    // The owner's own copy runs at once.
    EXPECT_TRUE(Runner->bRunning);
    EXPECT_FLOAT_EQ(Runner->GetCharacterMovement()->MaxWalkSpeed, 760.0f);
    ASSERT_TRUE(PumpUntil([&] { return OnServer->bRunning && Seen->bRunning; }));
    EXPECT_EQ(Requests(OnServer), std::vector<std::string>{"ServerSetRunning 1"});
    // Every machine's tick turns the flag into the speed.
    Pump();
    EXPECT_FLOAT_EQ(OnServer->GetCharacterMovement()->MaxWalkSpeed, 760.0f);
    EXPECT_FLOAT_EQ(Seen->GetCharacterMovement()->MaxWalkSpeed, 760.0f);

    ASSERT_TRUE(First.Player()->InputKey(EKeys::LeftShift, IE_Released, 0.0f, false));
    ASSERT_TRUE(PumpUntil([&] { return !OnServer->bRunning && !Seen->bRunning; }));
    EXPECT_FALSE(Runner->bRunning);
}

TEST_F(QuarnExampleCharacterNet, RequestsRunOnTheServerForTheSendersCharacter)
{
    FCharacterClient& First = AddClient();
    FCharacterClient& Second = AddClient();
    AQuarnExampleTestCharacter* FirstOnServer = ServerCopy(First);
    AQuarnExampleTestCharacter* SecondOnServer = ServerCopy(Second);
    ASSERT_NE(FirstOnServer, nullptr);
    ASSERT_NE(SecondOnServer, nullptr);
    ASSERT_NE(FirstOnServer, SecondOnServer);

    for (const FKey& Key : {EKeys::R, EKeys::T, EKeys::G, EKeys::N, EKeys::F})
    {
        ASSERT_TRUE(Second.Player()->InputKey(Key, IE_Pressed, 1.0f, false));
    }
    const std::vector<std::string> Expected = {"ServerReroll", "ServerCycleTheme", "ServerCycleLayout",
                                               "ServerCycleFloors", "ServerFlash"};
    ASSERT_TRUE(PumpUntil([&] { return Requests(SecondOnServer).size() >= Expected.size(); }));
    EXPECT_EQ(Requests(SecondOnServer), Expected);
    // Nothing ran on the client itself or for the other player.
    EXPECT_TRUE(Requests(Second.Own()).empty());
    EXPECT_TRUE(Requests(FirstOnServer).empty());
}
TEST_F(QuarnExampleCharacterNet, AClientsRequestsChangeTheServersDungeonAndReachEveryone)
{
    FCharacterClient& First = AddClient();
    FCharacterClient& Second = AddClient();
    AQuarnExampleTestCharacter* OnServer = ServerCopy(First);
    ASSERT_NE(OnServer, nullptr);
    // The finished build moves the players to the start room: props are placed by the
    // characters only after that, however long the generation took.
    ASSERT_TRUE(PumpUntil([this] { return DungeonOf(ServerWorld)->IsBuilt(); }));
    Pump(3);
    OnServer->bActOnRequests = true;
    AQuarnDungeon* Dungeon = DungeonOf(ServerWorld);
    AQuarnDungeon* FirstDungeon = DungeonOf(First.World);
    ASSERT_NE(Dungeon, nullptr);
    ASSERT_NE(FirstDungeon, nullptr);
    ASSERT_TRUE(PumpUntil([&] { return Dungeon->IsBuilt() && FirstDungeon->NetState.Revision == 1; }));
    const auto Regenerated = [&](int32 Revision)
    { return Dungeon->NetState.Revision == Revision && FirstDungeon->NetState.Revision == Revision; };

    // N: one more floor, the same seed.
    ASSERT_EQ(Dungeon->Settings.Floors, 1);
    Tap(First, EKeys::N);
    ASSERT_TRUE(PumpUntil([&] { return Regenerated(2); }));
    EXPECT_EQ(Dungeon->Settings.Floors, 2);
    EXPECT_EQ(FirstDungeon->NetState.Settings.Floors, 2);
    EXPECT_EQ(FirstDungeon->NetState.Seed, 4242);

    // G: the preset the server's character lists.
    OnServer->Layouts = {{FText(), EQuarnMode::Kit, EQuarnLayoutStyle::Caves, nullptr}};
    Tap(First, EKeys::G);
    ASSERT_TRUE(PumpUntil([&] { return Regenerated(3); }));
    EXPECT_EQ(FirstDungeon->NetState.Settings.Style, EQuarnLayoutStyle::Caves);
    EXPECT_EQ(FirstDungeon->NetState.Seed, 4242);

    // T: one theme listed, so the same theme again, regenerated on the shown seed.
    UQuarnTheme* Theme = Dungeon->Theme;
    ASSERT_NE(Theme, nullptr);
    OnServer->Themes = {Theme};
    Tap(First, EKeys::T);
    ASSERT_TRUE(PumpUntil([&] { return Regenerated(4); }));
    EXPECT_EQ(FirstDungeon->NetState.Theme, Theme);
    EXPECT_EQ(FirstDungeon->NetState.Seed, 4242);

    // R: a fresh seed.
    Tap(First, EKeys::R);
    ASSERT_TRUE(PumpUntil([&] { return Regenerated(5); }));
    EXPECT_EQ(FirstDungeon->NetState.Seed, Dungeon->Seed);
    ASSERT_TRUE(PumpUntil([&] { return Dungeon->IsBuilt() && FirstDungeon->IsBuilt(); }));

    // The other client's requests stay with its own character: nothing acts there.
    EXPECT_TRUE(Requests(ServerCopy(Second)).empty());
}

TEST_F(QuarnExampleCharacterNet, AClientsFlashAndUseActOnTheServerAndShowEverywhere)
{
    FCharacterClient& First = AddClient();
    FCharacterClient& Second = AddClient();
    AQuarnExampleTestCharacter* OnServer = ServerCopy(First);
    ASSERT_NE(OnServer, nullptr);
    // The finished build moves the players to the start room: props are placed by the
    // characters only after that, however long the generation took.
    ASSERT_TRUE(PumpUntil([this] { return DungeonOf(ServerWorld)->IsBuilt(); }));
    Pump(3);
    OnServer->bActOnRequests = true;
    ASSERT_TRUE(PumpUntil([&] { return CopyOn(Second, OnServer) != nullptr; }));
    AQuarnExampleTestCharacter* Seen = CopyOn(Second, OnServer);
    Seen->bActOnRequests = true;
    First.Own()->bActOnRequests = true;

    // A wisp just ahead of the flashing character, held in place.
    const FVector Ahead = OnServer->GetActorLocation() + OnServer->GetActorForwardVector() * 300.0f;
    AQuarnWisp* Wisp = ServerWorld->SpawnActor<AQuarnWisp>(AQuarnWisp::StaticClass(), FTransform(Ahead));
    Wisp->Speed = 0.0f;
    Wisp->SetActorLocation(Ahead);
    ASSERT_TRUE(PumpUntil([&] { return CopyOf<AQuarnWisp>(Second, Wisp) != nullptr; }));
    AQuarnWisp* WispCopy = CopyOf<AQuarnWisp>(Second, Wisp);

    // Aged past any flash.
    for (AQuarnExampleTestCharacter* C : {OnServer, Seen, First.Own()})
    {
        C->FlashAge = 50.0f;
    }
    Tap(First, EKeys::F);
    ASSERT_TRUE(PumpUntil([&] { return WispCopy->IsDispelled(); }));
    EXPECT_TRUE(Wisp->IsDispelled());
    // The multicast ran on the server and on both clients' copies.
    EXPECT_LT(OnServer->FlashAge, 5.0f);
    EXPECT_TRUE(PumpUntil([&] { return Seen->FlashAge < 5.0f && First.Own()->FlashAge < 5.0f; }));

    // E: the client's focus, used on the server.
    const FVector Near = OnServer->GetActorLocation() + FVector(120.0f, 0.0f, 0.0f);
    AQuarnChest* Chest = ServerWorld->SpawnActor<AQuarnChest>(AQuarnChest::StaticClass(), FTransform(Near));
    ASSERT_TRUE(PumpUntil([&] { return CopyOf<AQuarnChest>(First, Chest) != nullptr; }));
    AQuarnChest* ChestCopy = CopyOf<AQuarnChest>(First, Chest);
    First.Own()->PinnedFocus = ChestCopy;
    Pump();
    Tap(First, EKeys::E);
    ASSERT_TRUE(PumpUntil([&] { return Chest->bOpen && CopyOf<AQuarnChest>(Second, Chest) &&
                                       CopyOf<AQuarnChest>(Second, Chest)->bOpen; }));
    EXPECT_TRUE(ChestCopy->bOpen);
    EXPECT_EQ(Requests(OnServer).back(), "ServerInteract " + Chest->GetName());
}
} // namespace
