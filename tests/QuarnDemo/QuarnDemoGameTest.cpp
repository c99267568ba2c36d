/*
 * Checks the demo game's mode override and its lantern-carrying explorer against a running game
 * world and loaded content. The world tests go through one fixture, which starts a game and spawns
 * an explorer whose reported velocity the test writes by hand. A Tick then turns that velocity
 * into a footstep stride and a lantern swing, and the tests read both back from the character's
 * fields and the lantern's world rotation. The stride and spring formulas are static functions, so
 * they are also tested by themselves, with no world.
 */
#include "HarnessTestSupport.h"

#include "Core/CommandLine.h"
#include "Example/QuarnExampleCharacter.h"
#include "Example/QuarnExampleGameMode.h"
#include "Example/QuarnExampleHUD.h"
#include "Game/CharacterMovementComponent.h"
#include "Game/GameState.h"
#include "Object/Content.h"
#include "Props/QuarnTheme.h"
#include "QuarnDemo/Game/QuarnDemoCharacter.h"
#include "QuarnDemo/Game/QuarnDemoGameInstance.h"
#include "QuarnDemo/Game/QuarnDemoGameMode.h"
#include "World/LightComponent.h"
#include "World/PrimitiveComponent.h"
#include "World/StaticMesh.h"

#include <gtest/gtest.h>

// A demo character whose velocity the test sets, so the tick's stride and swing can be
// followed without the movement component.
class AQuarnDemoTestCharacter : public AQuarnDemoCharacter
{
    QUARN_CLASS(AQuarnDemoTestCharacter, AQuarnDemoCharacter)
public:
    // Starts at zero, so the first Tick after a test writes it sees the whole value as a change in
    // velocity.
    FVector FakeVelocity = FVector::ZeroVector;
    FVector GetVelocity() const override { return FakeVelocity; }
};
QUARN_IMPLEMENT_CLASS(AQuarnDemoTestCharacter, "QuarnDemoTests");

namespace
{
class QuarnDemoGameTest : public FHarnessTest
{
protected:
    // A game world in play with one demo character at the origin facing Yaw.
    AQuarnDemoTestCharacter* SpawnExplorer(float Yaw = 0.0f)
    {
        StartGame("");
        const FTransform At(FRotator(0.0f, Yaw, 0.0f), FVector::ZeroVector);
        // The result can be null when the spawn fails, so callers assert on it before use.
        return World->SpawnActor<AQuarnDemoTestCharacter>(AQuarnDemoTestCharacter::StaticClass(), At);
    }
};

// Compares with a tolerance because the angles come out of composed rotations and carry float
// error.
void ExpectRotation(const FRotator& Have, float Pitch, float Yaw, float Roll)
{
    EXPECT_NEAR(Have.Pitch, Pitch, 1e-3f);
    EXPECT_NEAR(Have.Yaw, Yaw, 1e-3f);
    EXPECT_NEAR(Have.Roll, Roll, 1e-3f);
}
} // namespace

