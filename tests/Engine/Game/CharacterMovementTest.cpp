// Characters walking, stepping, falling and jumping through the world's collision;
// controller rotation, spring arms and the player's view.

#include "Game/Camera.h"
#include "Game/Character.h"
#include "Game/GameFramework.h"
#include "World/NavigationSystem.h"
#include "World/WorldModule.h"

#include <gtest/gtest.h>

#include <cmath>

// A walker tuned like the game's: capsule 38 by 92, steps of 50, walking at 420, jumps
// at 520, air control 0.35, floors up to 50 degrees.
class ATestWalker : public ACharacter
{
    QUARN_CLASS(ATestWalker, ACharacter)
public:
    ATestWalker()
    {
        GetCapsuleComponent()->SetCapsuleSize(38.0f, 92.0f);
        UCharacterMovementComponent* Movement = GetCharacterMovement();
        Movement->MaxWalkSpeed = 420.0f;
        Movement->JumpZVelocity = 520.0f;
        Movement->AirControl = 0.35f;
        Movement->MaxStepHeight = 50.0f;
        Movement->SetWalkableFloorAngle(50.0f);
    }
};
QUARN_IMPLEMENT_CLASS(ATestWalker, "GameTests");

namespace
{
constexpr float Dt = 1.0f / 60.0f;
// A standing walker's centre: the capsule's half height and the 1.9..2.4 hover above
// the floor (2.15 is their middle, which the floor adjustment aims at).
constexpr float StandZ = 92.0f + 2.15f;

class CharacterMovementTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        RegisterEngineWorldClasses();
        RegisterEngineGameClasses();
        ATestWalker::StaticClass();
        World = UWorld::CreateWorld(EWorldType::Game);
        World->BeginPlay();
        Cube = NewObject<UStaticMesh>(World);
        Cube->Parts = {{EMeshPartKind::Box, FVector(0, 0, 0), FVector(1, 1, 1), 1, 0}};
        ASSERT_TRUE(Cube->Build());
    }
    void TearDown() override
    {
        World->DestroyWorld();
        PurgePendingKillObjects();
    }

    // A solid box from Min to Max ("BlockAll").
    void AddBlock(const FVector& Min, const FVector& Max)
    {
        AActor* Actor = World->SpawnActor<AActor>(AActor::StaticClass(), FTransform(Min));
        UStaticMeshComponent* Block = NewObject<UStaticMeshComponent>(Actor);
        Block->SetStaticMesh(Cube);
        Actor->SetRootComponent(Block);
        Block->SetWorldTransform(FTransform(FRotator::ZeroRotator, Min, Max - Min));
        Block->SetCollisionProfileName(FName("BlockAll"));
        Block->RegisterComponent();
    }

    // A floor whose top is at z = 0 across x, y in -2000..2000.
    void AddFloor() { AddBlock(FVector(-2000, -2000, -20), FVector(2000, 2000, 0)); }

    // A walker standing at (X, Y) on a floor at FloorZ, possessed by a controller.
    ATestWalker* SpawnWalker(float X, float Y, float FloorZ = 0.0f, AController* Controller = nullptr)
    {
        ATestWalker* Walker = World->SpawnActor<ATestWalker>(ATestWalker::StaticClass(),
                                                             FTransform(FVector(X, Y, FloorZ + StandZ)));
        if (!Controller)
        {
            Controller = World->SpawnActor<AController>(AController::StaticClass(), FTransform());
        }
        Controller->Possess(Walker);
        return Walker;
    }

    // Frames of input along a direction (none for the zero vector); the locations after
    // each frame.
    std::vector<FVector> Drive(ACharacter* Walker, const FVector& Direction, int32 Frames)
    {
        std::vector<FVector> Path;
        for (int32 Frame = 0; Frame < Frames; ++Frame)
        {
            Walker->AddMovementInput(Direction, 1.0f);
            World->Tick(Dt);
            Path.push_back(Walker->GetActorLocation());
        }
        return Path;
    }

    UWorld* World = nullptr;
    UStaticMesh* Cube = nullptr;
};

