/*
 * Gives prop tests a running world together with the means to fill it and observe it. SetUp starts
 * the world and builds a cube mesh that AddBox stretches into blocking boxes; the spawn helpers
 * add characters and players. What props do is read back from recorded launches and from the audio
 * device's records, while AdvanceTo moves the clock between checks.
 */
#include "AmbientPropFixture.h"

QUARN_IMPLEMENT_CLASS(ALaunchRecorder, "QuarnDungeonTests");

void ALaunchRecorder::LaunchCharacter(FVector LaunchVelocity, bool bXYOverride, bool bZOverride)
{
    // Noted before the base class acts, so the record keeps the arguments exactly as the caller
    // gave them.
    Launches.push_back({LaunchVelocity, bXYOverride, bZOverride});
    Super::LaunchCharacter(LaunchVelocity, bXYOverride, bZOverride);
}

FColor StoredLightColor(const FLinearColor& Color)
{
    // Sends the colour through a real component, so that expected values undergo the same
    // conversion as the light under test.
    UPointLightComponent* Probe = NewObject<UPointLightComponent>();
    Probe->SetLightColor(Color);
    const FColor Stored = Probe->LightColor;
    Probe->MarkPendingKill();
    return Stored;
}

void AmbientPropTest::SetUp()
{
    FDungeonTestBase::SetUp();
    ALaunchRecorder::StaticClass();
    World = UWorld::CreateWorld(EWorldType::Game, FName("AmbientWorld"));
    World->BeginPlay();
    Cube = NewObject<UStaticMesh>(World);
    Cube->Parts = {{EMeshPartKind::Box, FVector(0, 0, 0), FVector(1, 1, 1), 1, 0}};
    ASSERT_TRUE(Cube->Build());
}

void AmbientPropTest::TearDown()
{
    World->DestroyWorld();
    // Destroyed objects are purged here, before the base class finishes, so they don't linger into
    // the next test.
    PurgePendingKillObjects();
    FDungeonTestBase::TearDown();
}

ALaunchRecorder* AmbientPropTest::SpawnCharacter(const FVector& Location, bool bPlayer)
{
    ALaunchRecorder* Character =
        World->SpawnActor<ALaunchRecorder>(ALaunchRecorder::StaticClass(), FTransform(Location));
    if (bPlayer)
    {
        APlayerController* Controller = World->SpawnActor<APlayerController>(nullptr, FTransform());
        Controller->bIsLocalPlayer = false;
        Controller->Possess(Character);
    }
    return Character;
}

APawn* AmbientPropTest::SpawnPlainPlayer(const FVector& Location)
{
    APlayerController* Controller = World->SpawnActor<APlayerController>(nullptr, FTransform());
    Controller->bIsLocalPlayer = false;
    APawn* Pawn = World->SpawnActor<ADefaultPawn>(nullptr, FTransform(Location));
    Controller->Possess(Pawn);
    return Pawn;
}

void AmbientPropTest::AddBox(const FVector& Min, const FVector& Max)
{
    AActor* Actor = World->SpawnActor<AActor>(AActor::StaticClass(), FTransform(Min));
    UStaticMeshComponent* Block = NewObject<UStaticMeshComponent>(Actor);
    Block->SetStaticMesh(Cube);
    Actor->SetRootComponent(Block);
    // The scale is the box's extent: from (100,0,0) to (300,50,20) it is (200,50,20), placed at
    // the Min corner.
    Block->SetWorldTransform(FTransform(FRotator::ZeroRotator, Min, Max - Min));
    Block->SetCollisionProfileName(FName("BlockAll"));
    Block->RegisterComponent();
}

USoundWave* AmbientPropTest::MakeSound(const char* Name)
{
    return NewObject<USoundWave>(World, nullptr, FName(Name));
}

std::vector<FAudioPlayRecord> AmbientPropTest::OneShotsOf(const USoundBase* Sound) const
{
    std::vector<FAudioPlayRecord> Out;
    for (const FAudioPlayRecord& Record : World->GetAudioDevice()->GetRecords())
    {
        // Sounds are matched by path, so two sounds in one test need different names to be told
        // apart. Sound must not be null.
        if (Record.Kind == EAudioPlayKind::OneShot && Record.SoundPath == Sound->GetPathName())
        {
            Out.push_back(Record);
        }
    }
    return Out;
}

void AmbientPropTest::AdvanceTo(double Time)
{
    // Covers the whole gap in a single tick: from 1.5 to 4.0 the world gets one step of 2.5
    // seconds. Time must not lie before the world's present time, or the step would be negative.
    World->Tick(static_cast<float>(Time - World->GetTimeSeconds()));
}
