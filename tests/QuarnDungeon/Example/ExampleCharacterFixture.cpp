/*
 * Builds a standalone world and steps it at a fixed Dt. SetUp makes the world and one cube mesh
 * that all blocks share; StartPlay then spawns the player and begins play, and it must precede
 * Frame, which reads Character.
 */
#include "Example/ExampleCharacterFixture.h"

QUARN_IMPLEMENT_CLASS(AQuarnExampleTestCharacter, "QuarnDungeonTests");

void QuarnExampleCharacterTest::SetUp()
{
    QuarnDungeonWorldTest::SetUp();
    AQuarnExampleTestCharacter::StaticClass();
    World = MakeWorld(EWorldType::Game, NM_Standalone, false);
    Cube = NewObject<UStaticMesh>(World);
    Cube->Parts = {{EMeshPartKind::Box, FVector(0, 0, 0), FVector(1, 1, 1), 1, 0}};
    ASSERT_TRUE(Cube->Build());
}

void QuarnExampleCharacterTest::AddBlock(const FVector& Min, const FVector& Max)
{
    AActor* Actor = World->SpawnActor<AActor>(AActor::StaticClass(), FTransform(Min));
    UStaticMeshComponent* Block = NewObject<UStaticMeshComponent>(Actor);
    Block->SetStaticMesh(Cube);
    Actor->SetRootComponent(Block);
    // The cube spans 0 to 1, so scale Max - Min placed at Min fills the box: the floor's Z runs
    // from -20 to -20 + 20 = 0.
    Block->SetWorldTransform(FTransform(FRotator::ZeroRotator, Min, Max - Min));
    Block->SetCollisionProfileName(FName("BlockAll"));
    Block->RegisterComponent();
}

AQuarnDungeon* QuarnExampleCharacterTest::AddDungeon(const std::function<void(AQuarnDungeon&)>& Setup)
{
    return SpawnDungeon(World,
                        [&Setup](AQuarnDungeon& Dungeon)
                        {
                            Quiet(Dungeon);
                            // Otherwise a finished build would move the character away from its
                            // Start.
                            Dungeon.bMovePlayersToStart = false;
                            // Setup runs last, so it can override the defaults above; calling an
                            // empty std::function would throw.
                            if (Setup)
                            {
                                Setup(Dungeon);
                            }
                        });
}

void QuarnExampleCharacterTest::StartPlay(const FVector& Start,
                                          const std::function<void(AQuarnExampleTestCharacter&)>& BeforeBeginPlay)
{
    World->SpawnActor<APlayerStart>(APlayerStart::StaticClass(), FTransform(Start));
    Mode = World->SpawnActor<AGameModeBase>();
    Mode->DefaultPawnClass = AQuarnExampleTestCharacter::StaticClass();
    World->AuthorityGameMode = Mode;
    FString Error;
    Player = Mode->SpawnLocalPlayer(Error);
    ASSERT_NE(Player, nullptr) << Error;
    Character = Cast<AQuarnExampleTestCharacter>(Player->GetPawn());
    ASSERT_NE(Character, nullptr);
    if (BeforeBeginPlay)
    {
        // Runs before BeginPlay so that values read there, such as the lantern's starting
        // intensity, are already changed.
        BeforeBeginPlay(*Character);
    }
    World->BeginPlay();
}

std::vector<std::string> QuarnExampleCharacterTest::Frame()
{
    // Cleared first, so the result holds this frame's entries only; Frames lets them pile up.
    Character->Journal.clear();
    World->Tick(Dt);
    return Character->Journal;
}

void QuarnExampleCharacterTest::Frames(int32 Count)
{
    for (int32 I = 0; I < Count; ++I)
    {
        World->Tick(Dt);
    }
}