TEST_F(CharacterMovementTest, WalksAcrossAFloorAcceleratingAndBraking)
{
    AddFloor();
    ATestWalker* Walker = SpawnWalker(0, 0);
    UCharacterMovementComponent* Movement = Walker->GetCharacterMovement();
    EXPECT_TRUE(Movement->IsMovingOnGround());
    EXPECT_FALSE(Movement->IsFalling());

    // 2048 a second squared up to 420: 34.13 a frame for 12 frames, then 420 (worked out
    // frame by frame in single precision: 44.373 after 12 frames, 170.373 after 30,
    // 380.373 after 60).
    const std::vector<FVector> Path = Drive(Walker, FVector(1, 0, 0), 60);
    EXPECT_NEAR(Path[11].X, 44.373f, 0.01f);
    EXPECT_NEAR(Path[29].X, 170.373f, 0.01f);
    EXPECT_NEAR(Path[59].X, 380.373f, 0.01f);
    for (const FVector& Location : Path)
    {
        EXPECT_NEAR(Location.Y, 0.0f, 1e-4f);
        EXPECT_NEAR(Location.Z, StandZ, 0.3f);
    }
    EXPECT_NEAR(Walker->GetVelocity().X, 420.0f, 0.05f);
    EXPECT_NEAR(Walker->GetVelocity().Z, 0.0f, 1e-4f);
    EXPECT_TRUE(Movement->IsMovingOnGround());

    // Without input: braking of 2048 plus friction 8 x 2 stops it in five frames
    // (273.9, 166.7, 88.1, 30.5, then below the stop speed of 10).
    const std::vector<FVector> Stop = Drive(Walker, FVector::ZeroVector, 6);
    (void)Stop;
    EXPECT_EQ(Walker->GetVelocity().X, 0.0f);
    const float Rest = Walker->GetActorLocation().X;
    Drive(Walker, FVector::ZeroVector, 10);
    EXPECT_EQ(Walker->GetActorLocation().X, Rest);
}

struct FStepCase
{
    const char* Name;
    float StepHeight;
    bool bClimbs;
};

TEST_F(CharacterMovementTest, StepsUpWhatIsLowEnoughAndStopsAtTallerSteps)
{
    const FStepCase Cases[] = {
        {"low step", 20.0f, true},
        {"step just under the limit", 45.0f, true},
        {"step over the limit", 55.0f, false},
        {"wall", 300.0f, false},
    };
    for (const FStepCase& Case : Cases)
    {
        SCOPED_TRACE(Case.Name);
        TearDown();
        SetUp();
        AddFloor();
        // The step's riser at x = 200, its top from there on.
        AddBlock(FVector(200, -500, 0), FVector(1000, 500, Case.StepHeight));
        ATestWalker* Walker = SpawnWalker(0, 0);
        Drive(Walker, FVector(1, 0, 0), 90);
        const FVector Location = Walker->GetActorLocation();
        EXPECT_TRUE(Walker->GetCharacterMovement()->IsMovingOnGround());
        if (Case.bClimbs)
        {
            EXPECT_GT(Location.X, 300.0f);
            EXPECT_NEAR(Location.Z, Case.StepHeight + StandZ, 0.3f);
        }
        else
        {
            // Stopped by the riser: the capsule's side against x = 200 (pulled back a little).
            EXPECT_NEAR(Location.X, 200.0f - 38.0f, 0.5f);
            EXPECT_LT(Location.X, 162.0f);
            EXPECT_NEAR(Location.Z, StandZ, 0.3f);
            EXPECT_NEAR(Walker->GetVelocity().X, 0.0f, 1.0f);
        }
    }
}

