// The dungeon over the network: a dedicated server world and client worlds in one
// process, joined by net drivers over the in-memory transport. Clients generate the
// server's dungeon from the replicated state; progress reported on the server reaches
// every machine once; late joiners get the keys and locks; a save loaded on the server
// rebuilds the clients' dungeons.

#include "DungeonWorldFixture.h"
#include "NetSessionFixture.h"
#include "ProgressRecorder.h"

#include "Game/GameFramework.h"
#include "Game/NetGame.h"
#include "Object/Content.h"
#include "Object/SaveGame.h"
#include "Props/QuarnTheme.h"

#include <gmock/gmock.h>

using ::testing::ElementsAre;
using FInts = std::vector<int32>;
using FStrings = std::vector<FString>;

namespace
{
const FString MapPath = "/QuarnDungeon/Tests/Maps/M_Test_Net";
const FString ThemePath = "/QuarnDungeon/Tests/Themes/DA_Quarn_Theme_Test.DA_Quarn_Theme_Test";

struct FClient : FSessionClient
{
    AQuarnDungeon* Dungeon = nullptr; // the map's, paired with the server's
    UDungeonEventRecorder* Lifecycle = nullptr;
    UProgressRecorder* Progress = nullptr;
};

class QuarnDungeonNet : public FNetSessionTest
{
protected:
    QuarnDungeonNet() : FNetSessionTest(MapPath, 11)
    {
        // Generations run on the thread pool, which a loaded machine (the sanitiser
        // build next to many other tests) can make slow.
        GraceSeconds = 20.0;
    }

    void PrepareSession() override
    {
        UDungeonEventRecorder::StaticClass();
        UProgressRecorder::StaticClass();
        OldSavedDir = GetSavedDir();
        SetSavedDir(Saved.Path().string());
    }

    void OnServerReady() override
    {
        Dungeon = FindDungeon(ServerWorld);
        ASSERT_NE(Dungeon, nullptr);
        Lifecycle = Track(Dungeon);
        Progress = UProgressRecorder::Listen(Dungeon);
        Owned.push_back(Progress); // the server's dungeon generates once play begins
    }

    void TearDown() override
    {
        FNetSessionTest::TearDown();
        SetSavedDir(OldSavedDir);
    }

    UDungeonEventRecorder* Track(AQuarnDungeon* Target)
    {
        auto* Recorder = NewObject<UDungeonEventRecorder>();
        Recorder->Listen(Target);
        Owned.push_back(Recorder);
        return Recorder;
    }

    // A client's dungeon is listened to from the moment its map loads.
    void OnClientMapLoaded(FSessionClient& Joined) override
    {
        auto& Client = static_cast<FClient&>(Joined);
        Client.Dungeon = FindDungeon(Client.World);
        if (Client.Dungeon)
        {
            Client.Lifecycle = Track(Client.Dungeon);
            Client.Progress = UProgressRecorder::Listen(Client.Dungeon);
            Owned.push_back(Client.Progress);
        }
    }

    // A client that has joined.
    FClient& AddClient()
    {
        FClient& Client = Join<FClient>();
        ExpectConnected(Client);
        EXPECT_NE(Client.Dungeon, nullptr);
        return Client;
    }

    // Every machine has built the layout the server has now.
    bool AllBuilt() const
    {
        if (!Dungeon->IsBuilt())
        {
            return false;
        }
        for (const auto& Joined : Clients)
        {
            const auto& Client = static_cast<const FClient&>(*Joined);
            if (!Client.Dungeon || !Client.Dungeon->IsBuilt() ||
                Client.Dungeon->AppliedRevision != Dungeon->NetState.Revision)
            {
                return false;
            }
        }
        return true;
    }

    // The server's pawn of a client, and that client's copy of it.
    APawn* ServerPawnOf(int32 ClientIndex) const
    {
        const std::vector<FNetConnectionId> Connections = Server->GetConnections();
        auto* Controller = Cast<AController>(Server->GetConnectionController(Connections.at(ClientIndex)));
        return Controller ? Controller->GetPawn() : nullptr;
    }

    FScratchDir Saved;
    FString OldSavedDir;
    AQuarnDungeon* Dungeon = nullptr;
    UDungeonEventRecorder* Lifecycle = nullptr;
    UProgressRecorder* Progress = nullptr;
};
} // namespace

