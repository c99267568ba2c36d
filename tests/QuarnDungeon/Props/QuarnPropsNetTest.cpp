// The props over the network: a dedicated server world and client worlds in one
// process over the in-memory transport. The server decides; clients follow the
// replicated fields, replay sounds from their notifications and animate on their own;
// one-shot effects arrive as multicasts; late joiners get the state as it is.

#include "NetSessionFixture.h"
#include "World/DungeonWorldFixture.h"
#include "World/ProgressRecorder.h"

#include "Game/GameFramework.h"
#include "Game/NetGame.h"
#include "Object/Content.h"
#include "Props/QuarnChest.h"
#include "Props/QuarnDoor.h"
#include "Props/QuarnExit.h"
#include "Props/QuarnInteractable.h"
#include "Props/QuarnKey.h"
#include "World/Audio.h"
#include "World/LightComponent.h"

#include <gmock/gmock.h>

#include <memory>

namespace
{
const FString MapPath = "/QuarnDungeon/Tests/Maps/M_Test_Props";
const FString Props = "/QuarnDungeon/Tests/Props/";
const FString Sounds = "/QuarnDungeon/Tests/Sounds/";

FString SoundPath(const char* Name)
{
    return Sounds + "S_Test_" + Name + ".S_Test_" + Name;
}

FString PromptOf(const UObject* Prop)
{
    return IQuarnInteractable::Execute_GetInteractPrompt(Prop, nullptr).ToString();
}

struct FClient : FSessionClient
{
    AQuarnDungeon* Dungeon = nullptr;
    UProgressRecorder* Progress = nullptr;
};

class QuarnPropsNet : public FNetSessionTest
{
protected:
    QuarnPropsNet() : FNetSessionTest(MapPath, 23)
    {
        ServerWorldName = FName("PropsServer");
    }

    void PrepareSession() override
    {
        UProgressRecorder::StaticClass();
    }

    void OnServerReady() override
    {
        Dungeon = FindDungeon(ServerWorld);
        ASSERT_NE(Dungeon, nullptr);
    }

    void SetUp() override
    {
        FNetSessionTest::SetUp();
        if (HasFatalFailure())
        {
            return;
        }

        // A player of the server's own machine walks into keys and portals.
        Host = ServerWorld->SpawnActor<ADefaultPawn>(nullptr, FTransform(FVector(-3000, 3000, 100)));
        ServerWorld->SpawnActor<APlayerController>(nullptr, FTransform())->Possess(Host);

        Door = SpawnProp<AQuarnDoor>("BP_Test_PropDoor", FVector(1000, 0, 0),
                                     [](AQuarnDoor& D) { D.LockId = 2; });
        Key = SpawnProp<AQuarnKey>("BP_Test_PropKey", FVector(3000, 0, 0), [](AQuarnKey& K) { K.LockId = 2; });
        Chest = SpawnProp<AQuarnChest>("BP_Test_PropChest", FVector(5000, 0, 0));
        Exit = SpawnProp<AQuarnExit>("BP_Test_PropExit", FVector(7000, 0, 0));
    }

    template <class T>
    T* SpawnProp(const char* ClassName, const FVector& Location, const std::function<void(T&)>& Setup = {})
    {
        UClass* Class = LoadClass<T>(Props + ClassName + "." + ClassName + "_C");
        EXPECT_NE(Class, nullptr) << ClassName;
        T* Prop = ServerWorld->SpawnActorDeferred<T>(Class, FTransform(Location), Dungeon);
        if (Setup)
        {
            Setup(*Prop);
        }
        Prop->FinishSpawning(FTransform(Location));
        return Prop;
    }

    FName ClientWorldName(int32 Number) const override
    {
        return FName("PropsClient" + std::to_string(Number));
    }

    void OnClientMapLoaded(FSessionClient& Joined) override
    {
        auto& Client = static_cast<FClient&>(Joined);
        Client.Dungeon = FindDungeon(Client.World);
        if (Client.Dungeon)
        {
            Client.Progress = UProgressRecorder::Listen(Client.Dungeon);
            Owned.push_back(Client.Progress);
        }
    }

