/*
 * Checks two things about the game framework: how an instance starts and stops its subsystems, and
 * how a game mode gives local players a controller, a pawn and a place to stand. The subsystem
 * classes write to one shared journal, so a test reads start and stop order from the strings in
 * it. The registration macros sit outside the anonymous namespace, next to the classes they belong
 * to. The tests build their own instance or world and end by marking it for removal and purging,
 * so that objects do not reach the next test.
 */
#include "Game/GameFramework.h"
#include "Game/GameplayStatics.h"
#include "World/WorldModule.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace
{
// Global because the instance makes the subsystems itself and the test has no chance to hand them
// a place to write to. A test that reads it has to clear it first.
std::vector<FString> GJournal;
} // namespace

class UGameTestSubsystemB : public UGameInstanceSubsystem
{
    QUARN_CLASS(UGameTestSubsystemB, UGameInstanceSubsystem)
public:
    void Initialize(FSubsystemCollectionBase&) override { GJournal.push_back("B init"); }
    void Deinitialize() override { GJournal.push_back("B deinit"); }
};
QUARN_IMPLEMENT_CLASS(UGameTestSubsystemB, "GameTests");

// Named to sort first, but needs B: B is made first.
class UGameTestSubsystemA : public UGameInstanceSubsystem
{
    QUARN_CLASS(UGameTestSubsystemA, UGameInstanceSubsystem)
public:
    void Initialize(FSubsystemCollectionBase& Collection) override
    {
        // Asking for B runs B's Initialize before the call returns. That is why "B init" stands
        // before "A init", although A's line would come first if B were merely looked up.
        Dependency = Collection.InitializeDependency<UGameTestSubsystemB>();
        GJournal.push_back("A init");
    }
    void Deinitialize() override { GJournal.push_back("A deinit"); }
    UGameTestSubsystemB* Dependency = nullptr;
};
QUARN_IMPLEMENT_CLASS(UGameTestSubsystemA, "GameTests");

// Refuses its own creation, so a lookup on the instance must give null for it while A and B exist.
class UGameTestSkipped : public UGameInstanceSubsystem
{
    QUARN_CLASS(UGameTestSkipped, UGameInstanceSubsystem)
public:
    bool ShouldCreateSubsystem(UObject*) const override { return false; }
};
QUARN_IMPLEMENT_CLASS(UGameTestSkipped, "GameTests");

namespace
{
TEST(GameInstance, SubsystemsStartWithTheInstanceAndStopInReverse)
{
    GJournal.clear();
    UGameInstance* Instance = NewObject<UGameInstance>();
    Instance->Init();
    EXPECT_THAT(GJournal, ::testing::ElementsAre("B init", "A init"));
    ASSERT_NE(Instance->GetSubsystem<UGameTestSubsystemA>(), nullptr);
    EXPECT_EQ(Instance->GetSubsystem<UGameTestSubsystemA>()->Dependency, Instance->GetSubsystem<UGameTestSubsystemB>());
    EXPECT_EQ(Instance->GetSubsystem<UGameTestSkipped>(), nullptr);
    // A subsystem can find its way back to the instance that made it.
    EXPECT_EQ(Instance->GetSubsystem<UGameTestSubsystemA>()->GetGameInstance(), Instance);
    Instance->Shutdown();
    EXPECT_THAT(GJournal, ::testing::ElementsAre("B init", "A init", "A deinit", "B deinit"));
    // A second Shutdown must not stop the subsystems again: the journal stays at four entries
    // instead of growing to six.
    Instance->Shutdown();
    EXPECT_EQ(GJournal.size(), 4u);
    Instance->MarkPendingKill();
    PurgePendingKillObjects();
}

TEST(GameMode, EachPlayerGetsADefaultPawnAtAPlayerStart)
{
    RegisterEngineWorldClasses();
    RegisterEngineGameClasses();
    UWorld* World = UWorld::CreateWorld(EWorldType::Game);
    UGameInstance* Instance = NewObject<UGameInstance>();
    // Ties the instance to the world; the lookup from a controller further down returns this
    // instance.
    Instance->SetWorld(World);
    FActorSpawnParameters StartParams;
    StartParams.Name = FName("Start");
    // The pitch of 10 is there to be dropped: the player must take over yaw 90 and a pitch of 0.
    World->SpawnActor<APlayerStart>(nullptr, FVector(10, 20, 92), FRotator(10, 90, 0), StartParams);
    AGameModeBase* Mode = World->SpawnActor<AGameModeBase>();
    // The mode is spawned by hand here, so the world has to be told which one is in charge.
    World->AuthorityGameMode = Mode;
    World->BeginPlay();

    FString Error;
    APlayerController* First = Mode->SpawnLocalPlayer(Error);
    APlayerController* Second = Mode->SpawnLocalPlayer(Error);
    ASSERT_NE(First, nullptr);
    EXPECT_EQ(Mode->GetNumPlayers(), 2);
    EXPECT_EQ(World->GetFirstPlayerController(), First);
    // Player indices count from 0 in the order of joining, so 1 is the second player.
    EXPECT_EQ(UGameplayStatics::GetPlayerController(World, 1), Second);
    EXPECT_EQ(UGameplayStatics::GetGameInstance(Second), Instance);
    APawn* Pawn = First->GetPawn();
    ASSERT_NE(Pawn, nullptr);
    EXPECT_TRUE(Pawn->IsA<ADefaultPawn>());
    EXPECT_EQ(Pawn->GetController(), First);
    EXPECT_TRUE(Pawn->IsLocallyControlled());
    EXPECT_TRUE(Pawn->IsPlayerControlled());
    EXPECT_EQ(Pawn->GetPlayerState(), First->PlayerState);
    EXPECT_TRUE(Pawn->GetActorLocation().Equals(FVector(10, 20, 92), 1e-3f));
    // Only the start's yaw counts.
    EXPECT_NEAR(First->GetControlRotation().Yaw, 90.0f, 1e-3f);
    EXPECT_NEAR(First->GetControlRotation().Pitch, 0.0f, 1e-3f);
    // The first player's view was set once, at its own start; the second player's arrival did not
    // set it again.
    EXPECT_EQ(First->GetClientSetRotationCount(), 1);
    ASSERT_NE(First->GetHUD(), nullptr);
    EXPECT_EQ(First->GetHUD()->GetOwningPlayerController(), First);

    // Restarting at a transform moves the pawn it has.
    Mode->RestartPlayerAtTransform(First, FTransform(FRotator(0, 180, 0), FVector(500, 0, 0)));
    EXPECT_EQ(First->GetPawn(), Pawn);
    EXPECT_TRUE(Pawn->GetActorLocation().Equals(FVector(500, 0, 0), 1e-3f));

    // A destroyed controller leaves the lists.
    Second->Destroy();
    EXPECT_EQ(World->GetNumPlayerControllers(), 1);
    World->DestroyWorld();
    Instance->MarkPendingKill();
    PurgePendingKillObjects();
}

TEST(GameMode, TheDefaultOverrideKeepsTheMapsChoice)
{
    UGameInstance* Instance = NewObject<UGameInstance>();
    EXPECT_EQ(Instance->OverrideGameModeClass(AGameModeBase::StaticClass(), "", "", "").Get(),
              AGameModeBase::StaticClass());
    // No class in gives no class out; the instance does not put a fallback in its place.
    EXPECT_EQ(Instance->OverrideGameModeClass(nullptr, "", "", "").Get(), nullptr);
    Instance->MarkPendingKill();
    PurgePendingKillObjects();
}
} // namespace
