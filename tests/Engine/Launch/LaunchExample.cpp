// A headless game for the launcher's process tests: a map with a test actor that
// moves, spawns short-lived actors every frame, writes one trace line per frame to
// -TraceFile= and quits after QuitAfterFrames frames; and a map with a replicated
// relay for the network process test (ALaunchNetRelay).

#include "Core/CommandLine.h"
#include "Core/FileHelper.h"
#include "Core/Format.h"
#include "Core/PlatformTime.h"
#include "Game/GameplayStatics.h"
#include "Launch/EngineLoop.h"
#include "Net/NetDriver.h"

namespace
{
// Looks the option up on each call, so a run without -TraceFile= plays the same and leaves no
// trace. The network process test searches the file for literal pieces of these lines, so a
// changed wording has to be changed there too.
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
        // Ticking is needed for more than movement: Tick is also what counts the frames and asks
        // for the quit.
        PrimaryActorTick.bCanEverTick = true;
        Root = CreateDefaultSubobject<USceneComponent>("Root");
        SetRootComponent(Root);
    }

    // Compared after Frames is raised, so 10 asks for the quit in the tenth tick; zero or less
    // asks for it in the first.
    int32 QuitAfterFrames = 10;
    // Units per second: at a delta of 0.02 the actor moves 2 along X each frame.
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
        // At a delta of 0.02 a spark lasts about two and a half frames, so actors keep dying while
        // new ones are spawned and the traced count levels off instead of growing.
        Spark->SetLifeSpan(0.05f);
        Trace(Printf("frame=%d time=%.6f delta=%.6f loc=%s actors=%d", Frames, GetWorld()->GetTimeSeconds(),
                     DeltaSeconds, GetActorLocation().ToString().c_str(),
                     static_cast<int32>(GetWorld()->GetActorsOfClass(AActor::StaticClass()).size())));
        // Tested after the trace, so the frame that asks for the quit still has its line.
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

// The server counts frames into a replicated counter and asks every client to call
// hello to every client when a player joins; a client that has seen the counter pass
// 30, its own pawn and a hello quits. The server quits once two clients have come and
// gone (any process quits after 60 s).
class ALaunchNetRelay : public AActor
{
    QUARN_CLASS(ALaunchNetRelay, AActor)
public:
    static void RegisterReflection(TClassBuilder<ALaunchNetRelay>& Builder)
    {
        // The notify is given by name, so this string must match the function registered below.
        // Clients has no notify; the client's quit test hangs on Counter alone.
        Builder.Property("Counter", &ALaunchNetRelay::Counter, CPF_None, "OnRep_Counter");
        Builder.Property("Clients", &ALaunchNetRelay::Clients, CPF_Replicated);
        Builder.Function("OnRep_Counter", &ALaunchNetRelay::OnRep_Counter, FUNC_None);
        // Reliable because a hello goes out only when the player count rises: a client that lost
        // it could not pass the test in OnRep_Counter and would run into the timeout.
        Builder.Function("MulticastHello", &ALaunchNetRelay::MulticastHello, FUNC_NetMulticast | FUNC_NetReliable,
                         {"Text"});
    }

    ALaunchNetRelay()
    {
        PrimaryActorTick.bCanEverTick = true;
        bReplicates = true;
        bAlwaysRelevant = true;
        NetUpdateFrequency = 30.0f;
    }

    int32 Counter = 0;
    int32 Clients = 0;
    bool bHello = false;
    bool bDone = false;
    // Starts at 1 for the listen server's own player, which must not count as a join. Two clients
    // coming one by one take the count 1, 2, 3 and Joins to 2.
    int32 PreviousPlayers = 1;
    int32 Joins = 0;
    double StartSeconds = 0.0;

    void BeginPlay() override
    {
        Super::BeginPlay();
        StartSeconds = FPlatformTime::Seconds();
        Trace(Printf("relay begin authority=%d mode=%d", HasAuthority() ? 1 : 0, static_cast<int>(GetNetMode())));
    }

    void Tick(float DeltaSeconds) override
    {
        Super::Tick(DeltaSeconds);
        // Measured on the platform clock, since with -FixedDeltaTime= game time need not keep pace
        // with real time. It stands before the authority test so that clients give up too.
        if (FPlatformTime::Seconds() - StartSeconds > 60.0)
        {
            Trace("relay timeout");
            UKismetSystemLibrary::QuitGame(this, nullptr, EQuitPreference::Quit, false);
            return;
        }
        if (!HasAuthority())
        {
            return;
        }
        ++Counter;
        const int32 Players = GetWorld()->GetNumPlayerControllers();
        // Only a rise counts. Going from 1 to 3 players within one frame adds 2 to Joins but sends
        // a single hello.
        if (Players > PreviousPlayers)
        {
            Joins += Players - PreviousPlayers;
            CallNetFunctionByName(this, "MulticastHello", FString("players " + std::to_string(Players)));
        }
        PreviousPlayers = Players;
        if (Clients != Players - 1)
        {
            Clients = Players - 1;
            Trace(Printf("server players=%d", Players));
        }
        // One player is also the state at startup, so the joins are what tell "everyone has left"
        // from "nobody has come yet".
        if (Joins >= 2 && Players == 1)
        {
            Trace("server done");
            UKismetSystemLibrary::QuitGame(this, nullptr, EQuitPreference::Quit, false);
        }
    }

    void MulticastHello(FString Text)
    {
        bHello = true;
        Trace("hello " + Text);
    }

    // Hello, pawn and counter may arrive in any order, so the conditions are tested afresh at each
    // notify. The server keeps counting past 30, which gives a client whose pawn or hello comes
    // late another chance to quit.
    void OnRep_Counter()
    {
        const APlayerController* Controller = GetWorld()->GetFirstPlayerController();
        const APawn* Pawn = Controller ? Controller->GetPawn() : nullptr;
        if (bDone || Counter < 30 || !bHello || !Pawn)
        {
            return;
        }
        // Further counter updates may arrive before the process ends; the flag keeps them from
        // tracing and quitting again.
        bDone = true;
        Trace(Printf("client counter>=30 pawn role=%d authority=%d local=%d", static_cast<int>(Pawn->GetLocalRole()),
                     Pawn->HasAuthority() ? 1 : 0, Pawn->IsLocallyControlled() ? 1 : 0));
        UKismetSystemLibrary::QuitGame(this, nullptr, EQuitPreference::Quit, false);
    }
};
QUARN_IMPLEMENT_CLASS(ALaunchNetRelay, "LaunchExample");

int main(int argc, char** argv)
{
    FLaunchSettings Settings;
    Settings.DefaultMap = "/EngineTest/Maps/HeadlessTest";
    Settings.RegisterModules = []
    {
        ALaunchTestActor::StaticClass();
        ALaunchNetRelay::StaticClass();
        ULaunchTestSubsystem::StaticClass();
    };
    // The result becomes the exit code, which the process tests check: 0 after a normal quit, 1
    // for a client that finds no server.
    return GuardedMain(argc, argv, Settings);
}