    FClient& AddClient()
    {
        FClient& Client = Join<FClient>();
        ExpectConnected(Client);
        // Everything the server has is there.
        EXPECT_TRUE(PumpUntil([&] { return CopyOf(Client, Exit) != nullptr; }));
        return Client;
    }

    static int32 Plays(const FClient& Client, const char* Sound)
    {
        int32 Count = 0;
        for (const FAudioPlayRecord& Record : Client.World->GetAudioDevice()->GetRecords())
        {
            Count += Record.Kind == EAudioPlayKind::OneShot && Record.SoundPath == SoundPath(Sound) ? 1 : 0;
        }
        return Count;
    }

    static std::vector<FString> Kinds(const FClient& Client)
    {
        std::vector<FString> Out;
        for (const FProgressEvent& Event : Client.Progress->Events)
        {
            Out.push_back(Event.Kind + " " + std::to_string(Event.Id));
        }
        return Out;
    }

    AQuarnDungeon* Dungeon = nullptr;
    APawn* Host = nullptr;
    AQuarnDoor* Door = nullptr;
    AQuarnKey* Key = nullptr;
    AQuarnChest* Chest = nullptr;
    AQuarnExit* Exit = nullptr;
};
} // namespace

TEST_F(QuarnPropsNet, KeyAndLockedDoorReachTheClientAsTheServerDecides)
{
    FClient& C = AddClient();
    AQuarnDoor* ClientDoor = CopyOf(C, Door);
    AQuarnKey* ClientKey = CopyOf(C, Key);
    ASSERT_NE(ClientDoor, nullptr);
    ASSERT_NE(ClientKey, nullptr);
    EXPECT_FALSE(ClientDoor->HasAuthority());
    EXPECT_EQ(ClientDoor->LockId, 2);
    EXPECT_TRUE(ClientDoor->LockMesh->IsVisible());
    EXPECT_EQ(ClientDoor->LockLight->LightColor, AQuarnDungeon::GetKeyColor(2).ToFColor(true));
    EXPECT_EQ(ClientKey->Glow->LightColor, AQuarnDungeon::GetKeyColor(2).ToFColor(true));
    EXPECT_EQ(PromptOf(ClientDoor), "Locked - find the key");

    // A use from the client's side does nothing there; the server decides.
    IQuarnInteractable::Execute_Interact(ClientDoor, nullptr);
    Pump(5);
    EXPECT_FALSE(Door->bUnlocked);

    // The host takes the key.
    Host->SetActorLocation(FVector(3000, 0, 110));
    ASSERT_TRUE(PumpUntil([&] { return ClientKey->bPicked; }));
    EXPECT_FALSE(ClientKey->KeyMesh->IsVisible());
    EXPECT_FALSE(ClientKey->Glow->IsVisible());
    EXPECT_EQ(Plays(C, "Pickup"), 1);
    ASSERT_TRUE(PumpUntil([&] { return C.Dungeon->HasKey(2); }));
    EXPECT_EQ(PromptOf(ClientDoor), "Unlock");
    Host->SetActorLocation(FVector(-3000, 3000, 100));

    // The host opens the door from its -X face: it swings toward +X everywhere.
    Host->SetActorLocation(FVector(800, 0, 100));
    Door->Interact(Host);
    ASSERT_TRUE(PumpUntil([&] { return ClientDoor->bOpen && ClientDoor->Openness >= 1.0f; }));
    EXPECT_TRUE(ClientDoor->bUnlocked);
    EXPECT_EQ(ClientDoor->SwingSign, 1);
    EXPECT_NEAR(ClientDoor->Hinge->GetRelativeRotation().Yaw, 100.0f, 1e-3f);
    EXPECT_FALSE(ClientDoor->LockMesh->IsVisible());
    EXPECT_EQ(Plays(C, "Open"), 1);
    EXPECT_EQ(PromptOf(ClientDoor), "Close");
    EXPECT_THAT(Kinds(C), ::testing::ElementsAre("Key 2", "Lock 2"));

    // The picked key is gone on both sides 1.5 s later (its memory too: keep no pointer).
    const FNetId KeyId = Server->GetNetId(Key);
    const TWeakObjectPtr<AQuarnKey> ServerKey(Key);
    Key = nullptr;
    ASSERT_TRUE(PumpUntil([&] { return !C.Driver->FindActor(KeyId); }, 200));
    EXPECT_FALSE(ServerKey.IsValid());
}

