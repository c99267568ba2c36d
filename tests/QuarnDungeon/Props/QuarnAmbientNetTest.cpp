// The ambient props over the network: a dedicated server and one client in one process
// over the in-memory transport. A client's wisp follows the server's chase and dispel;
// a client's trap runs on the server's clock through the game state, so it is at the
// same point of its cycle as the server's even when it joined long after the start.

#include "AmbientPropFixture.h"
#include "NetSessionFixture.h"

#include "Game/GameState.h"
#include "Object/Content.h"
#include "Props/QuarnSpikeTrap.h"
#include "Props/QuarnWisp.h"

#include <cmath>
#include <memory>

namespace
{
class QuarnAmbientNet : public FNetSessionTest
{
protected:
    QuarnAmbientNet() : FNetSessionTest("/QuarnDungeon/Tests/Maps/M_Test_Ambient") {}

    const FString WispClassPath = "/QuarnDungeon/Tests/Props/BP_Test_Wisp.BP_Test_Wisp_C";

    FName ClientWorldName(int32) const override
    {
        return FName("ClientWorld");
    }

    // A client joins; its world's clock starts at 0 then, whatever the server's reads.
    void Connect()
    {
        FSessionClient& Joined = Join(std::make_unique<FSessionClient>());
        ClientWorld = Joined.World;
        Client = Joined.Driver.get();
        if (!Client)
        {
            return;
        }
        ASSERT_TRUE(PumpUntil([this] { return Client->GetState() != ENetDriverState::Connecting; }));
        ASSERT_EQ(Client->GetState(), ENetDriverState::Connected) << Client->GetDisconnectReason();
    }

    template <class T>
    T* ClientCopy() const
    {
        TActorIterator<T> It(ClientWorld);
        return It ? *It : nullptr;
    }

    int32 ClientPlays(const FString& SoundPath) const
    {
        int32 Count = 0;
        for (const FAudioPlayRecord& Record : ClientWorld->GetAudioDevice()->GetRecords())
        {
            Count += Record.SoundPath == SoundPath ? 1 : 0;
        }
        return Count;
    }

    // The one client, once it has joined.
    UWorld* ClientWorld = nullptr;
    FNetDriver* Client = nullptr;
};

TEST_F(QuarnAmbientNet, AClientsWispFollowsTheServersChaseAndDispel)
{
    Connect();
    // The player's pawn stands at the map's start (200, 200, 100); the wisp 600 away.
    ASSERT_TRUE(PumpUntil([this] { return ServerWorld->GetFirstPlayerController() &&
                                          ServerWorld->GetFirstPlayerController()->GetPawn(); }));
    UClass* WispClass = LoadClass<AQuarnWisp>(WispClassPath);
    ASSERT_NE(WispClass, nullptr);
    AQuarnWisp* Wisp = ServerWorld->SpawnActor<AQuarnWisp>(WispClass, FTransform(FVector(800.0f, 200.0f, 0.0f)));
    ASSERT_NE(Wisp, nullptr);
    ASSERT_NE(Wisp->AlertSound, nullptr);

    ASSERT_TRUE(PumpUntil([this] { return ClientCopy<AQuarnWisp>() && ClientCopy<AQuarnWisp>()->IsChasing(); }));
    AQuarnWisp* Copy = ClientCopy<AQuarnWisp>();
    EXPECT_TRUE(Wisp->IsChasing());
    EXPECT_FALSE(Copy->HasAuthority());
    EXPECT_EQ(Copy->Glow->LightColor, StoredLightColor(AQuarnWisp::ChaseColor()));
    EXPECT_EQ(ClientPlays(Wisp->AlertSound->GetPathName()), 1);
    // The position is the server's, lifted once.
    Pump(10);
    EXPECT_LT(FVector::Dist(Copy->GetActorLocation(), Wisp->GetActorLocation()), 15.0f)
        << Copy->GetActorLocation().ToString() << " vs " << Wisp->GetActorLocation().ToString();
    EXPECT_NEAR(Copy->GetActorLocation().Z, 130.0f, 1.0f);
    EXPECT_LT(Wisp->GetActorLocation().X, 800.0f - 10.0f) << "flying toward the player";

    Wisp->Dispel();
    ASSERT_TRUE(PumpUntil([Copy] { return Copy->IsDispelled(); }, 30));
    EXPECT_FALSE(Copy->Mesh->IsVisible());
    EXPECT_EQ(Copy->Glow->Intensity, AQuarnWisp::DispelGlowIntensity);
    EXPECT_EQ(ClientPlays(Wisp->DispelSound->GetPathName()), 1);

    // Gone a second after the dispel on both machines.
    Pump(50);
    EXPECT_NE(ClientCopy<AQuarnWisp>(), nullptr) << "still there 0.83 s later";
    ASSERT_TRUE(PumpUntil([this] { return ClientCopy<AQuarnWisp>() == nullptr; }, 30));
    EXPECT_FALSE(TActorIterator<AQuarnWisp>(ServerWorld));
}

TEST_F(QuarnAmbientNet, ALateClientsTrapIsAtTheServersPointOfTheCycle)
{
    ServerWorld->SpawnActor<AGameStateBase>(AGameStateBase::StaticClass(), FTransform());
    AQuarnSpikeTrap* Trap =
        ServerWorld->SpawnActor<AQuarnSpikeTrap>(AQuarnSpikeTrap::StaticClass(), FTransform(FVector(436, 0, 0)));
    // 4.5 s of play before anyone joins: half a cycle out of step on the joiner's own clock.
    for (int32 Frame = 0; Frame < 270; ++Frame)
    {
        Pump();
    }
    Connect();
    ASSERT_TRUE(PumpUntil([this] { return ClientCopy<AQuarnSpikeTrap>() && FindGameState(ClientWorld); }));
    Pump(30);
    AQuarnSpikeTrap* Copy = ClientCopy<AQuarnSpikeTrap>();
    const double Lag = std::fabs(ServerWorld->GetTimeSeconds() - ClientWorld->GetTimeSeconds());
    EXPECT_GT(Lag, 4.0) << "the clocks of the two worlds differ";
    for (int32 Frame = 0; Frame < 200; ++Frame)
    {
        Pump();
        // Behind by at most the few frames a packet takes, never by the join time.
        const float Period = Trap->Period;
        float Behind = std::fmod(Trap->GetCycleTime() - Copy->GetCycleTime() + Period, Period);
        Behind = std::min(Behind, Period - Behind);
        ASSERT_LT(Behind, 4.0f * DeltaSeconds) << "frame " << Frame;
    }
}
} // namespace
