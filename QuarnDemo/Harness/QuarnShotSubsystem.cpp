/*
 * Runs at most one harness mode per session, chosen by a command line switch, and holds the
 * services the modes share. Initialize picks the first matching row of the mode table and hands
 * its tick function to the core ticker, which calls it until it returns false. Between ticks a
 * mode's progress lives in members such as Step, StepTime and Elapsed. Checks go through
 * ReportCheck, which counts them and appends a line to the result file. FinishHarness then writes
 * the totals and asks the game to quit, so a mode calls it last and returns false straight after.
 * Without a matching switch no ticker is added.
 */
#include "QuarnDemo/Harness/QuarnShotSubsystem.h"

#include "Core/CommandLine.h"
#include "Core/FileHelper.h"
#include "Core/Format.h"
#include "Core/Ticker.h"
#include "Game/Camera.h"
#include "Game/GameplayStatics.h"
#include "Object/Content.h"
#include "Object/Delegate.h"
#include "Object/WeakObjectPtr.h"
#include "Props/QuarnDoor.h"
#include "Props/QuarnTheme.h"
#include "World/LightComponent.h"
#include "World/PrimitiveComponent.h"
#include "World/QuarnDungeon.h"
#include "World/QuarnLibrary.h"

QUARN_IMPLEMENT_CLASS(UQuarnShotSubsystem, "QuarnDemo");

void UQuarnShotSubsystem::RegisterReflection(TClassBuilder<UQuarnShotSubsystem>& B)
{
    // BindHarnessBuilt binds by this same string, so the two names have to change together.
    B.Function("HandleHarnessBuilt", &UQuarnShotSubsystem::HandleHarnessBuilt, FUNC_None, {"Built"});
    B.Property("ComparePosers", &UQuarnShotSubsystem::ComparePosers, CPF_Transient);
    B.Property("DoorPick", &UQuarnShotSubsystem::DoorPick, CPF_Transient);
    B.Property("DoorLamp", &UQuarnShotSubsystem::DoorLamp, CPF_Transient);
    B.Property("DoorChest", &UQuarnShotSubsystem::DoorChest, CPF_Transient);
    B.Property("Camera", &UQuarnShotSubsystem::Camera, CPF_Transient);
    B.Property("OverviewLight", &UQuarnShotSubsystem::OverviewLight, CPF_Transient);
}

// Both lists start with two null slots, so indices 0 and 1 exist before anything is assigned.
UQuarnShotSubsystem::UQuarnShotSubsystem() : ComparePosers(2, nullptr), DoorPick(2, nullptr)
{
}

UQuarnShotSubsystem::~UQuarnShotSubsystem() = default;

// A row with a null function is still selectable and ends in TickUnavailable. The table is static,
// so the row pointers SelectMode returns stay valid for the ticker callback.
const std::vector<FQuarnHarnessMode>& UQuarnShotSubsystem::GetModeTable()
{
    // Test order: the first row found wins. Switches match whole words, so
    // "-QuarnAnimCompare" never selects the animation checks.
    static const std::vector<FQuarnHarnessMode> Table = {
        {"QuarnMarketing", nullptr, "TickMarketing", &UQuarnShotSubsystem::TickMarketing},
        {"QuarnShots", nullptr, "TickShots", &UQuarnShotSubsystem::TickShots},
        {"QuarnKeys", nullptr, "TickKeys", &UQuarnShotSubsystem::TickKeys},
        {"QuarnViewChecks", nullptr, "TickViewChecks", &UQuarnShotSubsystem::TickViewChecks},
        {"QuarnDoors", nullptr, "TickDoors", &UQuarnShotSubsystem::TickDoors},
        {"QuarnCloseups", nullptr, "TickCloseups", &UQuarnShotSubsystem::TickCloseups},
        {"QuarnHudShots", nullptr, "TickHudShots", &UQuarnShotSubsystem::TickHudShots},
        {"QuarnAnimCompare", nullptr, "TickAnimCompare", nullptr},
        {"QuarnAnim", nullptr, "TickAnimChecks", nullptr},
        {"QuarnWalk", nullptr, "TickWalk", &UQuarnShotSubsystem::TickWalk},
        {"QuarnChecks", nullptr, "TickChecks", &UQuarnShotSubsystem::TickChecks},
        {"QuarnPerf", nullptr, "TickPerf", &UQuarnShotSubsystem::TickPerf},
        {"QuarnNetServer", "QuarnNetClient", "TickNet", nullptr},
    };
    return Table;
}

