/*
 * Runs a game inside a gtest process: set-up saves or replaces process-wide state (content root,
 * command line, platform clock, exit request), a test starts a world and game instance and steps
 * frames by hand, and tear-down ends the game and resets that state. The free functions prepare
 * dungeons and navigation and turn result files into lines and checks that a test can compare.
 */
#include "HarnessTestSupport.h"

#include "Core/CommandLine.h"
#include "Core/Ticker.h"
#include "Object/Content.h"
#include "QuarnDemo/QuarnDemoModule.h"
#include "World/NavigationSystem.h"

#include <fstream>
#include <regex>
#include <sstream>
#include <iterator>

void FHarnessTest::SetUp()
{
    RegisterQuarnDemoClasses();
    SetContentRoot(QUARN_CONTENT_DIR);
    SavedCommandLine = FCommandLine::Get();
    UseFrozenClock = std::make_unique<FScopedPlatformClock>(FrozenClock);
    ResetEngineExitRequest();
}

// The game ends first, while its command line and the frozen clock are still in force; objects are
// purged only after EndGame has marked the instance for it.
void FHarnessTest::TearDown()
{
    EndGame();
    UseFrozenClock.reset();
    FCommandLine::Set(SavedCommandLine);
    ResetEngineExitRequest();
    PurgePendingKillObjects();
    SetContentRoot("Content");
}

UQuarnShotSubsystem* FHarnessTest::StartGame(const FString& CommandLine, bool bPlayer,
                                             const std::function<void(AGameModeBase&)>& SetupMode)
{
    FCommandLine::Set(CommandLine);
    World = UWorld::CreateWorld(EWorldType::Game);
    Instance = NewObject<UGameInstance>();
    Instance->SetWorld(World);
    Instance->Init();
    if (bPlayer)
    {
        AGameModeBase* Mode = World->SpawnActor<AGameModeBase>();
        if (SetupMode)
        {
            SetupMode(*Mode);
        }
        World->AuthorityGameMode = Mode;
        FString Error;
        EXPECT_NE(Mode->SpawnLocalPlayer(Error), nullptr) << Error;
    }
    World->BeginPlay();
    return Instance->GetSubsystem<UQuarnShotSubsystem>();
}

AQuarnDungeon* FHarnessTest::SpawnDungeon(const std::function<void(AQuarnDungeon&)>& Setup)
{
    AQuarnDungeon* Dungeon = World->SpawnActorDeferred<AQuarnDungeon>(nullptr, FTransform());
    if (!Dungeon)
    {
        ADD_FAILURE() << "no dungeon spawned";
        return nullptr;
    }
    if (Setup)
    {
        Setup(*Dungeon);
    }
    Dungeon->FinishSpawning(FTransform());
    return Dungeon;
}

// Each pointer is cleared once its object is shut down, so a test may call this itself and
// TearDown's later call does nothing. The instance goes first, so its subsystems shut down while
// the world still exists.
void FHarnessTest::EndGame()
{
    if (Instance)
    {
        Instance->Shutdown();
        Instance->MarkPendingKill();
        Instance = nullptr;
    }
    if (World)
    {
        World->DestroyWorld();
        World = nullptr;
    }
}

void FHarnessTest::Frame(float DeltaTime)
{
    FTicker::GetCoreTicker().Tick(DeltaTime);
    if (World)
    {
        World->Tick(DeltaTime);
    }
}

// Done is asked before each frame and once more after the last, so a condition already met runs no
// frame, and one met by the final frame still counts.
bool FHarnessTest::PumpUntil(const std::function<bool()>& Done, int32 MaxFrames, float DeltaTime)
{
    for (int32 I = 0; I < MaxFrames; ++I)
    {
        if (Done())
        {
            return true;
        }
        Frame(DeltaTime);
    }
    return Done();
}

FString FHarnessTest::ReadFile(const std::filesystem::path& Path)
{
    std::ifstream In(Path, std::ios::binary);
    return FString(std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>());
}

FString FHarnessTest::ResultPath(const char* Name) const
{
    return (Scratch.Path() / Name).string();
}

void QuickDungeon(AQuarnDungeon& Dungeon)
{
    Dungeon.bAsyncBuild = false;
    Dungeon.Theme = nullptr;
}

// A closing "\r\n" adds no empty line: "a\r\nb\r\n" gives a and b, while "a\r\n\r\nb" gives a, an
// empty line and b. A lone "\n" stays inside its line.
std::vector<FString> SplitLines(const FString& Text)
{
    std::vector<FString> Lines;
    std::size_t Start = 0;
    while (Start < Text.size())
    {
        const std::size_t End = Text.find("\r\n", Start);
        if (End == FString::npos)
        {
            Lines.push_back(Text.substr(Start));
            break;
        }
        Lines.push_back(Text.substr(Start, End - Start));
        Start = End + 2;
    }
    return Lines;
}

bool BuildNavigationOver(const AQuarnDungeon& Dungeon)
{
    UWorld* World = Dungeon.GetWorld();
    const FBox Bounds = Dungeon.GetDungeonBounds();
    ANavMeshBoundsVolume* Volume =
        World->SpawnActor<ANavMeshBoundsVolume>(ANavMeshBoundsVolume::StaticClass(), FTransform(Bounds.GetCenter()));
    UNavigationSystemV1* Nav = UNavigationSystemV1::GetCurrent(World);
    if (!Volume || !Nav)
    {
        return false;
    }
    // The 0.1 pushes the volume slightly past the bounds and keeps a flat axis from getting scale
    // 0; a half extent of 500 gives 5.1.
    Volume->SetActorScale3D(Bounds.GetExtent() / 100.0f + FVector(0.1f, 0.1f, 0.1f));
    Nav->TilesPerTick = 100000;
    Nav->Build();
    return true;
}

std::vector<FCheckLine> ReadCheckLines(const FString& Text)
{
    std::vector<FCheckLine> Out;
    std::istringstream In(Text);
    std::string Line;
    // getline strips only "\n", so the pattern itself demands the "\r". A line cut off before it,
    // or with no space after the name, does not match and is left out.
    const std::regex Check("QUARN_CHECK (PASS|FAIL) (\\S+) (.*)\r");
    while (std::getline(In, Line))
    {
        std::smatch Match;
        if (std::regex_match(Line, Match, Check))
        {
            Out.push_back({Match[1], Match[2], Match[3]});
        }
    }
    return Out;
}

std::vector<std::string> CheckNames(const std::vector<FCheckLine>& Lines)
{
    std::vector<std::string> Out;
    for (const FCheckLine& Line : Lines)
    {
        Out.push_back(Line.Name);
    }
    return Out;
}