TEST_F(QuarnDemoGameTest, ExampleModeMapsPlayTheDemoModeUnlessThePluginCharacterIsAskedFor)
{
    UClass* ContentMode =
        LoadClass<AGameModeBase>("/QuarnDemo/Tests/Classes/BP_Test_ExampleGameMode.BP_Test_ExampleGameMode_C");
    // Stops here if the class did not load: a null map mode is a row of its own below with a
    // different result, so the content row would fail for a misleading reason.
    ASSERT_NE(ContentMode, nullptr);
    UClass* Example = AQuarnExampleGameMode::StaticClass();
    UClass* Demo = AQuarnDemoGameMode::StaticClass();
    UClass* Engine = AGameModeBase::StaticClass();
    struct FCase
    {
        const char* Name;
        UClass* MapMode;
        const char* CommandLine;
        // Null means that no override is expected.
        UClass* Want;
    };
    // The rows pin three rules. The example mode and classes derived from it become the demo mode;
    // the switch, matched whole and without regard to case, keeps the example mode; other game
    // modes come back unchanged, and a class that is no game mode gives null.
    const FCase Cases[] = {
        {"example mode", Example, "", Demo},
        {"demo mode itself", Demo, "", Demo},
        {"content class of the example mode", ContentMode, "-nullrender", Demo},
        {"plug-in character", Example, "-nullrender -PluginCharacter", Example},
        {"slash and any case", Example, "/pluginCHARACTER", Example},
        {"demo mode with the plug-in character", Demo, "-PluginCharacter", Demo},
        {"a longer switch is another switch", Example, "-PluginCharacters", Demo},
        {"an option is no switch", Example, "-PluginCharacter=1", Demo},
        {"the word without a dash", Example, "PluginCharacter", Demo},
        {"another mode", Engine, "", Engine},
        {"no mode", nullptr, "", nullptr},
        {"not a game mode", AActor::StaticClass(), "", nullptr},
    };
    UQuarnDemoGameInstance* Demos = NewObject<UQuarnDemoGameInstance>();
    for (const FCase& Case : Cases)
    {
        SCOPED_TRACE(Case.Name);
        // The command line is global state, so each row sets its own before the call and no switch
        // carries over from the row before. One instance serves every row, which also requires the
        // switch to be looked up per call and not remembered.
        FCommandLine::Set(Case.CommandLine);
        EXPECT_EQ(Demos->OverrideGameModeClass(Case.MapMode, "/Game/Map", "", "").Get(), Case.Want);
    }
    Demos->MarkPendingKill();
}

TEST_F(QuarnDemoGameTest, DemoModeChangesOnlyThePawn)
{
    StartGame("");
    AQuarnDemoGameMode* Mode = World->SpawnActor<AQuarnDemoGameMode>();
    ASSERT_NE(Mode, nullptr);
    EXPECT_EQ(Mode->DefaultPawnClass.Get(), AQuarnDemoCharacter::StaticClass());
    EXPECT_EQ(Mode->HUDClass.Get(), AQuarnExampleHUD::StaticClass());
    EXPECT_NE(FindGameState(World), nullptr);
}

TEST_F(QuarnDemoGameTest, ExplorerIsBuiltFromTheShippedMeshesWithTheLanternInHand)
{
    AQuarnDemoTestCharacter* Explorer = SpawnExplorer();
    ASSERT_NE(Explorer, nullptr);
    EXPECT_EQ(Explorer->WalkSpeed, 240.0f);
    EXPECT_EQ(Explorer->RunSpeed, 600.0f);
    EXPECT_FALSE(Explorer->bBodyBob);
    EXPECT_EQ(Explorer->FootstepStride, 100.0f);
    // The movement component has to start at the walking speed, not the running speed of 600.
    EXPECT_EQ(Explorer->GetCharacterMovement()->MaxWalkSpeed, 240.0f);
    EXPECT_EQ(Explorer->GetCharacterMovement()->RotationRate, FRotator(0.0f, 480.0f, 0.0f));

    EXPECT_FALSE(Explorer->Body->IsVisible());
    EXPECT_FALSE(Explorer->Body->IsCollisionEnabled());

    USkeletalMeshComponent* Mesh = Explorer->GetMesh();
    EXPECT_EQ(Mesh->GetSkeletalMesh(), LoadObject<USkeletalMesh>(AQuarnDemoCharacter::ExplorerMeshPath));
    // The comparison above would also hold if both sides were null, so a mesh that failed to load
    // is caught here. The lantern mesh below gets the same pair of checks.
    EXPECT_NE(Mesh->GetSkeletalMesh(), nullptr);
    EXPECT_EQ(Mesh->GetRelativeLocation(), FVector(0.0f, 0.0f, -92.0f));
    EXPECT_EQ(Mesh->GetRelativeRotation(), FRotator(0.0f, -90.0f, 0.0f));
    EXPECT_FALSE(Mesh->IsCollisionEnabled());

    UStaticMeshComponent* Lantern = Explorer->LanternMesh;
    ASSERT_NE(Lantern, nullptr);
    EXPECT_EQ(Lantern->GetAttachParent(), Mesh);
    EXPECT_EQ(Lantern->GetAttachSocketName(), QuarnDemoBones::HandR);
    EXPECT_EQ(Lantern->GetStaticMesh(), LoadObject<UStaticMesh>(AQuarnDemoCharacter::LanternMeshPath));
    EXPECT_NE(Lantern->GetStaticMesh(), nullptr);
    EXPECT_FALSE(Lantern->IsCollisionEnabled());
    EXPECT_FALSE(Lantern->CastShadow);

    // The light moved from the hidden body to the lantern and stays lit.
    EXPECT_EQ(Explorer->Lantern->GetAttachParent(), Lantern);
    EXPECT_EQ(Explorer->Lantern->GetRelativeLocation(), FVector(0.0f, 0.0f, -18.5f));
    EXPECT_TRUE(Explorer->Lantern->IsVisible());
}