// With both -QuarnShots and -QuarnPerf given, the shots mode runs, because its row comes first.
// Either switch of a two-switch row selects it. Null means that no harness was asked for.
const FQuarnHarnessMode* UQuarnShotSubsystem::SelectMode(std::string_view CommandLine)
{
    for (const FQuarnHarnessMode& Mode : GetModeTable())
    {
        if (FParse::HasSwitch(CommandLine, Mode.Switch) ||
            (Mode.OtherSwitch && FParse::HasSwitch(CommandLine, Mode.OtherSwitch)))
        {
            return &Mode;
        }
    }
    return nullptr;
}

// Other tables refer to these rows by number, such as 2 for bunker in the shot list, so reordering
// them changes which theme is photographed. The short name becomes part of the picture names, as
// in "kit_crypt_player".
const std::vector<FQuarnThemeEntry>& UQuarnShotSubsystem::GetThemeTable()
{
    static const std::vector<FQuarnThemeEntry> Table = {
        {"/QuarnDungeon/Themes/Crypt/DA_Quarn_Theme_Crypt.DA_Quarn_Theme_Crypt", "crypt"},
        {"/QuarnDungeon/Themes/Mine/DA_Quarn_Theme_Mine.DA_Quarn_Theme_Mine", "mine"},
        {"/QuarnDungeon/Themes/Bunker/DA_Quarn_Theme_Bunker.DA_Quarn_Theme_Bunker", "bunker"},
        {"/QuarnDungeon/Themes/Cave/DA_Quarn_Theme_Cave.DA_Quarn_Theme_Cave", "cave"},
    };
    return Table;
}

void UQuarnShotSubsystem::Initialize(FSubsystemCollectionBase& Collection)
{
    Super::Initialize(Collection);
    const FString CommandLine = FCommandLine::Get();
    // Read once here, unlike the width, which TakeShot looks up for every picture.
    FParse::GetValue(CommandLine, "-ShotPrefix=", ShotPrefix);

    const FQuarnHarnessMode* Mode = SelectMode(CommandLine);
    if (!Mode)
    {
        return;
    }

    // Held weakly: once the subsystem is gone the ticker drops the callback unrun.
    const TWeakObjectPtr<UQuarnShotSubsystem> Weak(this);
    FTickerDelegate::FFunction Function;
    if (Mode->Tick)
    {
        const FQuarnModeTick Tick = Mode->Tick;
        Function = [Weak, Tick](float DeltaTime)
        {
            UQuarnShotSubsystem* Self = Weak.Get();
            return Self ? (Self->*Tick)(DeltaTime) : false;
        };
    }
    else
    {
        // Capturing the row pointer is fine because the row lives in the static table.
        Function = [Weak, Mode](float)
        {
            UQuarnShotSubsystem* Self = Weak.Get();
            return Self ? Self->TickUnavailable(*Mode) : false;
        };
    }
    // The handle is kept so that Deinitialize can take the callback out before the object is
    // destroyed.
    TickerHandle = FTicker::GetCoreTicker().AddTicker(
        FTickerDelegate::CreateWithOwner([Weak] { return Weak.IsValid(); }, std::move(Function)));
}

// When no mode was selected the handle was never set, and there is nothing to remove.
void UQuarnShotSubsystem::Deinitialize()
{
    if (TickerHandle.IsValid())
    {
        FTicker::GetCoreTicker().RemoveTicker(TickerHandle);
    }
    Super::Deinitialize();
}

// Ends the run on its first tick with a failed check, so an observer reads passed=0 failed=1 and
// is not left waiting for a result.
bool UQuarnShotSubsystem::TickUnavailable(const FQuarnHarnessMode& Mode)
{
    ReportCheck("mode_unavailable", false, Mode.Switch);
    FinishHarness();
    return false;
}

// Looks the dungeon up afresh on each call and gives null when the instance, the world or the
// dungeon is missing. It asks for no player, which suits modes that need only the dungeon.
AQuarnDungeon* UQuarnShotSubsystem::FindDungeon() const
{
    const UGameInstance* Instance = GetGameInstance();
    UWorld* World = Instance ? Instance->GetWorld() : nullptr;
    return World ? UQuarnLibrary::GetDungeon(World) : nullptr;
}

// The pawn is reached only through a valid controller, so a frame with a pawn also has a
// controller.
FQuarnHarnessFrame UQuarnShotSubsystem::LookUpFrame() const
{
    FQuarnHarnessFrame Frame;
    const UGameInstance* Instance = GetGameInstance();
    Frame.World = Instance ? Instance->GetWorld() : nullptr;
    if (!Frame.World)
    {
        return Frame;
    }
    Frame.Dungeon = UQuarnLibrary::GetDungeon(Frame.World);
    // A controller or pawn on its way out counts as none.
    APlayerController* Controller = Frame.World->GetFirstPlayerController();
    Frame.Controller = IsValid(Controller) ? Controller : nullptr;
    APawn* Pawn = Frame.Controller ? Frame.Controller->GetPawn() : nullptr;
    Frame.Pawn = IsValid(Pawn) ? Pawn : nullptr;
    return Frame;
}

