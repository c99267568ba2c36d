// Wisps on the authority: the hover lift and the bob, sight through doorways but not
// walls, the nearest player chased, wandering near home, re-planning times, flight
// along the navigation mesh, knock-back with its cooldown, and the dispel.

#include "AmbientPropFixture.h"

#include "Props/QuarnWisp.h"
#include "World/NavigationSystem.h"

#include <limits>
#include <memory>

namespace
{
constexpr float Tolerance = 1e-3f;

// Values handed out in order (the last one repeats), counting the draws.
struct FDrawSequence
{
    std::vector<int32> Values;
    int32 Count = 0;
};

std::function<int32()> DrawFrom(const std::shared_ptr<FDrawSequence>& Sequence)
{
    return [Sequence]
    {
        const std::size_t Index = std::min<std::size_t>(static_cast<std::size_t>(Sequence->Count),
                                                        Sequence->Values.size() - 1);
        ++Sequence->Count;
        return Sequence->Values[Index];
    };
}

void ExpectNear(const FVector& Actual, const FVector& Expected, float Within, const char* What)
{
    EXPECT_NEAR(Actual.X, Expected.X, Within) << What << ": " << Actual.ToString();
    EXPECT_NEAR(Actual.Y, Expected.Y, Within) << What << ": " << Actual.ToString();
    EXPECT_NEAR(Actual.Z, Expected.Z, Within) << What << ": " << Actual.ToString();
}

class QuarnWispTest : public AmbientPropTest
{
protected:
    // A wisp placed at Location whose random draws all give Draw.
    AQuarnWisp* SpawnWisp(const FVector& Location, int32 Draw = 16384, bool bProxy = false)
    {
        return Spawn<AQuarnWisp>(Location, [Draw](AQuarnWisp& W) { W.RandomSource = [Draw] { return Draw; }; },
                                 bProxy);
    }
};

TEST_F(QuarnWispTest, TheServerLiftsItAndEveryMachineBobsFromItsOwnPhase)
{
    AQuarnWisp* Server = SpawnWisp({0.0f, 0.0f, 0.0f}, 32767);
    ExpectNear(Server->GetActorLocation(), {0.0f, 0.0f, 130.0f}, Tolerance, "lifted");
    ExpectNear(Server->HomeLocation, {0.0f, 0.0f, 130.0f}, Tolerance, "home after the lift");
    EXPECT_NEAR(Server->BobTime, 10.0f, 1e-4f); // 32767 x 0.00030518509

    AQuarnWisp* Copy = SpawnWisp({500.0f, 0.0f, 40.0f}, 0, /*bProxy=*/true);
    ExpectNear(Copy->GetActorLocation(), {500.0f, 0.0f, 40.0f}, Tolerance, "a copy stays where it is put");
    ExpectNear(Copy->HomeLocation, {500.0f, 0.0f, 40.0f}, Tolerance, "copy's home");
    EXPECT_EQ(Copy->BobTime, 0.0f);

    World->Tick(0.5f);
    // 8 sin(2.3 x 0.5) = 7.3021 up, 50 x 0.5 degrees of yaw.
    EXPECT_NEAR(Copy->Mesh->GetRelativeLocation().Z, 7.3021f, 1e-3f);
    EXPECT_NEAR(Copy->Mesh->GetRelativeRotation().Yaw, 25.0f, 1e-3f);
    EXPECT_NEAR(Copy->Mesh->GetRelativeScale3D().X, 1.2f, 1e-6f);
    // 8 sin(2.3 x 10.5) = -6.7698 (from a phase of 10 s).
    EXPECT_NEAR(Server->Mesh->GetRelativeLocation().Z, 8.0f * std::sin(2.3f * 10.5f), 1e-3f);
    ExpectNear(Copy->GetActorLocation(), {500.0f, 0.0f, 40.0f}, Tolerance, "a copy makes no decisions");
}

TEST_F(QuarnWispTest, SeesThroughADoorwayButNotThroughAWallAndOnlyWithinRange)
{
    // A wall across x = 600..620 with a doorway at |y| < 100.
    AddBox({600.0f, -1000.0f, 0.0f}, {620.0f, -100.0f, 400.0f});
    AddBox({600.0f, 100.0f, 0.0f}, {620.0f, 1000.0f, 400.0f});
    USoundWave* Alert = MakeSound("S_Alert");
    AQuarnWisp* Wisp = Spawn<AQuarnWisp>({0.0f, 0.0f, 0.0f}, [Alert](AQuarnWisp& W) { W.AlertSound = Alert; });
    APawn* Player = SpawnPlainPlayer({5000.0f, 0.0f, 130.0f});

    const struct
    {
        FVector Where;
        bool bSeen;
    } Cases[] = {
        {{1299.0f, 0.0f, 130.0f}, true},   // through the doorway
        {{1000.0f, 500.0f, 130.0f}, false}, // 1118 away, behind the wall
        {{1301.0f, 0.0f, 130.0f}, false},   // beyond sight
        {{-1299.0f, 0.0f, 130.0f}, true},   // open floor
        {{0.0f, 1301.0f, 130.0f}, false},
    };
    for (const auto& Case : Cases)
    {
        Player->SetActorLocation(Case.Where);
        Wisp->UpdateSight();
        EXPECT_EQ(Wisp->IsChasing(), Case.bSeen) << Case.Where.ToString();
        EXPECT_EQ(Wisp->Glow->LightColor, StoredLightColor(Case.bSeen ? AQuarnWisp::ChaseColor() : AQuarnWisp::IdleColor()));
    }
    // The alert plays each time a chase starts (cases 1 and 4), at the wisp.
    const std::vector<FAudioPlayRecord> Alerts = OneShotsOf(Alert);
    ASSERT_EQ(Alerts.size(), 2u);
    EXPECT_TRUE(Alerts[0].Location == Wisp->GetActorLocation());
}

TEST_F(QuarnWispTest, ChasesTheNearestVisiblePlayerAndTheEarlierOneOnATie)
{
    AQuarnWisp* Wisp = SpawnWisp({0.0f, 0.0f, 0.0f});
    APawn* Far = SpawnPlainPlayer({800.0f, 0.0f, 130.0f});
    APawn* Near = SpawnPlainPlayer({0.0f, -500.0f, 300.0f});
    Wisp->UpdateSight();
    ASSERT_TRUE(Wisp->IsChasing());
    // No navigation mesh: straight at the player, at home height.
    ASSERT_EQ(Wisp->PathPoints.size(), 1u);
    ExpectNear(Wisp->PathPoints[0], {0.0f, -500.0f, 130.0f}, Tolerance, "toward the nearer");

    // Behind a wall, the nearer one is out of sight: the farther is chased.
    AddBox({-200.0f, -300.0f, 0.0f}, {200.0f, -280.0f, 600.0f});
    Wisp->UpdateSight();
    ASSERT_EQ(Wisp->PathPoints.size(), 1u);
    ExpectNear(Wisp->PathPoints[0], {800.0f, 0.0f, 130.0f}, Tolerance, "toward the visible one");

    // Two at the same distance: the earlier controller's pawn.
    Near->SetActorLocation({-800.0f, 0.0f, 130.0f});
    Wisp->UpdateSight();
    ASSERT_EQ(Wisp->PathPoints.size(), 1u);
    ExpectNear(Wisp->PathPoints[0], Far->GetActorLocation(), Tolerance, "the earlier on a tie");
}

TEST_F(QuarnWispTest, WandersNearHomeAtReducedSpeedAndReplansEvery1Point6Seconds)
{
    auto Draws = std::make_shared<FDrawSequence>();
    Draws->Values = {0, 32767, 0, 16384};
    AQuarnWisp* Wisp = Spawn<AQuarnWisp>({100.0f, 200.0f, 0.0f}, [&Draws](AQuarnWisp& W) { W.RandomSource = DrawFrom(Draws); });
    EXPECT_EQ(Draws->Count, 1) << "the bob phase";
    const FVector Home(100.0f, 200.0f, 130.0f);

    // The first tick plans: Y from the first draw (+250), X from the second (-250).
    World->Tick(0.5f);
    EXPECT_EQ(Draws->Count, 3);
    EXPECT_FALSE(Wisp->IsChasing());
    ASSERT_EQ(Wisp->PathPoints.size(), 1u);
    ExpectNear(Wisp->PathPoints[0], Home + FVector(-250.0f, 250.0f, 0.0f), 0.01f, "wander point");
    // 0.45 x 230 x 0.5 = 51.75 along the diagonal.
    ExpectNear(Wisp->GetActorLocation(), Home + FVector(-36.5928f, 36.5928f, 0.0f), 0.01f, "after 0.5 s");

    World->Tick(1.0f);
    World->Tick(0.5f); // 1.5 s after the plan
    EXPECT_EQ(Draws->Count, 3);
    World->Tick(0.25f); // 1.75 s: re-planned toward about home
    EXPECT_EQ(Draws->Count, 5);
    ASSERT_EQ(Wisp->PathPoints.size(), 1u);
    ExpectNear(Wisp->PathPoints[0], Home + FVector(0.0076f, 0.0076f, 0.0f), 0.01f, "second wander point");

    // Far from home every wander point is beyond 600: it stays until a player shows up.
    const FVector Away = Home + FVector(1000.0f, 0.0f, 0.0f);
    Wisp->SetActorLocation(Away);
    Wisp->UpdateSight();
    EXPECT_TRUE(Wisp->PathPoints.empty());
    World->Tick(1.0f);
    ExpectNear(Wisp->GetActorLocation(), Away, Tolerance, "stays");
}

TEST_F(QuarnWispTest, ChasesAtFullSpeedAndReplansEveryFourTenthsOnceChasing)
{
    AQuarnWisp* Wisp = SpawnWisp({0.0f, 0.0f, 0.0f});
    APawn* Player = SpawnPlainPlayer({1000.0f, 0.0f, 300.0f});

    World->Tick(0.25f); // plans at once: the timer was 0
    ASSERT_TRUE(Wisp->IsChasing());
    ExpectNear(Wisp->GetActorLocation(), {57.5f, 0.0f, 130.0f}, 0.01f, "230 x 0.25");
    // The timer was set by the state before that update (idle, 1.6 s).
    EXPECT_NEAR(Wisp->SightTimer, 1.6f, 1e-5f);

    Player->SetActorLocation({1000.0f, 300.0f, 300.0f});
    World->Tick(1.25f);
    World->Tick(0.25f); // 1.5 s: still the old plan
    ExpectNear(Wisp->PathPoints.back(), {1000.0f, 0.0f, 130.0f}, Tolerance, "old plan");
    ExpectNear(Wisp->GetActorLocation(), {402.5f, 0.0f, 130.0f}, 0.01f, "flew the old plan");
    World->Tick(0.25f); // 1.75 s: re-planned, now every 0.4 s
    ExpectNear(Wisp->PathPoints.back(), {1000.0f, 300.0f, 130.0f}, Tolerance, "new plan");
    EXPECT_NEAR(Wisp->SightTimer, 0.4f, 1e-5f);

    Player->SetActorLocation({1000.0f, -300.0f, 300.0f});
    World->Tick(0.25f);
    ExpectNear(Wisp->PathPoints.back(), {1000.0f, 300.0f, 130.0f}, Tolerance, "0.25 s later");
    World->Tick(0.25f);
    ExpectNear(Wisp->PathPoints.back(), {1000.0f, -300.0f, 130.0f}, Tolerance, "0.5 s later");
}

TEST_F(QuarnWispTest, AnUnusableSpeedHoldsItWhereItIs)
{
    SpawnPlainPlayer({1000.0f, 0.0f, 130.0f});
    for (const float Speed : {-230.0f, std::numeric_limits<float>::quiet_NaN()})
    {
        AQuarnWisp* Wisp = Spawn<AQuarnWisp>({0.0f, 0.0f, 0.0f}, [Speed](AQuarnWisp& W) { W.Speed = Speed; });
        World->Tick(0.25f);
        World->Tick(0.25f);
        EXPECT_TRUE(Wisp->IsChasing());
        ExpectNear(Wisp->GetActorLocation(), {0.0f, 0.0f, 130.0f}, Tolerance, "held");
        Wisp->Destroy();
    }
}

TEST_F(QuarnWispTest, FliesAroundObstaclesAlongTheNavigationMeshAtHoverHeight)
{
    AddBox({-200.0f, -600.0f, -10.0f}, {1400.0f, 600.0f, 0.0f});  // the floor, top at 0
    AddBox({500.0f, -300.0f, 0.0f}, {560.0f, 300.0f, 80.0f});     // too high to step, low enough to see over
    World->SpawnActor<ANavMeshBoundsVolume>(ANavMeshBoundsVolume::StaticClass(),
                                            FTransform(FRotator::ZeroRotator, FVector(600.0f, 0.0f, 100.0f),
                                                       FVector(1800.0f, 1400.0f, 600.0f) * 0.005f));
    UNavigationSystemV1* Navigation = UNavigationSystemV1::GetCurrent<UNavigationSystemV1>(World);
    ASSERT_NE(Navigation, nullptr);
    Navigation->Build();
    ASSERT_TRUE(Navigation->GetNavMesh().HasNavData()) << Navigation->GetLastBuildError();

    AQuarnWisp* Wisp = SpawnWisp({0.0f, 0.0f, 0.0f});
    SpawnPlainPlayer({1000.0f, 0.0f, 90.0f});
    Wisp->UpdateSight();
    ASSERT_TRUE(Wisp->IsChasing());
    ASSERT_GE(Wisp->PathPoints.size(), 2u) << "a detour, not a straight line";
    bool bAround = false;
    for (const FVector& Point : Wisp->PathPoints)
    {
        EXPECT_NEAR(Point.Z, 130.0f, 12.0f) << "hover height over the mesh: " << Point.ToString();
        bAround = bAround || std::fabs(Point.Y) >= 300.0f;
    }
    EXPECT_TRUE(bAround);
    ExpectNear(Wisp->PathPoints.back(), {1000.0f, 0.0f, 130.0f}, 12.0f, "ends at the player");
}

TEST_F(QuarnWispTest, ThrowsNearbyPlayersBackAndNotAgainFor1Point5Seconds)
{
    AQuarnWisp* Wisp = SpawnWisp({0.0f, 0.0f, 0.0f});
    ALaunchRecorder* Chased = SpawnCharacter({0.0f, 100.0f, 130.0f});
    ALaunchRecorder* Beside = SpawnCharacter({-100.0f, 60.0f, 130.0f});
    ALaunchRecorder* NoPlayer = SpawnCharacter({20.0f, 80.0f, 130.0f}, /*bPlayer=*/false);

    // The first tick chases the nearest, flies 57.5 toward it, then throws both players
    // now within 110 (42.5 and 100.03 away) away from the wisp, horizontally.
    World->Tick(0.25f);
    ExpectNear(Wisp->GetActorLocation(), {0.0f, 57.5f, 130.0f}, 0.01f, "flew toward the nearest");
    ASSERT_EQ(Chased->Launches.size(), 1u);
    ExpectNear(Chased->Launches[0].Velocity, {0.0f, 700.0f, 250.0f}, Tolerance, "straight away");
    EXPECT_TRUE(Chased->Launches[0].bXYOverride);
    EXPECT_TRUE(Chased->Launches[0].bZOverride);
    ASSERT_EQ(Beside->Launches.size(), 1u);
    ExpectNear(Beside->Launches[0].Velocity, {-699.781f, 17.4945f, 250.0f}, 0.01f, "the second in range");
    EXPECT_TRUE(NoPlayer->Launches.empty()) << "only players' characters";
    EXPECT_NEAR(Wisp->KnockCooldown, 1.5f, 1e-6f);

    for (int32 Tick = 2; Tick <= 6; ++Tick)
    {
        World->Tick(0.25f);
    }
    EXPECT_EQ(Chased->Launches.size(), 1u) << "1.25 s after";
    World->Tick(0.25f); // 1.5 s after
    ASSERT_EQ(Chased->Launches.size(), 2u);
    EXPECT_EQ(Beside->Launches.size(), 2u);
    // It has reached the chased player's spot: straight up only.
    ExpectNear(Chased->Launches[1].Velocity, {0.0f, 0.0f, 250.0f}, Tolerance, "at the wisp");
}

TEST_F(QuarnWispTest, ADispelledWispStopsAtOnceAndIsGoneOneSecondLater)
{
    USoundWave* Pop = MakeSound("S_Pop");
    AQuarnWisp* Wisp = Spawn<AQuarnWisp>({0.0f, 0.0f, 0.0f}, [Pop](AQuarnWisp& W) { W.DispelSound = Pop; });
    SpawnPlainPlayer({1000.0f, 0.0f, 130.0f});
    World->Tick(0.25f);
    ASSERT_TRUE(Wisp->IsChasing());

    Wisp->Dispel();
    EXPECT_TRUE(Wisp->IsDispelled());
    EXPECT_FALSE(Wisp->Mesh->IsVisible());
    EXPECT_EQ(Wisp->Glow->Intensity, AQuarnWisp::DispelGlowIntensity);
    ASSERT_EQ(OneShotsOf(Pop).size(), 1u);
    EXPECT_TRUE(OneShotsOf(Pop)[0].Location == Wisp->GetActorLocation());
    EXPECT_NEAR(Wisp->GetLifeSpan(), 1.0f, 1e-5f);
    Wisp->Dispel();
    EXPECT_EQ(OneShotsOf(Pop).size(), 1u) << "once";

    const FVector Stopped = Wisp->GetActorLocation();
    ALaunchRecorder* Close = SpawnCharacter(Stopped + FVector(30.0f, 0.0f, 0.0f));
    World->Tick(0.5f);
    World->Tick(0.25f);
    ExpectNear(Wisp->GetActorLocation(), Stopped, Tolerance, "no more flight");
    EXPECT_TRUE(Close->Launches.empty()) << "no more knocks";
    EXPECT_FALSE(Wisp->IsPendingKillPending());
    World->Tick(0.3f);
    EXPECT_TRUE(Wisp->IsPendingKillPending()) << "its life span ran out";
}

TEST_F(QuarnWispTest, AClientsCopyCannotDispel)
{
    AQuarnWisp* Copy = SpawnWisp({0.0f, 0.0f, 0.0f}, 16384, /*bProxy=*/true);
    Copy->Dispel();
    EXPECT_FALSE(Copy->IsDispelled());
    EXPECT_TRUE(Copy->Mesh->IsVisible());
    EXPECT_EQ(Copy->GetLifeSpan(), 0.0f);
}
} // namespace
