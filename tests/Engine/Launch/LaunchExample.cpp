// A headless game for the launcher's process tests: a map with a test actor that
// moves, spawns short-lived actors every frame, writes one trace line per frame to
// -TraceFile= and quits after QuitAfterFrames frames.

#include "Core/CommandLine.h"
#include "Core/FileHelper.h"
#include "Core/Format.h"
#include "Game/GameplayStatics.h"
#include "Launch/EngineLoop.h"

namespace
{
void Trace(const FString& Line)
{
    FString File;
    if (FCommandLine::GetValue("-TraceFile=", File))
    {
        FFileHelper::AppendLine(File, Line);
    }
}
} // namespace

class ALaunchTestActor : public AActor
{
    QUARN_CLASS(ALaunchTestActor, AActor)
public:
    static void RegisterReflection(TClassBuilder<ALaunchTestActor>& Builder)
    {
        Builder.Property("QuitAfterFrames", &ALaunchTestActor::QuitAfterFrames, CPF_Edit);
        Builder.Property("Velocity", &ALaunchTestActor::Velocity, CPF_Edit);
        Builder.Property("Root", &ALaunchTestActor::Root, CPF_Edit);
    }

    ALaunchTestActor()
    {
        PrimaryActorTick.bCanEverTick = true;
        Root = CreateDefaultSubobject<USceneComponent>("Root");
        SetRootComponent(Root);
    }

    int32 QuitAfterFrames = 10;
    FVector Velocity = FVector(100, 0, 0);
    USceneComponent* Root = nullptr;
    int32 Frames = 0;

    void BeginPlay() override
    {
        Super::BeginPlay();
        const APawn* Pawn = UGameplayStatics::GetPlayerPawn(this, 0);
        Trace(Printf("begin %s pawn=%s", GetName().c_str(), Pawn ? Pawn->GetActorLocation().ToString().c_str() : "none"));
    }

    void Tick(float DeltaSeconds) override
    {
        Super::Tick(DeltaSeconds);
        ++Frames;
        SetActorLocation(GetActorLocation() + Velocity * DeltaSeconds);
        FActorSpawnParameters Params;
        Params.Owner = this;
        AActor* Spark = GetWorld()->SpawnActor<AActor>(AActor::StaticClass(), FTransform(GetActorLocation()), Params);
        Spark->SetLifeSpan(0.05f);
        Trace(Printf("frame=%d time=%.6f delta=%.6f loc=%s actors=%d", Frames, GetWorld()->GetTimeSeconds(),
                     DeltaSeconds, GetActorLocation().ToString().c_str(),
                     static_cast<int32>(GetWorld()->GetActorsOfClass(AActor::StaticClass()).size())));
        if (Frames >= QuitAfterFrames)
        {
            UKismetSystemLibrary::QuitGame(this, nullptr, EQuitPreference::Quit, false);
        }
    }

    void EndPlay(EEndPlayReason::Type Reason) override
    {
        Trace(Printf("endplay %s reason=%d", GetName().c_str(), static_cast<int>(Reason)));
        Super::EndPlay(Reason);
    }
};
QUARN_IMPLEMENT_CLASS(ALaunchTestActor, "LaunchExample");

class ULaunchTestSubsystem : public UGameInstanceSubsystem
{
    QUARN_CLASS(ULaunchTestSubsystem, UGameInstanceSubsystem)
public:
    void Initialize(FSubsystemCollectionBase&) override { Trace("subsystem initialize"); }
    void Deinitialize() override { Trace("subsystem deinitialize"); }
};
QUARN_IMPLEMENT_CLASS(ULaunchTestSubsystem, "LaunchExample");

int main(int argc, char** argv)
{
    FLaunchSettings Settings;
    Settings.DefaultMap = "/EngineTest/Maps/HeadlessTest";
    Settings.RegisterModules = []
    {
        ALaunchTestActor::StaticClass();
        ULaunchTestSubsystem::StaticClass();
    };
    return GuardedMain(argc, argv, Settings);
}