TEST_F(QuarnDemoGameTest, BeginPlayTakesThemesAndLayoutsFromTheExampleContentClass)
{
    AQuarnDemoTestCharacter* Explorer = SpawnExplorer();
    ASSERT_NE(Explorer, nullptr);
    // The order matters: the loop below compares entry by entry, so a reordered list fails as well
    // as a missing theme.
    const char* ThemePaths[] = {
        "/QuarnDungeon/Themes/Crypt/DA_Quarn_Theme_Crypt.DA_Quarn_Theme_Crypt",
        "/QuarnDungeon/Themes/Mine/DA_Quarn_Theme_Mine.DA_Quarn_Theme_Mine",
        "/QuarnDungeon/Themes/Bunker/DA_Quarn_Theme_Bunker.DA_Quarn_Theme_Bunker",
        "/QuarnDungeon/Themes/Cave/DA_Quarn_Theme_Cave.DA_Quarn_Theme_Cave",
    };
    // An assert and not an expect, because the loop indexes four entries and would read past the
    // end of a shorter list.
    ASSERT_EQ(Explorer->Themes.size(), 4u);
    for (std::size_t I = 0; I < 4; ++I)
    {
        EXPECT_EQ(Explorer->Themes[I], LoadObject<UQuarnTheme>(ThemePaths[I])) << ThemePaths[I];
        EXPECT_NE(Explorer->Themes[I], nullptr);
    }
    ASSERT_EQ(Explorer->Layouts.size(), 3u);
    EXPECT_EQ(Explorer->Layouts[0].Style, EQuarnLayoutStyle::Scatter);
    EXPECT_EQ(Explorer->Layouts[1].Style, EQuarnLayoutStyle::BSP);
    EXPECT_EQ(Explorer->Layouts[2].Style, EQuarnLayoutStyle::Caves);
    for (const FQuarnExampleLayout& Layout : Explorer->Layouts)
    {
        EXPECT_EQ(Layout.Mode, EQuarnMode::Kit);
    }
    // The parent's begin play ran after the copy.
    EXPECT_EQ(Explorer->LanternBaseIntensity, 6500.0f);
    // The handle sits 0.7 of the way to the middle finger's base, (-10, 0, 0) from the hand.
    EXPECT_EQ(Explorer->LanternMesh->GetRelativeLocation(), FVector(-7.0f, 0.0f, 0.0f));
}

TEST_F(QuarnDemoGameTest, MissingContentLeavesMeshesAndListsEmpty)
{
    // Must come before the explorer is spawned, so that its meshes and lists are looked up under
    // the scratch directory.
    SetContentRoot(Scratch.Path().string());
    AQuarnDemoTestCharacter* Explorer = SpawnExplorer();
    ASSERT_NE(Explorer, nullptr);
    EXPECT_EQ(Explorer->GetMesh()->GetSkeletalMesh(), nullptr);
    EXPECT_EQ(Explorer->LanternMesh->GetStaticMesh(), nullptr);
    EXPECT_TRUE(Explorer->Themes.empty());
    EXPECT_TRUE(Explorer->Layouts.empty());
    // The light hangs from the lantern component itself, so it is attached there even when that
    // component has no mesh.
    EXPECT_EQ(Explorer->Lantern->GetAttachParent(), Explorer->LanternMesh);
    Explorer->Tick(0.05f); // plays on
}