TEST_F(CharacterMovementTest, FallsOffALedgeAndLandsBelow)
{
    // A platform 300 high ending at x = 100, the ground below.
    AddFloor();
    AddBlock(FVector(-1000, -1000, 0), FVector(100, 1000, 300));
    ATestWalker* Walker = SpawnWalker(0, 0, 300.0f);
    UCharacterMovementComponent* Movement = Walker->GetCharacterMovement();
    ASSERT_TRUE(Movement->IsMovingOnGround());
    bool bFell = false;
    int32 FallFrames = 0;
    for (int32 Frame = 0; Frame < 120; ++Frame)
    {
        Walker->AddMovementInput(FVector(1, 0, 0));
        World->Tick(Dt);
        if (Movement->IsFalling())
        {
            bFell = true;
            ++FallFrames;
            EXPECT_LE(Walker->GetVelocity().Z, 0.0f);
        }
    }
    EXPECT_TRUE(bFell);
    EXPECT_TRUE(Movement->IsMovingOnGround());
    EXPECT_GT(Walker->GetActorLocation().X, 100.0f + 38.0f);
    EXPECT_NEAR(Walker->GetActorLocation().Z, StandZ, 0.3f);
    // 300 down under 980: about 0.78 s, some frames more while the capsule slips off the edge.
    EXPECT_GE(FallFrames, 44);
    EXPECT_LE(FallFrames, 60);

    // A launch throws it up and away from where it stands, both parts replaced.
    Walker->LaunchCharacter(FVector(650, 0, 390), true, true);
    World->Tick(Dt);
    EXPECT_TRUE(Movement->IsFalling());
    EXPECT_NEAR(Walker->GetVelocity().X, 650.0f, 1.0f);
    EXPECT_NEAR(Walker->GetVelocity().Z, 390.0f - 980.0f * Dt, 0.1f);
}

TEST_F(CharacterMovementTest, JumpsToTheHeightItsSpeedAndGravityGive)
{
    AddFloor();
    ATestWalker* Walker = SpawnWalker(0, 0);
    UCharacterMovementComponent* Movement = Walker->GetCharacterMovement();
    World->Tick(Dt);
    const float StartZ = Walker->GetActorLocation().Z;
    EXPECT_TRUE(Walker->CanJump());
    Walker->Jump();
    float Top = StartZ;
    int32 TopFrame = -1;
    int32 Frames = 0;
    for (; Frames < 120; ++Frames)
    {
        World->Tick(Dt);
        if (Walker->GetActorLocation().Z > Top)
        {
            Top = Walker->GetActorLocation().Z;
            TopFrame = Frames + 1;
        }
        if (Frames > 0 && Movement->IsMovingOnGround())
        {
            break;
        }
        EXPECT_TRUE(Movement->IsFalling());
        // One jump at a time: the request ended after the first update.
        EXPECT_FALSE(Walker->CanJump());
    }
    // 520 up under 980 down: the top v^2 / 2g = 137.959 at t = 0.5306 s. The steps are
    // exact for constant gravity, so frame 32 (t = 0.5333) stands at
    // 520 t - 490 t^2 = 137.956, the highest of the frames.
    EXPECT_EQ(TopFrame, 32);
    EXPECT_NEAR(Top - StartZ, 137.956f, 0.02f);
    EXPECT_LE(Top - StartZ, 137.96f);
    // Down again after about twice the rise time, standing where it jumped.
    EXPECT_TRUE(Movement->IsMovingOnGround());
    EXPECT_NEAR(Frames, 64, 2);
    EXPECT_NEAR(Walker->GetActorLocation().Z, StandZ, 0.3f);
    EXPECT_TRUE(Walker->CanJump());
}

TEST_F(CharacterMovementTest, SlidesAlongAWallItWalksInto)
{
    AddFloor();
    // A wall whose face is the plane y = 200.
    AddBlock(FVector(-2000, 200, 0), FVector(2000, 400, 300));
    ATestWalker* Walker = SpawnWalker(0, 0);
    const FVector Diagonal = FVector(1, 1, 0).GetSafeNormal();
    const std::vector<FVector> Path = Drive(Walker, Diagonal, 120);
    const FVector End = Path.back();
    // Against the wall: the capsule's side at the face, pulled back a little.
    EXPECT_NEAR(End.Y, 200.0f - 38.0f, 0.5f);
    EXPECT_LT(End.Y, 162.0f);
    // Still moving along it, and only along it.
    EXPECT_GT(End.X - Path[100].X, 50.0f);
    EXPECT_NEAR(Walker->GetVelocity().Y, 0.0f, 0.5f);
    EXPECT_GT(Walker->GetVelocity().X, 200.0f);
    EXPECT_NEAR(End.Z, StandZ, 0.3f);
    // Never inside: the capsule's centre never passed the face less the radius.
    for (const FVector& Location : Path)
    {
        EXPECT_LT(Location.Y, 162.0f);
    }
}

