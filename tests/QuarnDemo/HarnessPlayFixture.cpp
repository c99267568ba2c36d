/*
 * Builds a playable game in steps that a test calls in order: first the world and game instance,
 * then solid blocks or a dungeon, last the player and the start of play. The later steps use the
 * world and the shared cube mesh that the first step creates.
 */
#include "HarnessPlayFixture.h"

#include "Core/CommandLine.h"
#include "World/PrimitiveComponent.h"

UQuarnShotSubsystem* FHarnessPlayTest::CreateGame(const FString& CommandLine)
{
    FCommandLine::Set(CommandLine);
    World = UWorld::CreateWorld(EWorldType::Game);
    Instance = NewObject<UGameInstance>();
    Instance->SetWorld(World);
    Instance->Init();
    Cube = NewObject<UStaticMesh>(World);
    Cube->Parts = {{EMeshPartKind::Box, FVector(0, 0, 0), FVector(1, 1, 1), 1, 0}};
    EXPECT_TRUE(Cube->Build());
    return Instance->GetSubsystem<UQuarnShotSubsystem>();
}

void FHarnessPlayTest::AddBlock(const FVector& Min, const FVector& Max)
{
    AActor* Actor = World->SpawnActor<AActor>(AActor::StaticClass(), FTransform(Min));
    UStaticMeshComponent* Block = NewObject<UStaticMeshComponent>(Actor);
    Block->SetStaticMesh(Cube);
    Actor->SetRootComponent(Block);
    // The cube spans 0 to 1 from its corner, so scale Max - Min at Min fills the box: the floor
    // gets scale (6000, 6000, 20) at (-3000, -3000, -20).
    Block->SetWorldTransform(FTransform(FRotator::ZeroRotator, Min, Max - Min));
    Block->SetCollisionProfileName(FName("BlockAll"));
    Block->RegisterComponent();
}

AQuarnDungeon* FHarnessPlayTest::AddBuiltDungeon()
{
    return SpawnDungeon(
        [](AQuarnDungeon& Dungeon)
        {
            QuickDungeon(Dungeon);
            Dungeon.bMovePlayersToStart = false;
        });
}

void FHarnessPlayTest::BeginPlay(UClass* PawnClass, const FVector& Start)
{
    World->SpawnActor<APlayerStart>(APlayerStart::StaticClass(), FTransform(Start));
    AGameModeBase* Mode = World->SpawnActor<AGameModeBase>();
    Mode->DefaultPawnClass = PawnClass;
    World->AuthorityGameMode = Mode;
    FString Error;
    Player = Mode->SpawnLocalPlayer(Error);
    // A failed ASSERT leaves only this function, so play does not begin and the calling test runs
    // on.
    ASSERT_NE(Player, nullptr) << Error;
    Pawn = Cast<ACharacter>(Player->GetPawn());
    ASSERT_NE(Pawn, nullptr);
    World->BeginPlay();
}