TEST_F(QuarnDungeonNet, ClientsGenerateTheServersDungeonFromTheReplicatedState)
{
    FClient& A = AddClient();
    FClient& B = AddClient();
    ASSERT_TRUE(PumpUntil([this] { return AllBuilt(); }));
    UQuarnTheme* Theme = FindLoadedObject<UQuarnTheme>(ThemePath);
    ASSERT_NE(Theme, nullptr);
    for (FClient* Client : {&A, &B})
    {
        AQuarnDungeon* D = Client->Dungeon;
        EXPECT_FALSE(D->HasAuthority());
        EXPECT_EQ(D->NetState.Seed, 4242);
        EXPECT_EQ(D->NetState.Revision, 1);
        EXPECT_EQ(D->Layout.LayoutHash, Dungeon->Layout.LayoutHash);
        EXPECT_EQ(D->NetState.LayoutHash, Dungeon->Layout.LayoutHash);
        // The client's own properties mirror the server's.
        EXPECT_EQ(D->Theme, Theme);
        EXPECT_EQ(D->ActiveTheme, Theme);
        EXPECT_TRUE(TypeOf<FQuarnSettings>().Identical(&D->Settings, &Dungeon->NetState.Settings));
        EXPECT_EQ(Client->Lifecycle->Events, (FStrings{"Generated 1", "Built"}));
    }

    // A new dungeon on the server: every client follows, once.
    Dungeon->GenerateWithSeed(99);
    ASSERT_TRUE(PumpUntil([this] { return AllBuilt(); }));
    for (FClient* Client : {&A, &B})
    {
        EXPECT_EQ(Client->Dungeon->NetState.Seed, 99);
        EXPECT_EQ(Client->Dungeon->Layout.LayoutHash, Dungeon->Layout.LayoutHash);
        EXPECT_EQ(Client->Lifecycle->Events, (FStrings{"Generated 1", "Built", "Generated 1", "Built"}));
    }
    EXPECT_EQ(Lifecycle->Events, (FStrings{"Generated 1", "Built", "Generated 1", "Built"}));
}

TEST_F(QuarnDungeonNet, ProgressEventsFireOncePerReportOnEveryMachine)
{
    FClient& A = AddClient();
    FClient& B = AddClient();
    ASSERT_TRUE(PumpUntil([&] { return AllBuilt() && ServerPawnOf(0) && CopyOf(A, ServerPawnOf(0)) &&
                                       CopyOf(B, ServerPawnOf(0)); }));
    // Unreliable traffic is lost and everything arrives late; the events still come,
    // each once.
    Network.SetLinkSettings({0.5f, 2, 0.0, 3});
    APawn* Finder = ServerPawnOf(0);
    const int32 Boss = Dungeon->Layout.BossRoom;
    ASSERT_GE(Boss, 0);
    // The goal carries the boss room of the machine that raises it.
    B.Dungeon->Layout.BossRoom = 99;

    Dungeon->CollectKey(1, Finder);
    Dungeon->CollectKey(1, Finder);
    Dungeon->NotifyLockOpened(1, Finder);
    Dungeon->NotifyLockOpened(1, Finder);
    Dungeon->NotifyTreasureOpened(Finder, 4);
    Dungeon->NotifyGoalReached(Finder);
    Dungeon->CollectKey(0, nullptr);

    const auto Done = [&]
    {
        return A.Progress->Events.size() >= 5 && B.Progress->Events.size() >= 5 && A.Dungeon->OpenedLocks.size() == 1 &&
               B.Dungeon->OpenedLocks.size() == 1 && A.Dungeon->CollectedKeys.size() == 2 &&
               B.Dungeon->CollectedKeys.size() == 2;
    };
    ASSERT_TRUE(PumpUntil(Done));
    Pump(120); // nothing more comes

    EXPECT_THAT(Progress->Events,
                ElementsAre(FProgressEvent{"Key", 1, Finder}, FProgressEvent{"Lock", 1, Finder},
                            FProgressEvent{"Treasure", 4, Finder}, FProgressEvent{"Goal", Boss, Finder},
                            FProgressEvent{"Key", 0, nullptr}));
    APawn* FinderOnA = CopyOf(A, Finder);
    APawn* FinderOnB = CopyOf(B, Finder);
    EXPECT_EQ(FinderOnA, A.World->GetFirstPlayerController()->GetPawn()); // A's own pawn
    EXPECT_THAT(A.Progress->Events,
                ElementsAre(FProgressEvent{"Key", 1, FinderOnA}, FProgressEvent{"Lock", 1, FinderOnA},
                            FProgressEvent{"Treasure", 4, FinderOnA}, FProgressEvent{"Goal", Boss, FinderOnA},
                            FProgressEvent{"Key", 0, nullptr}));
    EXPECT_THAT(B.Progress->Events,
                ElementsAre(FProgressEvent{"Key", 1, FinderOnB}, FProgressEvent{"Lock", 1, FinderOnB},
                            FProgressEvent{"Treasure", 4, FinderOnB}, FProgressEvent{"Goal", 99, FinderOnB},
                            FProgressEvent{"Key", 0, nullptr}));
    for (FClient* Client : {&A, &B})
    {
        EXPECT_EQ(Client->Dungeon->CollectedKeys, (FInts{1, 0}));
        EXPECT_EQ(Client->Dungeon->OpenedLocks, (FInts{1}));
        EXPECT_TRUE(Client->Dungeon->HasKey(1));
    }
}

