// The harness's simulated input: taps, holds and releases reaching the example
// character's bindings through the player controller, the mouse turn towards a yaw,
// and the free-space sweep against hand-placed blocks.

#include "HarnessPlayFixture.h"

#include "Example/QuarnExampleCharacter.h"
#include "Game/CharacterMovementComponent.h"
#include "Game/PlayerInput.h"

#include <gmock/gmock.h>

#include <string>
#include <vector>

// The example character noting its jumps, so key edges can be counted.
class AHarnessInputCharacter : public AQuarnExampleCharacter
{
    QUARN_CLASS(AHarnessInputCharacter, AQuarnExampleCharacter)
public:
    std::vector<std::string> Journal;

    void Jump() override
    {
        Journal.push_back("Jump");
        Super::Jump();
    }
    void StopJumping() override
    {
        Journal.push_back("StopJumping");
        Super::StopJumping();
    }
};
QUARN_IMPLEMENT_CLASS(AHarnessInputCharacter, "QuarnDemoTests");

namespace
{
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// A power of two, so frame times add up exactly.
constexpr float Dt = 1.0f / 64.0f;

class QuarnShotInput : public FHarnessPlayTest
{
protected:
    void StartPlaying()
    {
        Harness = CreateGame("Game");
        ASSERT_NE(Harness, nullptr);
        AddFloor();
        BeginPlay(AHarnessInputCharacter::StaticClass());
        Character = Cast<AHarnessInputCharacter>(Pawn);
        ASSERT_NE(Character, nullptr);
    }
    // One frame; what the character noted in it.
    std::vector<std::string> Step()
    {
        Character->Journal.clear();
        Frame(Dt);
        return Character->Journal;
    }
    int32 Queued() const { return Player->PlayerInput->GetQueuedEventCount(); }
    int32 HoldCount(const FKey& Key) const
    {
        const auto Found = Harness->HeldKeyCounts.find(Key);
        return Found == Harness->HeldKeyCounts.end() ? -1 : Found->second;
    }