TEST_F(QuarnPropsNet, AutoCloseAndRattleReachEveryClient)
{
    FClient& C = AddClient();
    AQuarnDoor* ClientDoor = CopyOf(C, Door);
    ASSERT_NE(ClientDoor, nullptr);

    // No key: the rattle plays on the client and its leaf jolts; nothing changes.
    Door->Interact(Host);
    ASSERT_TRUE(PumpUntil([&] { return Plays(C, "Locked") == 1; }));
    EXPECT_FALSE(ClientDoor->bOpen);
    // The call arrives after the client's world has ticked this frame.
    EXPECT_FLOAT_EQ(ClientDoor->Openness, 0.04f);
    EXPECT_TRUE(ClientDoor->IsActorTickEnabled());
    Pump(10);
    EXPECT_FLOAT_EQ(ClientDoor->Openness, 0.0f);
    EXPECT_FALSE(ClientDoor->IsActorTickEnabled());

    // Opened directly on the server with a countdown of 1 s: it closes on the client.
    Door->AutoCloseSeconds = 1.0f;
    Door->SetOpen(true, nullptr);
    ASSERT_TRUE(PumpUntil([&] { return ClientDoor->bOpen; }));
    ASSERT_TRUE(PumpUntil([&] { return !ClientDoor->bOpen; }, 120));
    ASSERT_TRUE(PumpUntil([&] { return ClientDoor->Openness == 0.0f; }));
    EXPECT_FALSE(ClientDoor->IsActorTickEnabled());
    EXPECT_EQ(Plays(C, "Open"), 1);
    EXPECT_EQ(Plays(C, "Close"), 1);
    EXPECT_TRUE(ClientDoor->LockMesh->IsVisible()); // opened, never unlocked
}

TEST_F(QuarnPropsNet, TreasureAndGoalReachEveryClientOnce)
{
    FClient& C = AddClient();
    AQuarnChest* ClientChest = CopyOf(C, Chest);
    ASSERT_NE(ClientChest, nullptr);
    EXPECT_EQ(PromptOf(ClientChest), "Open the chest");

    Chest->Interact(Host);
    Chest->Interact(Host);
    ASSERT_TRUE(PumpUntil([&] { return ClientChest->bOpen && ClientChest->LidOpenness >= 1.0f; }));
    EXPECT_EQ(Plays(C, "Chest"), 1);
    EXPECT_EQ(PromptOf(ClientChest), "");

    Host->SetActorLocation(FVector(7000, 0, 0));
    ASSERT_TRUE(PumpUntil([&] { return Plays(C, "Reached") == 1; }));
    Pump(30);
    EXPECT_EQ(Plays(C, "Reached"), 1);
    // Without a layout the chest lies in no room and the goal is in boss room -1.
    EXPECT_THAT(Kinds(C), ::testing::ElementsAre("Treasure -1", "Goal -1"));
}

TEST_F(QuarnPropsNet, LateJoinerGetsPropsAsTheyAreWithoutReplayingSounds)
{
    Dungeon->CollectedKeys = {2};
    Door->Interact(Host);
    Chest->Interact(Host);
    Pump(2);
    ASSERT_TRUE(Door->bOpen);

    FClient& C = AddClient();
    AQuarnDoor* ClientDoor = CopyOf(C, Door);
    AQuarnChest* ClientChest = CopyOf(C, Chest);
    ASSERT_NE(ClientDoor, nullptr);
    ASSERT_NE(ClientChest, nullptr);
    EXPECT_TRUE(ClientDoor->bOpen);
    EXPECT_FLOAT_EQ(ClientDoor->Openness, 1.0f);
    EXPECT_FALSE(ClientDoor->LockMesh->IsVisible());
    EXPECT_FLOAT_EQ(ClientChest->LidOpenness, 1.0f);
    EXPECT_FLOAT_EQ(ClientChest->Lid->GetRelativeRotation().Pitch, 100.0f);
    Pump(10);
    EXPECT_EQ(Plays(C, "Open"), 0);
    EXPECT_EQ(Plays(C, "Chest"), 0);
    EXPECT_TRUE(C.Progress->Events.empty());
}