TEST_F(QuarnDungeonNet, AClientsOwnReportsChangeNothingAnywhere)
{
    FClient& A = AddClient();
    ASSERT_TRUE(PumpUntil([&] { return AllBuilt() && A.World->GetFirstPlayerController()->GetPawn(); }));
    APawn* Own = A.World->GetFirstPlayerController()->GetPawn();

    A.Dungeon->CollectKey(3, Own);
    A.Dungeon->NotifyLockOpened(3, Own);
    A.Dungeon->NotifyTreasureOpened(Own, 2);
    A.Dungeon->NotifyGoalReached(Own);
    EXPECT_TRUE(A.Dungeon->CollectedKeys.empty());
    EXPECT_TRUE(A.Dungeon->OpenedLocks.empty());
    Pump(60);

    EXPECT_TRUE(A.Progress->Events.empty());
    EXPECT_TRUE(Progress->Events.empty());
    EXPECT_TRUE(Dungeon->CollectedKeys.empty());
    EXPECT_TRUE(Dungeon->OpenedLocks.empty());
    EXPECT_EQ(A.Driver->GetState(), ENetDriverState::Connected);
}

TEST_F(QuarnDungeonNet, ALateJoinerGetsTheKeysAndLocksButNoPastEvents)
{
    // The server generates on the thread pool: wait for it, however loaded the machine.
    ASSERT_TRUE(PumpUntil([this] { return Dungeon->IsBuilt(); }));
    Dungeon->CollectKey(2, nullptr);
    Dungeon->CollectKey(0, nullptr);
    Dungeon->NotifyLockOpened(0, nullptr);
    Dungeon->NotifyGoalReached(nullptr);
    Pump(3);

    FClient& Late = AddClient();
    ASSERT_TRUE(PumpUntil([this] { return AllBuilt(); }));
    EXPECT_EQ(Late.Dungeon->CollectedKeys, (FInts{2, 0}));
    EXPECT_EQ(Late.Dungeon->OpenedLocks, (FInts{0}));
    EXPECT_EQ(Late.Dungeon->Layout.LayoutHash, Dungeon->Layout.LayoutHash);
    EXPECT_EQ(Late.Lifecycle->Events, (FStrings{"Generated 1", "Built"}));
    EXPECT_TRUE(Late.Progress->Events.empty());

    // A new generation empties the progress everywhere.
    Dungeon->Reroll();
    ASSERT_TRUE(PumpUntil([this] { return AllBuilt(); }));
    EXPECT_TRUE(Late.Dungeon->CollectedKeys.empty());
    EXPECT_TRUE(Late.Dungeon->OpenedLocks.empty());
}

TEST_F(QuarnDungeonNet, ASaveLoadedOnTheServerRebuildsTheClientsDungeon)
{
    FClient& A = AddClient();
    ASSERT_TRUE(PumpUntil([this] { return AllBuilt(); }));
    const int32 Saved4242 = Dungeon->Layout.LayoutHash;
    Dungeon->CollectKey(1, nullptr);
    ASSERT_TRUE(Dungeon->SaveToSlot("NetRun", 0));

    Dungeon->GenerateWithSeed(7);
    ASSERT_TRUE(PumpUntil([this] { return AllBuilt(); }));
    ASSERT_NE(A.Dungeon->Layout.LayoutHash, Saved4242);
    ASSERT_TRUE(A.Dungeon->CollectedKeys.empty());

    // The slot is the server's business; a client cannot load it.
    EXPECT_FALSE(A.Dungeon->LoadFromSlot("NetRun", 0));

    ASSERT_TRUE(Dungeon->LoadFromSlot("NetRun", 0));
    EXPECT_EQ(Dungeon->Layout.LayoutHash, Saved4242); // applied before the call returns
    ASSERT_TRUE(PumpUntil([&] { return AllBuilt() && A.Dungeon->CollectedKeys == FInts{1}; }));
    EXPECT_EQ(A.Dungeon->Layout.LayoutHash, Saved4242);
    EXPECT_EQ(A.Dungeon->NetState.Seed, 4242);
    EXPECT_EQ(A.Dungeon->NetState.Revision, 3);
}