    UQuarnShotSubsystem* Harness = nullptr;
    AHarnessInputCharacter* Character = nullptr;
};

TEST_F(QuarnShotInput, TapPressesNowAndReleasesAtTheNextTick)
{
    StartPlaying();
    Harness->TapKey(Player, EKeys::SpaceBar);
    Harness->TapKey(Player, EKeys::SpaceBar);
    EXPECT_THAT(Harness->TappedKeys, ElementsAre(EKeys::SpaceBar, EKeys::SpaceBar));
    // Nothing happens before the controller's input pass.
    EXPECT_FALSE(Player->IsInputKeyDown(EKeys::SpaceBar));
    EXPECT_THAT(Step(), ElementsAre("Jump", "Jump"));
    EXPECT_TRUE(Player->IsInputKeyDown(EKeys::SpaceBar));

    // A key tapped twice is released twice, and the held keys are left alone.
    Harness->SetKeyHeld(Player, EKeys::W, true);
    Harness->ReleaseHeldKeys(Player);
    EXPECT_THAT(Harness->TappedKeys, IsEmpty());
    EXPECT_THAT(Step(), ElementsAre("StopJumping", "StopJumping"));
    EXPECT_FALSE(Player->IsInputKeyDown(EKeys::SpaceBar));
    EXPECT_TRUE(Player->IsInputKeyDown(EKeys::W));

    // Nothing tapped: nothing sent.
    Harness->ReleaseHeldKeys(Player);
    EXPECT_EQ(Queued(), 0);
}

TEST_F(QuarnShotInput, HeldKeyIsPressedOnceThenLeftAloneWhileDown)
{
    StartPlaying();
    const FVector Start = Pawn->GetActorLocation();
    // Counter after each request and events it queued, while the controller keeps the
    // key down.
    const std::vector<std::pair<int32, int32>> Expected = {{1, 1}, {2, 0}, {3, 0}, {4, 0}, {5, 0}, {6, 0}};
    for (size_t I = 0; I < Expected.size(); ++I)
    {
        SCOPED_TRACE(I);
        Harness->SetKeyHeld(Player, EKeys::W, true);
        EXPECT_EQ(HoldCount(EKeys::W), Expected[I].first);
        EXPECT_EQ(Queued(), Expected[I].second);
        Step();
        EXPECT_TRUE(Player->IsInputKeyDown(EKeys::W));
    }
    // The character's movement poll saw it: the pawn walked along the control yaw (0).
    EXPECT_GT(Pawn->GetActorLocation().X - Start.X, 10.0f);
    EXPECT_NEAR(Pawn->GetActorLocation().Y, Start.Y, 0.01f);

    Harness->SetKeyHeld(Player, EKeys::W, false);
    EXPECT_EQ(HoldCount(EKeys::W), -1);
    EXPECT_EQ(Queued(), 1);
    Step();
    EXPECT_FALSE(Player->IsInputKeyDown(EKeys::W));
    // Released twice: the second finds no entry and sends nothing.
    Harness->SetKeyHeld(Player, EKeys::W, false);
    EXPECT_EQ(Queued(), 0);
}

TEST_F(QuarnShotInput, DroppedKeyIsPressedAgainOnceItsCounterReachedFour)
{
    StartPlaying();
    Harness->SetKeyHeld(Player, EKeys::D, true); // counter 1, pressed
    Step();
    Player->FlushPressedKeys(); // the controller lets go, as on a lost focus
    Step();
    ASSERT_FALSE(Player->IsInputKeyDown(EKeys::D));

    // Three more requests stay quiet (counters 2 to 4) though the key is up...
    for (int32 Count = 2; Count <= 4; ++Count)
    {
        Harness->SetKeyHeld(Player, EKeys::D, true);
        EXPECT_EQ(HoldCount(EKeys::D), Count);
        EXPECT_EQ(Queued(), 0);
        Step();
        EXPECT_FALSE(Player->IsInputKeyDown(EKeys::D));
    }
    // ...the next one asks the controller and presses again.
    Harness->SetKeyHeld(Player, EKeys::D, true);
    EXPECT_EQ(HoldCount(EKeys::D), 1);
    EXPECT_EQ(Queued(), 1);
    Step();
    EXPECT_TRUE(Player->IsInputKeyDown(EKeys::D));
}

TEST_F(QuarnShotInput, ReleasesReachOnlyHeldKeys)
{
    StartPlaying();
    Harness->TapKey(Player, EKeys::E);
    Harness->SetKeyHeld(Player, EKeys::W, true);
    Harness->SetKeyHeld(Player, EKeys::D, true);
    Harness->SetKeyHeld(Player, EKeys::LeftShift, true);
    Step();

    // A key that was only tapped has no hold entry: releasing it sends nothing.
    Harness->SetKeyHeld(Player, EKeys::E, false);
    EXPECT_EQ(Queued(), 0);
    EXPECT_TRUE(Player->IsInputKeyDown(EKeys::E));

    // The run key went through the character's run binding.
    EXPECT_FLOAT_EQ(Character->GetCharacterMovement()->MaxWalkSpeed, Character->RunSpeed);

    // The move keys go, in W A S D order, each only when held; LeftShift stays.
    Harness->ReleaseMoveKeys(Player);
    EXPECT_EQ(Queued(), 2);
    Step();
    EXPECT_FALSE(Player->IsInputKeyDown(EKeys::W));
    EXPECT_FALSE(Player->IsInputKeyDown(EKeys::D));
    EXPECT_TRUE(Player->IsInputKeyDown(EKeys::LeftShift));
    EXPECT_EQ(Harness->HeldKeyCounts.size(), 1u);

    Harness->SetKeyHeld(Player, EKeys::LeftShift, false);
    Step();
    EXPECT_FLOAT_EQ(Character->GetCharacterMovement()->MaxWalkSpeed, Character->WalkSpeed);
}

struct FTurnCase
{
    const char* Name;
    float CurrentYaw;
    float TargetYaw;
    float Error;
    float Sent; // the mouse value sent, 0 for none
};

TEST_F(QuarnShotInput, TurnTowardsYawSendsMouseXByTheWrappedError)
{
    const std::vector<FTurnCase> Cases = {
        {"across the wrap the short way", -179.0f, 179.0f, -2.0f, -6.0f},
        {"the other way round", 179.0f, -179.0f, 2.0f, 6.0f},
        {"within the dead band", 0.0f, 0.9f, 0.9f, 0.0f},
        {"one degree is still dead band", 0.0f, 1.0f, 1.0f, 0.0f},
        {"200 degrees is -160", 0.0f, 200.0f, -160.0f, -480.0f},
        {"180 stays 180, its 540 clamped", 0.0f, 180.0f, 180.0f, 500.0f},
        {"a negative remainder wraps up", 10.0f, -190.0f, 160.0f, 480.0f},
        {"-175 clamped to -500", 0.0f, -175.0f, -175.0f, -500.0f},
        {"targets beyond a turn", 0.0f, 600.0f, -120.0f, -360.0f},
    };
    for (const FTurnCase& Case : Cases)
    {
        SCOPED_TRACE(Case.Name);
        TearDown();
        SetUp();
        StartPlaying();
        Player->SetControlRotation(FRotator(0.0f, Case.CurrentYaw, 0.0f));
        EXPECT_FLOAT_EQ(Harness->TurnTowardsYaw(Player, Case.TargetYaw, Dt), Case.Error);
        EXPECT_EQ(Queued(), Case.Sent == 0.0f ? 0 : 1);
        Step();
        EXPECT_FLOAT_EQ(Player->PlayerInput->GetRawKeyValue(EKeys::MouseX), Case.Sent);
    }
}

TEST_F(QuarnShotInput, TurningThroughTheMouseBindingSettlesOnTheTarget)
{
    StartPlaying();
    Player->SetControlRotation(FRotator(0.0f, 0.0f, 0.0f));
    // -480 mouse units through the mouse's 0.07 and the controller's 2.5 per unit:
    // the character's Turn binding turns the view by -84 degrees.
    EXPECT_FLOAT_EQ(Harness->TurnTowardsYaw(Player, 200.0f, Dt), -160.0f);
    Step();
    EXPECT_NEAR(Player->GetControlRotation().Yaw, -84.0f, 1e-3f);

    // Each turn takes 0.525 of the error away, until the dead band stops it.
    for (int32 I = 0; I < 20; ++I)
    {
        Harness->TurnTowardsYaw(Player, 200.0f, Dt);
        Step();
    }
    const float Error = Harness->TurnTowardsYaw(Player, 200.0f, Dt);
    EXPECT_LE(std::fabs(Error), 1.0f);
    EXPECT_EQ(Queued(), 0);
}

struct FSweepCase
{
    const char* Name;
    std::vector<std::pair<FVector, FVector>> Blocks;
    FVector Direction;
    float MaxDistance;
    float Expected;
};

TEST_F(QuarnShotInput, SweepFreeDistanceAgainstBlocks)
{
    // The pawn's capsule (radius 38, half height 92) stands centred at (0, 0, 100);
    // the swept one is 82 high each way, its bottom at z = 18 and its lower
    // hemisphere's centre at z = 56.
    const float Root768 = std::sqrt(38.0f * 38.0f - 26.0f * 26.0f); // a curb edge at z = 30
    const std::vector<FSweepCase> Cases = {
        {"open space", {}, FVector(1, 0, 0), 500.0f, 500.0f},
        {"a wall 50 beyond the capsule's surface", {{FVector(88, -500, 0), FVector(120, 500, 300)}},
         FVector(1, 0, 0), 500.0f, 50.0f},
        {"the wall beyond the reach", {{FVector(88, -500, 0), FVector(120, 500, 300)}}, FVector(1, 0, 0), 40.0f,
         40.0f},
        {"a wall to the side", {{FVector(-500, -150, 0), FVector(500, -120, 300)}}, FVector(0, -1, 0), 500.0f,
         82.0f},
        {"walking away from the wall", {{FVector(88, -500, 0), FVector(120, 500, 300)}}, FVector(-1, 0, 0), 500.0f,
         500.0f},
        {"a curb below the swept capsule", {{FVector(88, -500, 0), FVector(120, 500, 15)}}, FVector(1, 0, 0),
         500.0f, 500.0f},
        {"a curb up to z = 30 meets the lower hemisphere", {{FVector(88, -500, 0), FVector(120, 500, 30)}},
         FVector(1, 0, 0), 500.0f, 88.0f - Root768},
        {"a ceiling above the swept capsule", {{FVector(-500, -500, 185), FVector(500, 500, 200)}},
         FVector(1, 0, 0), 500.0f, 500.0f},
        {"starting inside a block", {{FVector(-20, -20, 80), FVector(20, 20, 120)}}, FVector(1, 0, 0), 500.0f,
         0.0f},
    };
    for (const FSweepCase& Case : Cases)
    {
        SCOPED_TRACE(Case.Name);
        TearDown();
        SetUp();
        CreateGame("Game");
        for (const auto& [Min, Max] : Case.Blocks)
        {
            AddBlock(Min, Max);
        }
        ACharacter* Standing = World->SpawnActor<AQuarnExampleCharacter>(AQuarnExampleCharacter::StaticClass(),
                                                                        FTransform(FVector(0, 0, 100)));
        ASSERT_NE(Standing, nullptr);
        EXPECT_NEAR(UQuarnShotSubsystem::SweepFreeDistance(Standing, Case.Direction, Case.MaxDistance), Case.Expected,
                    0.1f);
    }
}

TEST_F(QuarnShotInput, SweepUsesTheCapsulesScaledSize)
{
    CreateGame("Game");
    AddBlock(FVector(150, -500, 0), FVector(180, 500, 300));
    ACharacter* Standing = World->SpawnActor<AQuarnExampleCharacter>(
        AQuarnExampleCharacter::StaticClass(), FTransform(FRotator::ZeroRotator, FVector(0, 0, 100), FVector(2, 1.5f, 1)));
    ASSERT_NE(Standing, nullptr);
    // Radius 38 by the smaller horizontal scale, 1.5: 57.
    EXPECT_NEAR(UQuarnShotSubsystem::SweepFreeDistance(Standing, FVector(1, 0, 0), 500.0f), 150.0f - 57.0f, 0.1f);
}

TEST_F(QuarnShotInput, SweepWithoutACapsuleRootReportsAllFree)
{
    CreateGame("Game");
    AddBlock(FVector(30, -500, 0), FVector(60, 500, 300));
    // A default pawn's root is a sphere.
    APawn* Ball = World->SpawnActor<ADefaultPawn>(ADefaultPawn::StaticClass(), FTransform(FVector(0, 0, 100)));
    ASSERT_NE(Ball, nullptr);
    EXPECT_FLOAT_EQ(UQuarnShotSubsystem::SweepFreeDistance(Ball, FVector(1, 0, 0), 300.0f), 300.0f);
    EXPECT_FLOAT_EQ(UQuarnShotSubsystem::SweepFreeDistance(nullptr, FVector(1, 0, 0), 300.0f), 300.0f);
}
} // namespace