TEST_F(CharacterMovementTest, AFixedFrameTimeGivesTheSameRunFrameForFrame)
{
    const auto Run = [this]()
    {
        AddFloor();
        AddBlock(FVector(300, -500, 0), FVector(800, 500, 40));
        AddBlock(FVector(-2000, 600, 0), FVector(2000, 800, 300));
        ATestWalker* Walker = SpawnWalker(0, 0);
        Walker->GetCharacterMovement()->bOrientRotationToMovement = true;
        Walker->GetCharacterMovement()->RotationRate = FRotator(0, 600, 0);
        std::vector<FVector> Trace;
        for (int32 Frame = 0; Frame < 240; ++Frame)
        {
            const FVector Direction = Frame < 80 ? FVector(1, 0.2f, 0) : FVector(-0.3f, 1, 0);
            if (Frame == 40 || Frame == 150)
            {
                Walker->Jump();
            }
            Walker->AddMovementInput(Direction.GetSafeNormal());
            World->Tick(Dt);
            Trace.push_back(Walker->GetActorLocation());
            Trace.push_back(Walker->GetVelocity());
            Trace.push_back(FVector(Walker->GetActorRotation().Yaw, 0, 0));
        }
        return Trace;
    };
    const std::vector<FVector> First = Run();
    TearDown();
    SetUp();
    const std::vector<FVector> Second = Run();
    ASSERT_EQ(First.size(), Second.size());
    for (std::size_t I = 0; I < First.size(); ++I)
    {
        ASSERT_TRUE(First[I] == Second[I]) << "frame " << I / 3 << ": " << First[I].ToString() << " vs "
                                           << Second[I].ToString();
    }
    // It went somewhere: onto the step, along the wall.
    EXPECT_GT(First[3 * 79].X, 300.0f);
    EXPECT_GT(First[3 * 239].Y, 500.0f);
}

TEST_F(CharacterMovementTest, TurnsTowardItsMovementAtItsRotationRate)
{
    AddFloor();
    ATestWalker* Walker = SpawnWalker(0, 0);
    UCharacterMovementComponent* Movement = Walker->GetCharacterMovement();
    Movement->bOrientRotationToMovement = true;
    Movement->RotationRate = FRotator(0, 600, 0);
    // 600 degrees a second: 10 a frame, the short way round, then it holds.
    Drive(Walker, FVector(0, 1, 0), 1);
    EXPECT_NEAR(Walker->GetActorRotation().Yaw, 10.0f, 1e-3f);
    Drive(Walker, FVector(0, 1, 0), 8);
    EXPECT_NEAR(Walker->GetActorRotation().Yaw, 90.0f, 1e-3f);
    Drive(Walker, FVector::ZeroVector, 5);
    EXPECT_NEAR(Walker->GetActorRotation().Yaw, 90.0f, 1e-3f);
    Drive(Walker, FVector(0, -1, 0), 1);
    EXPECT_NEAR(FMath::NormalizeAxis(Walker->GetActorRotation().Yaw), 80.0f, 1e-3f);
}

TEST_F(CharacterMovementTest, HeldPawnsStandStillUntilReleased)
{
    AddFloor();
    ATestWalker* Walker = SpawnWalker(0, 0);
    UCharacterMovementComponent* Movement = Walker->GetCharacterMovement();
    Drive(Walker, FVector(1, 0, 0), 20);
    Movement->StopMovementImmediately();
    Movement->DisableMovement();
    const FVector Held = Walker->GetActorLocation();
    Drive(Walker, FVector(1, 0, 0), 10);
    EXPECT_TRUE(Walker->GetActorLocation() == Held);
    EXPECT_TRUE(Walker->GetVelocity().IsZero());
    Walker->LaunchCharacter(FVector(0, 0, 500), true, true);
    World->Tick(Dt);
    EXPECT_TRUE(Walker->GetActorLocation() == Held);
    Movement->SetDefaultMovementMode();
    EXPECT_TRUE(Movement->IsMovingOnGround());
    Drive(Walker, FVector(1, 0, 0), 10);
    EXPECT_GT(Walker->GetActorLocation().X, Held.X);

    // Teleported into the air, it falls; teleported onto a floor, it walks on.
    Walker->TeleportTo(FVector(0, 0, 600), FRotator::ZeroRotator);
    EXPECT_TRUE(Movement->IsFalling());
    Drive(Walker, FVector::ZeroVector, 90);
    EXPECT_TRUE(Movement->IsMovingOnGround());
    Walker->TeleportTo(FVector(500, 0, StandZ), FRotator::ZeroRotator);
    EXPECT_TRUE(Movement->IsMovingOnGround());
}