// Can be called on every tick: the flag keeps a second binding from counting each build twice. A
// null dungeon leaves the flag unset, so a later call can still bind. Once it is set, another
// dungeon is not bound.
void UQuarnShotSubsystem::BindHarnessBuilt(AQuarnDungeon* Dungeon)
{
    if (!Dungeon || bBuiltBound)
    {
        return;
    }
    bBuiltBound = true;
    Dungeon->OnDungeonBuilt.AddDynamic(this, "HandleHarnessBuilt");
}

void UQuarnShotSubsystem::HandleHarnessBuilt(AQuarnDungeon* Built)
{
    (void)Built;
    ++BuiltCount;
}

// The tally is updated before the write, so the totals hold even without a result file. The return
// value says whether the line was written, not whether the check passed.
bool UQuarnShotSubsystem::ReportCheck(const FString& Name, bool bPassed, const FString& Detail)
{
    if (bPassed)
    {
        ++Passed;
    }
    else
    {
        ++Failed;
    }
    return WriteResultLine(
        Printf("QUARN_CHECK %s %s %s", bPassed ? "PASS" : "FAIL", Name.c_str(), Detail.c_str()));
}

// Lines are appended, so those already in the file stay. Returns false when the option is missing
// or empty.
bool UQuarnShotSubsystem::WriteResultLine(const FString& Line)
{
    // Read for every line: the option is the only state of the result file.
    FString Path;
    if (!FCommandLine::GetValue("-QuarnResult=", Path) || Path.empty())
    {
        return false;
    }
    // Only regular files are appended to; a directory, pipe or device is refused.
    return FFileHelper::AppendLine(Path, Line);
}

// The totals go out before the quit request. A second call would write a second summary line,
// which is why callers stop their ticker afterwards.
void UQuarnShotSubsystem::FinishHarness()
{
    WriteResultLine(Printf("QUARN_HARNESS done passed=%d failed=%d", Passed, Failed));
    UWorld* World = GetWorld();
    UKismetSystemLibrary::QuitGame(World, World ? World->GetFirstPlayerController() : nullptr,
                                   EQuitPreference::Quit, false);
}

FString UQuarnShotSubsystem::DescribeDungeon(const AQuarnDungeon* Dungeon)
{
    if (!Dungeon)
    {
        return FString();
    }
    // Seed, floors, rooms, doors and locks come from the generated layout, but mode and style come
    // from the settings. After a settings change the two can disagree until the dungeon is
    // generated again.
    const FQuarnLayout& Layout = Dungeon->Layout;
    return Printf("seed=%d theme=%s mode=%s style=%d floors=%d rooms=%d doors=%d locks=%d", Layout.Seed,
                  Dungeon->Theme ? Dungeon->Theme->GetName().c_str() : "none",
                  Dungeon->Settings.Mode == EQuarnMode::Kit ? "kit" : "templates",
                  static_cast<int32>(Dungeon->Settings.Style), Layout.Floors,
                  static_cast<int32>(Layout.Rooms.size()), static_cast<int32>(Layout.Doors.size()),
                  Layout.LockCount);
}

// The index wraps around the table: with four rows, 5 gives row 1. For -1 the remainder is -1,
// adding 4 makes 3, and the last row is loaded.
UQuarnTheme* UQuarnShotSubsystem::LoadThemeByIndex(int32 Index)
{
    const std::vector<FQuarnThemeEntry>& Table = GetThemeTable();
    const int32 Rows = static_cast<int32>(Table.size());
    // Callers pass 0 and up; a negative index still lands on a row.
    const int32 Row = ((Index % Rows) + Rows) % Rows;
    // A missing theme is an answer here (null), not a fault to log.
    FString Error;
    return LoadObject<UQuarnTheme>(Table[Row].Path, &Error);
}

// Starts the next step with fresh measurements, so nothing sampled in the previous step counts
// towards it.
void UQuarnShotSubsystem::NextAnimCheckStep()
{
    ++Step;
    StepTime = 0.0f;
    // The limits start the wrong way round, maximum low and minimum high, so the first value
    // between -1000 and 1000 compared with them replaces both.
    StepMax = -1000.0f;
    StepMin = 1000.0f;
    Samples.clear();
}
