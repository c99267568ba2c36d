/*
 * Runs an example game mode in small game worlds and checks which pawn, HUD and game state it
 * brings and where joining players appear. The fixture makes one world with a map start, then
 * tests add a dungeon and a mode and let players join through the mode. Placement depends on what
 * the world holds at the moment of the join, so a dungeon has to be added, and ticked until built
 * where that matters, before the first player joins.
 */
#include "World/DungeonWorldFixture.h"

#include "Example/QuarnExampleCharacter.h"
#include "Example/QuarnExampleGameMode.h"
#include "Example/QuarnExampleHUD.h"
#include "Game/GameFramework.h"
#include "Game/GameState.h"

#include <gtest/gtest.h>

namespace
{
class QuarnExampleGameModeTest : public QuarnDungeonWorldTest
{
protected:
    void SetUp() override
    {
        QuarnDungeonWorldTest::SetUp();
        World = MakeWorld(EWorldType::Game);
        Start = World->SpawnActor<APlayerStart>(APlayerStart::StaticClass(), FTransform(FVector(-700, 300, 120)));
    }

    // A theme-less dungeon built at once; bBuilt false leaves it generated but unbuilt.
    AQuarnDungeon* AddDungeon(bool bBuilt)
    {
        AQuarnDungeon* Dungeon = SpawnDungeon(World,
                                              [](AQuarnDungeon& D)
                                              {
                                                  Quiet(D);
                                                  D.Theme = nullptr;
                                                  D.bMovePlayersToStart = false;
                                              });
        if (bBuilt)
        {
            Dungeon->Generate();
            // At most 20 ticks of 0.1 s, two seconds of game time, so a build that never finishes
            // fails the check below instead of hanging the run.
            for (int32 Frame = 0; Frame < 20 && !Dungeon->IsBuilt(); ++Frame)
            {
                World->Tick(0.1f);
            }
            EXPECT_TRUE(Dungeon->IsBuilt());
        }
        return Dungeon;
    }

    AQuarnExampleGameMode* AddMode()
    {
        AQuarnExampleGameMode* Mode = World->SpawnActor<AQuarnExampleGameMode>();
        // The world's authority slot is filled by hand here, so a test that spawns a mode directly
        // has to do the same before players join through it.
        World->AuthorityGameMode = Mode;
        return Mode;
    }

    APlayerController* Join(AQuarnExampleGameMode& Mode)
    {
        FString Error;
        APlayerController* Player = Mode.SpawnLocalPlayer(Error);
        // This check does not end the test, so a failed join still returns null. PawnAt copes with
        // that, but a test that reads the pawn itself would not.
        EXPECT_NE(Player, nullptr) << Error;
        return Player;
    }

    static FVector PawnAt(const APlayerController* Player)
    {
        // A missing player or pawn gives a point far outside the map, so a position check fails
        // with readable numbers instead of crashing on null.
        return Player && Player->GetPawn() ? Player->GetPawn()->GetActorLocation() : FVector(-1e9f, -1e9f, -1e9f);
    }

    UWorld* World = nullptr;
    APlayerStart* Start = nullptr;
};

void ExpectNear(const FVector& Have, const FVector& Want)
{
    EXPECT_NEAR(Have.X, Want.X, 0.01f);
    EXPECT_NEAR(Have.Y, Want.Y, 0.01f);
    EXPECT_NEAR(Have.Z, Want.Z, 0.01f);
}
} // namespace

TEST_F(QuarnExampleGameModeTest, PlaysTheExampleCharacterAndHudAndSpawnsOneGameState)
{
    AQuarnExampleGameMode* Mode = AddMode();
    EXPECT_EQ(Mode->DefaultPawnClass.Get(), AQuarnExampleCharacter::StaticClass());
    EXPECT_EQ(Mode->HUDClass.Get(), AQuarnExampleHUD::StaticClass());
    AGameStateBase* State = FindGameState(World);
    ASSERT_NE(State, nullptr);
    EXPECT_EQ(State->GetClass(), AGameStateBase::StaticClass());

    // A second mode in the same world finds the state there and makes no other.
    World->SpawnActor<AQuarnExampleGameMode>();
    // Counted with an iterator because FindGameState hands back a single state and would not show
    // a second one.
    int32 States = 0;
    for (TActorIterator<AGameStateBase> It(World); It; ++It)
    {
        ++States;
    }
    EXPECT_EQ(States, 1);

    // The engine's own mode keeps its empty slot and spawns none.
    UWorld* Other = MakeWorld(EWorldType::Game);
    Other->SpawnActor<AGameModeBase>();
    EXPECT_EQ(FindGameState(Other), nullptr);
}

TEST_F(QuarnExampleGameModeTest, PlayersJoiningABuiltDungeonStartInItsStartRoomInJoinOrder)
{
    AQuarnDungeon* Dungeon = AddDungeon(true);
    const FVector First = Dungeon->GetPlayerStart(0).GetLocation();
    const FVector Second = Dungeon->GetPlayerStart(1).GetLocation();
    // Both guards keep the later checks meaningful: if the two places were equal, or the first
    // were the map's start, a wrong choice of place would pass unnoticed.
    ASSERT_NE(First, Second);
    ASSERT_NE(First, Start->GetActorLocation());

    AQuarnExampleGameMode* Mode = AddMode();
    APlayerController* A = Join(*Mode);
    ExpectNear(PawnAt(A), First);
    EXPECT_TRUE(Cast<AQuarnExampleCharacter>(A->GetPawn()) != nullptr);
    APlayerController* B = Join(*Mode);
    ExpectNear(PawnAt(B), Second);
    EXPECT_EQ(Dungeon->GetRoomAtLocation(PawnAt(A)), Dungeon->GetLayout().StartRoom);
    EXPECT_EQ(Dungeon->GetRoomAtLocation(PawnAt(B)), Dungeon->GetLayout().StartRoom);

    // A later restart takes the place of the count now (two players), not the first
    // player's own place.
    APawn* Before = A->GetPawn();
    // Joining as player one gave place 0 and as player two place 1. With two players present a
    // restart of the first gives place 1 as well, and the pawn it already has is moved, not
    // replaced.
    Mode->RestartPlayer(A);
    EXPECT_EQ(A->GetPawn(), Before);
    ExpectNear(PawnAt(A), Second);
}

TEST_F(QuarnExampleGameModeTest, WithoutABuiltDungeonPlayersStartAtTheMapsPlayerStart)
{
    struct FCase
    {
        const char* Name;
        bool bDungeon;
    };
    for (const FCase& Case : {FCase{"no dungeon", false}, FCase{"dungeon not built yet", true}})
    {
        SCOPED_TRACE(Case.Name);
        // Each case gets its own world, so the players and dungeon of one case cannot influence
        // the next.
        UWorld* Own = MakeWorld(EWorldType::Game);
        Own->SpawnActor<APlayerStart>(APlayerStart::StaticClass(), FTransform(FVector(-700, 300, 120)));
        if (Case.bDungeon)
        {
            AQuarnDungeon* Dungeon = SpawnDungeon(Own, [](AQuarnDungeon& D) { Quiet(D); });
            ASSERT_FALSE(Dungeon->IsBuilt());
        }
        AQuarnExampleGameMode* Mode = Own->SpawnActor<AQuarnExampleGameMode>();
        Own->AuthorityGameMode = Mode;
        FString Error;
        APlayerController* Player = Mode->SpawnLocalPlayer(Error);
        ASSERT_NE(Player, nullptr) << Error;
        ExpectNear(PawnAt(Player), FVector(-700, 300, 120));
    }
}