TEST_F(CharacterMovementTest, BadInputAndLongFramesMoveNothingWrong)
{
    AddFloor();
    AddBlock(FVector(300, -2000, 0), FVector(400, 2000, 300));
    ATestWalker* Walker = SpawnWalker(0, 0);
    const FVector Start = Walker->GetActorLocation();
    const float NaN = std::nanf("");
    Walker->AddMovementInput(FVector(NaN, 0, 0));
    World->Tick(Dt);
    EXPECT_TRUE(Walker->GetActorLocation() == Start);
    FHitResult Hit;
    EXPECT_FALSE(Walker->GetCapsuleComponent()->MoveComponent(FVector(NaN, 1, 0), FQuat::Identity, true, &Hit));
    EXPECT_TRUE(Walker->GetActorLocation() == Start);
    // Input ten times too long is one unit long; a frame of 5 s runs in steps and still
    // stops at the wall.
    Walker->AddMovementInput(FVector(10, 0, 0));
    World->Tick(5.0f);
    EXPECT_LT(Walker->GetActorLocation().X, 300.0f - 38.0f);
    EXPECT_GT(Walker->GetActorLocation().X, 200.0f);
    EXPECT_NEAR(Walker->GetActorLocation().Z, StandZ, 0.3f);
    EXPECT_LE(Walker->GetVelocity().Size(), 420.0f + 0.05f);
}

TEST_F(CharacterMovementTest, ControllerInputTurnsTheViewAndThePawn)
{
    AddFloor();
    APlayerController* Player = World->SpawnActor<APlayerController>(APlayerController::StaticClass(), FTransform());
    ATestWalker* Walker = SpawnWalker(0, 0, 0.0f, Player);
    // Yaw input is scaled by 2.5, pitch by -2.5 (a negative look-up value looks up).
    Walker->AddControllerYawInput(4.0f);
    Walker->AddControllerPitchInput(-2.0f);
    World->Tick(Dt);
    EXPECT_NEAR(Player->GetControlRotation().Yaw, 10.0f, 1e-4f);
    EXPECT_NEAR(Player->GetControlRotation().Pitch, 5.0f, 1e-4f);
    // The pawn takes the controller's yaw (not its pitch) by default.
    EXPECT_NEAR(Walker->GetActorRotation().Yaw, 10.0f, 1e-3f);
    EXPECT_NEAR(Walker->GetActorRotation().Pitch, 0.0f, 1e-3f);
    // Looking down is held at 89.9 below the horizon; angles are kept in (-180, 180].
    Walker->AddControllerPitchInput(60.0f);
    Walker->AddControllerYawInput(-8.0f);
    World->Tick(Dt);
    EXPECT_NEAR(Player->GetControlRotation().Pitch, -89.9f, 1e-3f);
    EXPECT_NEAR(Player->GetControlRotation().Yaw, -10.0f, 1e-3f);
    EXPECT_NEAR(FMath::NormalizeAxis(Walker->GetActorRotation().Yaw), -10.0f, 1e-3f);
    // A control rotation set directly is faced at the next frame, without any input.
    Player->SetControlRotation(FRotator(0.0f, 30.0f, 0.0f));
    World->Tick(Dt);
    EXPECT_NEAR(FMath::NormalizeAxis(Walker->GetActorRotation().Yaw), 30.0f, 1e-3f);
    Player->SetControlRotation(FRotator(0.0f, -10.0f, 0.0f));
    World->Tick(Dt);
    // A pawn that does not take the controller's yaw keeps its own.
    Walker->bUseControllerRotationYaw = false;
    Walker->AddControllerYawInput(4.0f);
    World->Tick(Dt);
    EXPECT_NEAR(Player->GetControlRotation().Yaw, 0.0f, 1e-3f);
    EXPECT_NEAR(FMath::NormalizeAxis(Walker->GetActorRotation().Yaw), -10.0f, 1e-3f);
}