TEST(QuarnDemoCharacterStride, GrowsFromWalkingToRunningSpeed)
{
    struct FCase
    {
        float Speed, Walk, Run, Want;
    };
    // Stride is 105 plus 90 times the share of the way from walk to run speed, held between 0 and
    // 1. For 420 that is (420 - 240) / 360 = 0.5, so 105 + 45 = 150.
    const FCase Cases[] = {
        {0.0f, 240.0f, 600.0f, 105.0f},   {240.0f, 240.0f, 600.0f, 105.0f}, {420.0f, 240.0f, 600.0f, 150.0f},
        {600.0f, 240.0f, 600.0f, 195.0f}, {900.0f, 240.0f, 600.0f, 195.0f},
        // Run speed equal to walk speed: the divisor is 1.
        {299.0f, 300.0f, 300.0f, 105.0f}, {300.0f, 300.0f, 300.0f, 105.0f}, {301.0f, 300.0f, 300.0f, 195.0f},
        {300.5f, 300.0f, 300.0f, 150.0f},
    };
    for (const FCase& Case : Cases)
    {
        EXPECT_FLOAT_EQ(AQuarnDemoCharacter::StrideForSpeed(Case.Speed, Case.Walk, Case.Run), Case.Want)
            << Case.Speed << " " << Case.Walk << " " << Case.Run;
    }
}

TEST(QuarnDemoCharacterSwing, SpringStepsTowardItsTargetAndClampsOnlyTheAngle)
{
    // speed += ((target - angle) x 45 - speed x 5) x h; angle += speed x h, within 32.
    float Angle = 0.0f;
    float Speed = 0.0f;
    // From rest: speed = -24 x 45 x 0.05 = -54, then angle = -54 x 0.05 = -2.7. The angle moves by
    // the speed just updated, not the old one; with the old one it would still be 0.
    AQuarnDemoCharacter::StepSwing(Angle, Speed, -24.0f, 0.05f);
    EXPECT_FLOAT_EQ(Speed, -54.0f);
    EXPECT_FLOAT_EQ(Angle, -2.7f);
    // Now damping counts too: (-21.3 x 45 + 54 x 5) x 0.05 = -34.425, which takes the speed from
    // -54 to -88.425 and the angle on by -4.42125.
    AQuarnDemoCharacter::StepSwing(Angle, Speed, -24.0f, 0.05f);
    EXPECT_FLOAT_EQ(Speed, -88.425f);
    EXPECT_FLOAT_EQ(Angle, -7.12125f);

    Angle = 30.0f;
    Speed = 100.0f;
    // The speed drops by (6 x 45 + 100 x 5) x 0.05 = 38.5 to 61.5. The angle would reach 33.075
    // and is cut to 32, while the speed is kept and not zeroed at the stop.
    AQuarnDemoCharacter::StepSwing(Angle, Speed, 24.0f, 0.05f);
    EXPECT_FLOAT_EQ(Angle, 32.0f);
    EXPECT_FLOAT_EQ(Speed, 61.5f);
}

