#pragma once

// UQuarnShotSubsystem: the self-test harness. The engine makes one with every game
// instance; it stays idle unless a mode switch ("-QuarnPerf", "-QuarnWalk", ...) is on
// the command line. With one it registers that mode's tick with the core ticker, and
// the tick then drives the game from the outside: the dungeon through its reflected
// functions and fields, the player by simulated input. Each mode writes PASS and FAIL
// lines to the file named by "-QuarnResult=", ends with the summary line
// "QUARN_HARNESS done passed=N failed=M" and quits the game.
//
// Adding a mode: define its tick (every mode's tick is declared below) in a source
// file of its own (QuarnShot<Mode>.cpp) and put it into its row of the mode table
// (QuarnShotSubsystem.cpp). The frame's services (ReportCheck, WriteResultLine,
// FinishHarness, FindDungeon, LookUpFrame, BindHarnessBuilt) are all a mode needs to
// report and end.
//
// Everything runs on the game thread.

#include "Core/Color.h"
#include "Core/CoreTypes.h"
#include "Core/DelegateHandle.h"
#include "Core/Rotator.h"
#include "Core/Vector.h"
#include "Game/GameFramework.h"
#include "Game/InputCoreTypes.h"
#include "Object/Class.h"

#include <map>
#include <memory>
#include <string_view>
#include <vector>

class ACameraActor;
class ADirectionalLight;
class APointLight;
class AQuarnChest;
class AQuarnDoor;
class AQuarnDungeon;
class AQuarnExampleCharacter;
class UQuarnTheme;
class USkeletalMeshComponent;
struct FQuarnLayout;
struct FQuarnWalkState;

class UQuarnShotSubsystem;

// One row of the mode table: the switch (or two that share a tick) and the tick.
using FQuarnModeTick = bool (UQuarnShotSubsystem::*)(float DeltaTime);
struct FQuarnHarnessMode
{
    const char* Switch = nullptr;
    const char* OtherSwitch = nullptr; // a second switch of the same tick, or null
    const char* TickName = nullptr;
    // Null while the mode is not in the program: selecting it reports the mode as
    // unavailable and finishes the run instead of leaving the game running for ever.
    FQuarnModeTick Tick = nullptr;
};

// One row of the theme table.
struct FQuarnThemeEntry
{
    const char* Path;
    const char* ShortName;
};

// What a mode tick looks up afresh every call (never cached across frames): any of
// them may be null.
struct FQuarnHarnessFrame
{
    UWorld* World = nullptr;
    AQuarnDungeon* Dungeon = nullptr;
    APlayerController* Controller = nullptr;
    APawn* Pawn = nullptr;
};

class UQuarnShotSubsystem : public UGameInstanceSubsystem
{
    QUARN_CLASS(UQuarnShotSubsystem, UGameInstanceSubsystem)
public:
    static void RegisterReflection(TClassBuilder<UQuarnShotSubsystem>& Builder);

    UQuarnShotSubsystem();
    ~UQuarnShotSubsystem() override;

    void Initialize(FSubsystemCollectionBase& Collection) override;
    void Deinitialize() override;

    // --- The mode table and the theme table. ---

    // In test order: the first row whose switch stands on the command line wins.
    static const std::vector<FQuarnHarnessMode>& GetModeTable();
    // The selected row for a command line; null when it carries no mode switch.
    static const FQuarnHarnessMode* SelectMode(std::string_view CommandLine);
    static const std::vector<FQuarnThemeEntry>& GetThemeTable();

    // --- Mode ticks: true keeps the tick registered, false drops it. ---
    bool TickMarketing(float DeltaTime);
    bool TickShots(float DeltaTime);
    bool TickKeys(float DeltaTime);
    bool TickViewChecks(float DeltaTime);
    bool TickDoors(float DeltaTime);
    bool TickCloseups(float DeltaTime);
    bool TickHudShots(float DeltaTime);
    bool TickAnimCompare(float DeltaTime);
    bool TickAnimChecks(float DeltaTime);
    bool TickWalk(float DeltaTime);
    bool TickChecks(float DeltaTime);
    bool TickPerf(float DeltaTime);
    bool TickNet(float DeltaTime);

    // --- Frame services. ---