TEST_F(CharacterMovementTest, SweepsMeasureTheFreeSpaceAroundAPawn)
{
    AddFloor();
    ATestWalker* Walker = SpawnWalker(0, 0);
    // A wall whose face is 50 beyond the capsule's side.
    AddBlock(FVector(38 + 50, -500, 0), FVector(400, 500, 300));
    // The pawn's capsule, its bottom raised by 10, swept on the pawn channel with the
    // pawn left out.
    const UCapsuleComponent* Capsule = Walker->GetCapsuleComponent();
    const FCollisionShape Shape = FCollisionShape::MakeCapsule(Capsule->GetScaledCapsuleRadius(),
                                                               Capsule->GetScaledCapsuleHalfHeight() - 10.0f);
    const FCollisionQueryParams Params(FName("QuarnFree"), false, Walker);
    const FVector From = Walker->GetActorLocation();
    FHitResult Hit;
    ASSERT_TRUE(World->SweepSingleByChannel(Hit, From, From + FVector(1000, 0, 0), FQuat::Identity, ECC_Pawn, Shape,
                                            Params));
    EXPECT_NEAR(Hit.Distance, 50.0f, 0.01f);
    // Open space the other way; and the pawn itself is no obstacle.
    EXPECT_FALSE(World->SweepSingleByChannel(Hit, From, From - FVector(1000, 0, 0), FQuat::Identity, ECC_Pawn, Shape,
                                             Params));
    EXPECT_TRUE(World->SweepSingleByChannel(Hit, From + FVector(-500, 0, 0), From, FQuat::Identity, ECC_Pawn, Shape));
    EXPECT_EQ(Hit.GetActor(), Walker);
}

TEST_F(CharacterMovementTest, WalksANavigationPathThroughADoorway)
{
    // Two rooms, x 0..800 and 1000..1800, parted by a wall 200 thick with a doorway of
    // 200 at y 300..500.
    AddFloor();
    AddBlock(FVector(800, -200, 0), FVector(1000, 300, 300));
    AddBlock(FVector(800, 500, 0), FVector(1000, 1000, 300));
    const FBox Bounds(FVector(-100, -100, -50), FVector(1900, 900, 300));
    World->SpawnActor<ANavMeshBoundsVolume>(ANavMeshBoundsVolume::StaticClass(),
                                            FTransform(FRotator::ZeroRotator, Bounds.GetCenter(),
                                                       Bounds.GetSize() * 0.005f));
    UNavigationSystemV1* Navigation = UNavigationSystemV1::GetCurrent<UNavigationSystemV1>(World);
    ASSERT_NE(Navigation, nullptr);
    Navigation->Build();

    ATestWalker* Walker = SpawnWalker(200, 100);
    const FVector Goal(1600, 100, 0);
    UNavigationPath* Path = UNavigationSystemV1::FindPathToLocationSynchronously(
        World, Walker->GetActorLocation() - FVector(0, 0, 85), Goal, Walker);
    ASSERT_TRUE(Path && Path->IsValid() && !Path->IsPartial());
    // Around the wall: some point lies in the doorway.
    const std::vector<FVector> Points = Path->PathPoints;
    bool bThroughDoor = false;
    for (const FVector& Point : Points)
    {
        bThroughDoor |= Point.X >= 790 && Point.X <= 1010 && Point.Y > 300 && Point.Y < 500;
    }
    EXPECT_TRUE(bThroughDoor);

    // Steer at each point in turn, as the walk does: reached within 70 (45 for the last).
    std::size_t Next = 1;
    int32 Frames = 0;
    for (; Frames < 900 && Next < Points.size(); ++Frames)
    {
        const FVector Location = Walker->GetActorLocation();
        FVector ToPoint = Points[Next] - Location;
        ToPoint.Z = 0.0f;
        if (ToPoint.Size() < (Next + 1 == Points.size() ? 45.0f : 70.0f))
        {
            ++Next;
            continue;
        }
        Walker->AddMovementInput(ToPoint.GetSafeNormal());
        World->Tick(Dt);
    }
    EXPECT_EQ(Next, Points.size());
    EXPECT_LT(FVector::Dist2D(Walker->GetActorLocation(), Goal), 45.0f);
    EXPECT_TRUE(Walker->GetCharacterMovement()->IsMovingOnGround());
    // About the path's length at 420 a second, with the turns at the doorway.
    EXPECT_LT(Frames, static_cast<int32>(Path->GetPathLength() / 420.0f * 60.0f * 1.5f));
}