TEST_F(QuarnDemoGameTest, TickSetsTheStrideAndSwingsTheLanternFromAcceleration)
{
    struct FCase
    {
        const char* Name;
        float Yaw;
        FVector Velocity;
        float Dt;
        float Stride, Pitch, Roll, PitchSpeed, RollSpeed;
    };
    // The target is -0.012 degrees per cm/s^2, limited to 24. In the long frame 100 / 0.2 = 500
    // cm/s^2 gives -6, so the speed is -6 x 45 x 0.05 = -13.5 and the angle -13.5 x 0.05 = -0.675.
    // Using 0.2 s for the spring step as well would give a far larger swing.
    const FCase Cases[] = {
        // 1000 cm/s in 0.016 s: 62500 cm/s^2 forward, a target of -24 (not -750).
        {"speeding up forward", 0.0f, FVector(1000, 0, 0), 0.016f, 195.0f, -0.27648f, 0.0f, -17.28f, 0.0f},
        // Facing +Y, the same push is to the left: roll, not pitch; the yaw follows.
        {"pushed sideways", 90.0f, FVector(1000, 0, 0), 0.016f, 195.0f, 0.0f, -0.27648f, 0.0f, -17.28f},
        // Measured over 0.2 s (target -6), integrated over 0.05 s.
        {"a long frame", 0.0f, FVector(100, 0, 0), 0.2f, 105.0f, -0.675f, 0.0f, -13.5f, 0.0f},
        // Only the horizontal speed sets the stride: 420 across gives 150.
        {"falling while walking", 0.0f, FVector(0, 420, -600), 0.0f, 150.0f, 0.0f, 0.0f, 0.0f, 0.0f},
    };
    for (const FCase& Case : Cases)
    {
        SCOPED_TRACE(Case.Name);
        // Each row needs a fresh explorer, since the last velocity and the swing carry over from
        // tick to tick and the expected numbers assume both start at zero.
        AQuarnDemoTestCharacter* Explorer = SpawnExplorer(Case.Yaw);
        ASSERT_NE(Explorer, nullptr);
        Explorer->FakeVelocity = Case.Velocity;
        Explorer->Tick(Case.Dt);
        EXPECT_FLOAT_EQ(Explorer->FootstepStride, Case.Stride);
        EXPECT_NEAR(Explorer->SwingPitch, Case.Pitch, 1e-4f);
        EXPECT_NEAR(Explorer->SwingRoll, Case.Roll, 1e-4f);
        EXPECT_NEAR(Explorer->SwingPitchSpeed, Case.PitchSpeed, 1e-3f);
        EXPECT_NEAR(Explorer->SwingRollSpeed, Case.RollSpeed, 1e-3f);
        if (Case.Dt > 0.0f)
        {
            EXPECT_EQ(Explorer->LastVelocity, Case.Velocity);
            // This is the world rotation: the lantern hangs from a hand bone of a mesh turned by
            // -90, yet only the swing and the actor's yaw may show.
            ExpectRotation(Explorer->LanternMesh->GetComponentRotation(), Case.Pitch, Case.Yaw, Case.Roll);
        }
        else
        {
            // A frame without time measures nothing.
            EXPECT_EQ(Explorer->LastVelocity, FVector::ZeroVector);
        }
        EndGame();
    }
}

TEST_F(QuarnDemoGameTest, AtASteadyPaceTheLanternHangsStraightAgain)
{
    AQuarnDemoTestCharacter* Explorer = SpawnExplorer(30.0f);
    ASSERT_NE(Explorer, nullptr);
    Explorer->FakeVelocity = FVector(400, 0, 0);
    // Only the first frame sees a change in velocity; after it the target is 0. Each further 0.05
    // s step shrinks the swing by a factor of about 0.87, so 400 frames leave far less than the
    // tolerance.
    for (int32 Frame = 0; Frame < 400; ++Frame)
    {
        Explorer->Tick(0.05f);
    }
    EXPECT_NEAR(Explorer->SwingPitch, 0.0f, 1e-3f);
    EXPECT_NEAR(Explorer->SwingRoll, 0.0f, 1e-3f);
    ExpectRotation(Explorer->LanternMesh->GetComponentRotation(), 0.0f, 30.0f, 0.0f);
}

TEST_F(QuarnDemoGameTest, WithoutARootTheSwingUsesTheWorldAxesAndYawZero)
{
    AQuarnDemoTestCharacter* Explorer = SpawnExplorer(90.0f);
    ASSERT_NE(Explorer, nullptr);
    // Removed after spawning at yaw 90, so a swing that still used the old facing would show up as
    // roll, as in the sideways case above.
    Explorer->SetRootComponent(nullptr);
    Explorer->FakeVelocity = FVector(1000, 0, 0);
    Explorer->Tick(0.016f);
    // World X is forward again: the push tilts the pitch, not the roll.
    EXPECT_NEAR(Explorer->SwingPitch, -0.27648f, 1e-4f);
    EXPECT_NEAR(Explorer->SwingRoll, 0.0f, 1e-4f);
    ExpectRotation(Explorer->LanternMesh->GetComponentRotation(), -0.27648f, 0.0f, 0.0f);
}