    // The first dungeon actor of the owning game instance's world; null without a
    // game instance, a world or a dungeon.
    AQuarnDungeon* FindDungeon() const;
    // The world, the dungeon, the world's first player controller and its pawn.
    FQuarnHarnessFrame LookUpFrame() const;
    // Binds HandleHarnessBuilt to the dungeon's OnDungeonBuilt, once in the
    // subsystem's life (to the first dungeon given).
    void BindHarnessBuilt(AQuarnDungeon* Dungeon);
    // Counts the check and writes "QUARN_CHECK PASS|FAIL <name> <detail>"; returns
    // whether the line was written.
    bool ReportCheck(const FString& Name, bool bPassed, const FString& Detail);
    // Appends the line and "\r\n" to the file named by "-QuarnResult=" (read afresh
    // every time); false without the option or when the write fails.
    bool WriteResultLine(const FString& Line);
    // Writes the summary line and asks the game to quit.
    void FinishHarness();
    // "seed=%d theme=%s mode=%s style=%d floors=%d rooms=%d doors=%d locks=%d" of
    // the dungeon's working layout and its own settings and theme.
    static FString DescribeDungeon(const AQuarnDungeon* Dungeon);
    // The theme of row (Index modulo 4) of the theme table, loaded or found; null
    // when the asset does not exist.
    static UQuarnTheme* LoadThemeByIndex(int32 Index);
    // Step + 1, StepTime 0, StepMax -1000, StepMin 1000, Samples emptied.
    void NextAnimCheckStep();
    // The walk's next leg from the live dungeon and its actors (QuarnWalkPlan.h): true
    // when a leg was started, false with nothing left to do or the pawn off the grid.
    bool PlanWalkRoute(FQuarnWalkState& Walk, AQuarnExampleCharacter* Pawn);

    // --- The walk mode (QuarnShotWalk.cpp, QuarnShotWalkLeg.cpp). ---

    // The end-of-walk checks and line; lets go of the keys and prepares the next walk,
    // or ends the run's walks (phase Done) after the last plan piece.
    void FinishWalk(FQuarnWalkState& Walk, APlayerController* Controller, bool bFailed);
    // Plans NavPoints to the current waypoint: a full navigation path, or straight at
    // the waypoint when the path is partial (counted and written) or missing.
    void ReportPartialPath(FQuarnWalkState& Walk, APawn* Pawn);
    // Ends the leg: move keys up, no goal, and the next tick plans again.
    void StopWalkStep(FQuarnWalkState& Walk, APlayerController* Controller);
    // One tick of a leg's phase (Walk, Door, DoorWait, ChestWait, BackOff); any other
    // phase does nothing.
    void TickWalkLeg(FQuarnWalkState& Walk, const FQuarnHarnessFrame& Frame, AQuarnExampleCharacter* Pawn,
                     float DeltaTime);

    // --- Camera and screenshots (QuarnShotCamera.cpp, QuarnShotScreenshots.cpp). ---

    // Asks the engine for <saved>/Screenshots/<ShotPrefix><Name>.png at "-ShotWidth="
    // (1920 by default) x width * 9 / 16; the file lands after a coming frame. False
    // when the engine refuses (nothing renders) or the prefix climbs out of the folder.
    bool TakeShot(const FString& Name);
    // Spawns the harness camera on first use and cuts the first player's view to it.
    void SetShotCamera(const FVector& Location, const FRotator& Rotation);
    // Overview lighting off; the view back on the first player's pawn, when it has one.
    void RestorePlayerView();
    // Camera Distance back from Target, looking at it at Pitch and yaw 50; overview
    // lighting on.
    void PlaceCameraAround(float Pitch, float Distance, const FVector& Target);
    // Camera in the room's corner cell, Height above its floor, pushed outward by up to
    // MaxOffset, looking at the room's centre; nothing without a dungeon or that room.
    void FrameRoomShot(int32 RoomId, float Height, float MaxOffset);
    // Dimmed fog and sky light and the overview light, or the saved scene values back.
    void SetOverviewLighting(bool bOn);
    // Exposure bias override on every post-process volume.
    void SetPostProcessOverride(float ExposureBias);
    // The boss room when preferred and on Floor, else the room on Floor with the most
    // cells x FloorSpan (first on ties); -1 when the floor has none.
    static int32 FindLargestRoomOnFloor(const FQuarnLayout& Layout, int32 Floor, bool bPreferBossRoom);

    // --- View checks (QuarnShotViewChecks.cpp), shared with the network mode. ---

    // Checks "overview_<Name>": at least one ceiling, none visible, nothing visible
    // above the dungeon's cut.
    void CheckOverviewCeilings(const FString& Name);
    // Ceiling instances of the dungeon's instancers and "QuarnCeiling" components of
    // the world's room actors, and how many of them are visible.
    static void CountVisibleCeilings(const AQuarnDungeon* Dungeon, const UWorld* World, int32& OutCeilings,
                                     int32& OutVisible);
    // Visible non-ceiling instances and visible actors owned by the dungeon that stand
    // above the cut of Floor (-1: no cut, so everything from the dungeon's base up).
    static int32 CountCeilingsAboveCut(const AQuarnDungeon* Dungeon, const UWorld* World, int32 Floor);

    // --- Doors mode (QuarnShotDoors.cpp). ---