// A walker with the example game's camera boom: an arm 460 long at (0, 0, 70) using the
// control rotation, socket offset (0, 40, 60), probe 16, and a camera of 80 degrees.
class ATestCameraWalker : public ATestWalker
{
    QUARN_CLASS(ATestCameraWalker, ATestWalker)
public:
    ATestCameraWalker()
    {
        Arm = CreateDefaultSubobject<USpringArmComponent>("CameraArm");
        Arm->SetupAttachment(GetCapsuleComponent());
        Arm->SetRelativeLocation(FVector(0, 0, 70));
        Arm->TargetArmLength = 460.0f;
        Arm->SocketOffset = FVector(0, 40, 60);
        Arm->bUsePawnControlRotation = true;
        Arm->ProbeSize = 16.0f;
        Camera = CreateDefaultSubobject<UCameraComponent>("Camera");
        Camera->SetupAttachment(Arm, USpringArmComponent::SocketName);
        Camera->SetFieldOfView(80.0f);
    }
    USpringArmComponent* Arm = nullptr;
    UCameraComponent* Camera = nullptr;
};
QUARN_IMPLEMENT_CLASS(ATestCameraWalker, "GameTests");

TEST_F(CharacterMovementTest, TheSpringArmHoldsTheCameraBehindAndShortensAtWalls)
{
    AddFloor();
    APlayerController* Player = World->SpawnActor<APlayerController>(APlayerController::StaticClass(), FTransform());
    ATestCameraWalker* Walker = World->SpawnActor<ATestCameraWalker>(ATestCameraWalker::StaticClass(),
                                                                     FTransform(FVector(0, 0, StandZ)));
    Player->Possess(Walker);
    Player->SetControlRotation(FRotator(0, 90, 0));
    World->Tick(Dt);
    // Looking along +Y: the camera 460 behind the arm's origin (0, 0, StandZ + 70), then
    // 40 to its right (-X) and 60 up.
    FMinimalViewInfo View;
    Player->CalcCameraView(View);
    EXPECT_NEAR(View.Location.X, -40.0f, 1e-2f);
    EXPECT_NEAR(View.Location.Y, -460.0f, 1e-2f);
    EXPECT_NEAR(View.Location.Z, StandZ + 70.0f + 60.0f, 1e-2f);
    EXPECT_NEAR(View.Rotation.Yaw, 90.0f, 1e-3f);
    EXPECT_FLOAT_EQ(View.FOV, 80.0f);
    EXPECT_FALSE(Walker->Arm->IsCollisionFixApplied());

    // A wall 200 behind: the probe stops at its face less its radius (y = -184).
    AddBlock(FVector(-500, -400, 0), FVector(500, -200, 400));
    World->Tick(Dt);
    Player->CalcCameraView(View);
    EXPECT_TRUE(Walker->Arm->IsCollisionFixApplied());
    EXPECT_NEAR(View.Location.Y, -184.0f, 0.5f);
    EXPECT_GT(View.Location.Y, -200.0f + 16.0f - 0.5f);
    // Without the collision test the arm goes through.
    Walker->Arm->bDoCollisionTest = false;
    World->Tick(Dt);
    Player->CalcCameraView(View);
    EXPECT_NEAR(View.Location.Y, -460.0f, 1e-2f);

    // Another view target: a camera actor, cut to at once; back to the pawn again.
    ACameraActor* Shot = World->SpawnActor<ACameraActor>(ACameraActor::StaticClass(), FVector(100, 200, 300),
                                                         FRotator(-30, 45, 0));
    Shot->GetCameraComponent()->SetFieldOfView(72.0f);
    Player->SetViewTargetWithBlend(Shot, 0.0f);
    FVector Location;
    FRotator Rotation;
    Player->GetPlayerViewPoint(Location, Rotation);
    EXPECT_TRUE(Location.Equals(FVector(100, 200, 300), 1e-3f));
    EXPECT_NEAR(Rotation.Pitch, -30.0f, 1e-3f);
    Player->CalcCameraView(View);
    EXPECT_FLOAT_EQ(View.FOV, 72.0f);
    Player->SetViewTarget(Walker);
    Player->CalcCameraView(View);
    EXPECT_FLOAT_EQ(View.FOV, 80.0f);
}
} // namespace