    // The structural door checks of the built dungeon, their names carrying Label:
    // one door per doorway, closed leaves centred and sized, lock visuals, one frame
    // per doorway, no doubled instances and, with sliding doors, closed pockets.
    void CheckDoorStructure(const FString& Label);
    // The dungeon's live door nearest to the dungeon actor with (LockId >= 0) equal to
    // bLocked (first found on ties); null when none qualifies.
    AQuarnDoor* PickDoor(bool bLocked) const;
    // The harness camera Distance in front of (Side +1) or behind (-1) the door and
    // Offset aside, looking at it 160 above its root; the close-up lamp above it.
    void SetupDoorCloseup(AQuarnDoor* Door, float Side, float Distance, float Offset);
    // Check Name: the chest lid's front edge stands more than 50 above its hinge.
    // Whether the line was written; nothing is checked without a chest or lid.
    bool MeasureChestLid(const FString& Name, AQuarnChest* Chest);

    // --- Simulated input (QuarnShotInput.cpp): events go to the controller exactly as
    // a device's would, so they reach the pawn's bindings at its next input pass. ---

    // Presses the key now; ReleaseHeldKeys lets it go at the start of the next tick.
    void TapKey(APlayerController* Controller, const FKey& Key);
    // Releases every tapped key in tap order (a key tapped twice is released twice).
    void ReleaseHeldKeys(APlayerController* Controller);
    // Called every tick while the key is to stay down: pressed once, then re-pressed
    // (after the first few requests) whenever the controller no longer has it down.
    // With bHeld false it releases the key, when held.
    void SetKeyHeld(APlayerController* Controller, const FKey& Key, bool bHeld);
    // Releases whichever of W, A, S, D are held.
    void ReleaseMoveKeys(APlayerController* Controller);
    // Moves the mouse along X towards the target yaw (degrees); returns the signed
    // yaw error in (-180, 180] before the turn.
    float TurnTowardsYaw(APlayerController* Controller, float TargetYaw, float DeltaTime);
    // How far the pawn's capsule (10 shorter at each end) could move along the unit
    // Direction, up to MaxDistance; MaxDistance for a pawn without a capsule root.
    static float SweepFreeDistance(const APawn* Pawn, const FVector& Direction, float MaxDistance);

    // --- Plain members, in their documented order. ---
    double CompareClock = 0.0;
    std::vector<float> Samples;
    FVector LastSampleLocation = FVector(0.0f, 0.0f, 0.0f);
    bool bLastSampleLeftFoot = false;
    int32 NetClientStage = 0;
    float NetRemoteBlendMax = 0.0f;
    bool bNetChestOpened = false;
    bool bNetLateJoinDone = false;
    std::shared_ptr<FQuarnWalkState> WalkState;
    std::vector<FKey> TappedKeys;
    std::map<FKey, int32> HeldKeyCounts;
    FVector StepStartLocation = FVector(0.0f, 0.0f, 0.0f);
    FVector StepDirection = FVector(1.0f, 0.0f, 0.0f);
    float StepMax = 0.0f;
    float StepMin = 0.0f;
    bool bSavedMapOpen = false;
    int32 BuiltCount = 0;
    int32 ExpectedBuiltCount = 0;
    bool bBuiltBound = false;
    int32 DoorStage = 0;
    int32 DoorIndex = 0;
    float PerfFrameTime = 0.0f;
    int32 PerfFrames = 0;
    bool bLightingSaved = false;
    FLinearColor SavedFogColor = FLinearColor(0.0f, 0.0f, 0.0f, 1.0f);
    float SavedFogDensity = 0.0f;
    float SavedSkyIntensity = 0.0f;
    FDelegateHandle TickerHandle;
    float Elapsed = 0.0f;
    float StepTime = 0.0f;
    int32 Step = 0;
    int32 Passed = 0;
    int32 Failed = 0;
    int32 SavedLayoutHash = 0;
    int32 SnapshotLayoutHash = 0;
    int32 NetSnapshotStage = 0;
    float NetJoinTime = -1.0f;
    FString ShotPrefix;

private:
    // Reflected only so that OnDungeonBuilt can call it by name.
    void HandleHarnessBuilt(AQuarnDungeon* Built);

    // The tick of a selected row whose mode is not in the program.
    bool TickUnavailable(const FQuarnHarnessMode& Mode);

    // --- Reflected object references: transient, cleared when their objects go. ---
    // Two entries.
    std::vector<USkeletalMeshComponent*> ComparePosers;
    // Two entries.
    std::vector<AQuarnDoor*> DoorPick;
    APointLight* DoorLamp = nullptr;
    // The doors mode's chest.
    AActor* DoorChest = nullptr;
    ACameraActor* Camera = nullptr;
    ADirectionalLight* OverviewLight = nullptr;
};
