// The doors mode ("-QuarnDoors"): for each of the four themes in turn, the dungeon is
// regenerated with the theme (same seed, its own generation mode), its doors, frames and
// instances are checked for placement, the nearest unlocked and locked doors are shot up
// close from both sides (the unlocked one also opened by the pawn), the unlocked door is
// checked to let a walker through when open and to close back into the middle of its
// doorway, and the first chest's lid is checked flat when closed and raised when opened.
// Pictures that the engine refuses (nothing renders) do not stop the run.

#include "QuarnDemo/Harness/QuarnShotSubsystem.h"

#include "Core/Format.h"
#include "Example/QuarnExampleHUD.h"
#include "Props/QuarnChest.h"
#include "Props/QuarnDoor.h"
#include "Props/QuarnRoomSet.h"
#include "Props/QuarnTheme.h"
#include "QuarnDemo/Harness/QuarnWalkPlan.h"
#include "World/CollisionQueryParams.h"
#include "World/LightComponent.h"
#include "World/PrimitiveComponent.h"
#include "World/QuarnDungeon.h"
#include "World/StaticMesh.h"
#include "World/World.h"

#include <cmath>
#include <map>
#include <set>
#include <tuple>

namespace
{
// Seconds for the four themes together; running out is reported as a failed check.
constexpr float DoorsTimeLimit = 500.0f;
// Step moves in jumps of this size, so from 0 it goes to 10, 20, 30 and 40. The finer moves within
// a theme are kept in DoorStage.
constexpr int32 StepsPerTheme = 10;
// Four themes of ten steps; reaching 40 ends the run.
constexpr int32 LastStep = 40;

// Door close-ups: which door (0 unlocked, 1 locked), from which side, how far and how
// far aside, and whether the door is opened (1), closed (0) or left as it is (-1) first.
struct FDoorShotRow
{
    const char* Name;
    // Also the index into DoorPick, so it has to agree with the order in which stage 1 fills that
    // array.
    int32 Door;
    // The sign along the door's forward vector: 1 stands in front of the door, -1 behind it.
    float Side;
    float Distance;
    // Units along the door's right vector. The b rows flip it together with Side, which puts the
    // camera at the point opposite the a row's.
    float Offset;
    // A row that moves the door also waits longer before its shot, 1.6 seconds instead of 0.6.
    int32 OpenRequest;
};
// The order matters. The closed pictures come before open_a opens the door, and open_b and the
// sweep after the last row count on it still being open.
constexpr FDoorShotRow DoorShotRows[] = {
    {"closed_a", 0, 1.0f, 420.0f, 90.0f, -1},  {"closed_b", 0, -1.0f, 420.0f, -90.0f, -1},
    {"locked_a", 1, 1.0f, 420.0f, 90.0f, -1},  {"locked_b", 1, -1.0f, 420.0f, -90.0f, -1},
    {"open_a", 0, 1.0f, 460.0f, 150.0f, 1},    {"open_b", 0, -1.0f, 460.0f, -150.0f, -1},
};
constexpr int32 DoorShotRowCount = static_cast<int32>(sizeof(DoorShotRows) / sizeof(DoorShotRows[0]));

// The lid's front edge in the lid's own frame, 62 in front of the hinge.
const FVector LidFrontEdge(62.0f, 0.0f, 0.0f);

// Halves round upward, also below zero (-2.5 gives -2).
int32 RoundHalfUp(float Value)
{
    return static_cast<int32>(std::floor(Value + 0.5f));
}

using FCellKey = std::tuple<int32, int32, int32>;

// A position on the 5-unit grid the structural checks compare on.
FCellKey GridKey(const FVector& P)
{
    // Coordinates agree when they round to the same step of five: X 1001 and 1002 both give 200,
    // 1003 gives 201.
    return FCellKey(RoundHalfUp(P.X / 5.0f), RoundHalfUp(P.Y / 5.0f), RoundHalfUp(P.Z / 5.0f));
}

// False for null, for an actor being destroyed and for one in a hidden level. An actor that has no
// level counts as live.
bool IsLive(const AActor* Actor)
{
    if (!IsValid(Actor) || Actor->IsPendingKillPending())
    {
        return false;
    }
    const ULevel* Level = Actor->GetLevel();
    return !Level || Level->bIsVisible;
}

// The engine's compact vector text: "V(0)" near zero, else only the parts that are not.
FString CompactVectorText(const FVector& V)
{
    // Two limits apply: all parts within 1e-4 give the short form, but beyond that a part is
    // dropped only within 1e-8. So (120, 0, -45.5) reads V(X=120.00, Z=-45.50), while (5, 0.00005,
    // 0) still shows Y=0.00.
    if (std::fabs(V.X) <= 1e-4f && std::fabs(V.Y) <= 1e-4f && std::fabs(V.Z) <= 1e-4f)
    {
        return "V(0)";
    }
    FString Out = "V(";
    bool bFirst = true;
    const std::pair<const char*, float> Parts[] = {{"X=%.2f", V.X}, {"Y=%.2f", V.Y}, {"Z=%.2f", V.Z}};
    for (const auto& [Format, Value] : Parts)
    {
        if (std::fabs(Value) <= 1e-8f)
        {
            continue;
        }
        Out += bFirst ? "" : ", ";
        Out += Printf(Format, Value);
        bFirst = false;
    }
    return Out + ")";
}

// The centre of the leaf's world bounds; a leaf without a mesh has none, so its own
// origin stands in for it.
FVector LeafCentre(const AQuarnDoor& Door)
{
    const FBox Bounds = Door.Leaf->GetBounds();
    return Bounds.bIsValid ? Bounds.GetCenter() : Door.Leaf->GetComponentLocation();
}

// Needs a door with a Leaf, which both callers test first. In the root's frame X runs through the
// doorway and Y across it, so the result does not depend on how the door is turned in the world.
FVector LeafCentreInRoot(const AQuarnDoor& Door)
{
    return Door.GetActorTransform().InverseTransformPosition(LeafCentre(Door));
}

// Height of the lid's front edge above the lid's own origin (the hinge).
float LidFrontRise(const AQuarnChest& Chest)
{
    // An unscaled lid lying level gives 0 and one standing upright gives 62; a front edge below
    // the hinge gives a negative value.
    const FTransform& Lid = Chest.Lid->GetComponentTransform();
    return Lid.TransformPosition(LidFrontEdge).Z - Lid.GetLocation().Z;
}

// Null entries are dropped, so a list without any mesh leaves the set empty. The frame checks read
// an empty set as having no frames to compare.
void AddMeshes(std::set<const UStaticMesh*>& Out, const std::vector<FQuarnMeshChoice>& Choices)
{
    for (const FQuarnMeshChoice& Choice : Choices)
    {
        if (Choice.Mesh)
        {
            Out.insert(Choice.Mesh);
        }
    }
}

// Doors belonging to another owner are left out, and so are those already being destroyed, which
// the iterator could still return after a regeneration.
std::vector<AQuarnDoor*> DungeonDoors(UWorld* World, const AQuarnDungeon* Dungeon)
{
    std::vector<AQuarnDoor*> Doors;
    for (TActorIterator<AQuarnDoor> It(World); It; ++It)
    {
        if (It->GetOwner() == Dungeon && !It->IsPendingKillPending())
        {
            Doors.push_back(*It);
        }
    }
    return Doors;
}
} // namespace

// Picks the door nearest to the dungeon actor's location, or null if none of the wanted kind is
// found.
AQuarnDoor* UQuarnShotSubsystem::PickDoor(bool bLocked) const
{
    const FQuarnHarnessFrame Frame = LookUpFrame();
    if (!Frame.World || !Frame.Dungeon)
    {
        return nullptr;
    }
    const FVector Centre = Frame.Dungeon->GetActorLocation();
    AQuarnDoor* Best = nullptr;
    float BestDistance = 0.0f;
    for (TActorIterator<AQuarnDoor> It(Frame.World); It; ++It)
    {
        // The lock id decides, not the present state: a door that has been unlocked keeps its id
        // and stays in the locked group.
        if (!IsLive(*It) || It->GetOwner() != Frame.Dungeon || (It->LockId >= 0) != bLocked)
        {
            continue;
        }
        const float Distance = FVector::DistSquared(It->GetActorLocation(), Centre);
        // Strictly nearer only: ties keep the first door found.
        if (!Best || Distance < BestDistance)
        {
            Best = *It;
            BestDistance = Distance;
        }
    }
    return Best;
}

// Takes positions of doors, doorways and mesh instances, reduces most of them to grid keys and
// compares the tallies, reporting one named check per rule. Without a world or a dungeon it
// reports nothing.
void UQuarnShotSubsystem::CheckDoorStructure(const FString& Label)
{
    const FQuarnHarnessFrame Frame = LookUpFrame();
    AQuarnDungeon* Dungeon = Frame.Dungeon;
    if (!Frame.World || !Dungeon)
    {
        return;
    }
    const FQuarnLayout& Layout = Dungeon->Layout;
    const int32 Doorways = static_cast<int32>(Layout.Doors.size());
    std::vector<FVector> Midpoints;
    for (const FQuarnDoorway& Doorway : Layout.Doors)
    {
        // Kept in the order of Layout.Doors, because the sliding check at the end uses one index
        // for both.
        Midpoints.push_back(DoorwayMidpoint(*Dungeon, Doorway));
    }
    const std::vector<AQuarnDoor*> Doors = DungeonDoors(Frame.World, Dungeon);

    // One door per doorway, each on a doorway's middle.
    std::map<FCellKey, int32> DoorTally;
    int32 OffEdge = 0;
    for (const AQuarnDoor* Door : Doors)
    {
        const FVector L = Door->GetActorLocation();
        ++DoorTally[GridKey(L)];
        bool bNear = false;
        for (const FVector& M : Midpoints)
        {
            // The distance is squared, so 25 means 5 units: a door 4 units off its doorway passes,
            // one exactly 5 off does not.
            bNear = bNear || FVector::DistSquared(L, M) < 25.0f;
        }
        OffEdge += bNear ? 0 : 1;
    }
    int32 DoubledDoors = 0;
    for (const auto& [Key, Count] : DoorTally)
    {
        // Counts crowded spots, not surplus doors: three doors on one spot add 1.
        DoubledDoors += Count > 1 ? 1 : 0;
    }
    // The number of doorways is printed for comparison only; a doorway without a door does not
    // fail here.
    ReportCheck(Printf("doors_%s_one_per_doorway", Label.c_str()), DoubledDoors == 0 && OffEdge == 0,
                Printf("doors=%d doubled=%d off_edge=%d doorways=%d", static_cast<int32>(Doors.size()), DoubledDoors,
                       OffEdge, Doorways));

    // Closed leaves fill their doorway: centred on the root and as wide as the door.
    int32 OffCentre = 0;
    int32 WrongSize = 0;
    FString OffCentreText;
    for (const AQuarnDoor* Door : Doors)
    {
        const UStaticMesh* Mesh = Door->Leaf ? Door->Leaf->GetStaticMesh() : nullptr;
        // An open leaf has left the centre, and one without a mesh has no width to measure.
        if (Door->bOpen || !Mesh)
        {
            continue;
        }
        const FVector Local = LeafCentreInRoot(*Door);
        // X is the offset through the doorway, Y the offset along it.
        if (std::fabs(Local.X) > 1.5f || std::fabs(Local.Y) > 1.5f)
        {
            ++OffCentre;
            // Overwritten by each later door that is off centre, so the report names the last one.
            OffCentreText = Printf(" local=(%.1f %.1f)", Local.X, Local.Y);
        }
        const FBox& Box = Mesh->GetBoundingBox();
        // The width is the Y extent of the mesh's own box. With a HalfWidth of 75 the door is 150
        // wide, and meshes from 147 to 153 pass.
        if (std::fabs((Box.Max.Y - Box.Min.Y) - 2.0f * Door->HalfWidth) > 3.0f)
        {
            ++WrongSize;
        }
    }
    ReportCheck(Printf("doors_%s_leaf_centred", Label.c_str()), OffCentre == 0 && WrongSize == 0,
                Printf("off_centre=%d wrong_size=%d%s", OffCentre, WrongSize, OffCentreText.c_str()));

    // The lock shows exactly while the door is locked.
    int32 WrongLocks = 0;
    for (const AQuarnDoor* Door : Doors)
    {
        const bool bLocked = Door->LockId >= 0 && !Door->bUnlocked;
        const bool bShown = Door->LockMesh && Door->LockMesh->IsVisible();
        // Wrong both ways: a locked door without its lock showing, and a lock still showing on a
        // door that is not locked.
        WrongLocks += bLocked != bShown ? 1 : 0;
    }
    ReportCheck(Printf("doors_%s_lock_visual", Label.c_str()), WrongLocks == 0, Printf("wrong=%d", WrongLocks));

    // Frames and walls from the instancers: one frame per doorway, no wall across one.
    const UQuarnTheme* Theme = Dungeon->Theme;
    // Kit mode without a theme takes the other branch and looks for a frame in the room set. There
    // WallMeshes stays empty, so no wall can be found in a doorway.
    const bool bKitTheme = Dungeon->Settings.Mode == EQuarnMode::Kit && Theme;
    std::set<const UStaticMesh*> FrameMeshes;
    std::set<const UStaticMesh*> WallMeshes;
    if (bKitTheme)
    {
        AddMeshes(FrameMeshes, Theme->DoorFrames);
        AddMeshes(WallMeshes, Theme->Walls);
        AddMeshes(WallMeshes, Theme->CorridorWalls);
    }
    else if (const UQuarnRoomSet* RoomSet = Dungeon->Settings.RoomSet; RoomSet && RoomSet->DoorFrameMesh)
    {
        FrameMeshes.insert(RoomSet->DoorFrameMesh);
    }

    std::vector<UHierarchicalInstancedStaticMeshComponent*> Instancers;
    Dungeon->GetComponents(Instancers);
    std::map<FCellKey, int32> FrameTally;
    std::set<FCellKey> WallSet;
    int32 Duplicates = 0;
    FString DuplicateText;
    for (const UHierarchicalInstancedStaticMeshComponent* Instancer : Instancers)
    {
        const int32 Count = Instancer->GetInstanceCount();
        if (Count == 0)
        {
            continue;
        }
        const UStaticMesh* Mesh = Instancer->GetStaticMesh();
        const bool bFrame = Mesh && FrameMeshes.count(Mesh) > 0;
        const bool bWall = Mesh && WallMeshes.count(Mesh) > 0;
        // Yaw folds into the X part of the key, so a turned piece on the same spot is
        // not taken for a copy.
        std::set<FCellKey> Seen;
        for (int32 I = 0; I < Count; ++I)
        {
            FTransform T;
            // Asked for in world space, since these positions are compared with the keys of the
            // door actors.
            Instancer->GetInstanceTransform(I, T, true);
            const FVector P = T.GetLocation();
            if (bFrame)
            {
                ++FrameTally[GridKey(P)];
            }
            if (bWall)
            {
                WallSet.insert(GridKey(P));
            }
            const int32 X = RoundHalfUp(P.X);
            const int32 Y = RoundHalfUp(P.Y);
            const int32 Z = RoundHalfUp(P.Z);
            const int32 Yaw = RoundHalfUp(T.GetRotation().Rotator().Yaw);
            // The insert fails when the key is already there. Seen starts empty for each
            // instancer, so copies are looked for within one instancer and not between two.
            if (!Seen.insert(FCellKey(X + 7 * Yaw, Y, Z)).second)
            {
                ++Duplicates;
                DuplicateText = Printf(" %s at (%d %d %d)", Mesh ? Mesh->GetName().c_str() : "None", X, Y, Z);
            }
        }
    }
    int32 DoubledFrames = 0;
    int32 WallInDoorway = 0;
    for (const auto& [Key, Count] : FrameTally)
    {
        DoubledFrames += Count > 1 ? 1 : 0;
        // A wall piece with the same grid key as a frame stands in that frame's doorway.
        WallInDoorway += WallSet.count(Key) > 0 ? 1 : 0;
    }
    int32 DoorNoFrame = 0;
    if (!FrameMeshes.empty())
    {
        for (const auto& [Key, Count] : DoorTally)
        {
            // Runs over distinct door spots, so two doors on one spot without a frame count once.
            DoorNoFrame += FrameTally.count(Key) > 0 ? 0 : 1;
        }
    }
    // Distinct spots, not instances: a frame placed twice leaves this number unchanged and is
    // caught by DoubledFrames.
    const int32 Frames = static_cast<int32>(FrameTally.size());
    // With no known frame mesh there is nothing to count, and the comparison passes.
    const bool bFramesCounted = FrameMeshes.empty() || Frames == Doorways;
    ReportCheck(Printf("doors_%s_one_frame_per_doorway", Label.c_str()),
                DoubledFrames == 0 && WallInDoorway == 0 && DoorNoFrame == 0 && bFramesCounted,
                Printf("frames=%d doorways=%d doubled=%d wall_in_doorway=%d door_no_frame=%d", Frames, Doorways,
                       DoubledFrames, WallInDoorway, DoorNoFrame));
    ReportCheck(Printf("instances_%s_no_duplicates", Label.c_str()), Duplicates == 0,
                Printf("duplicates=%d%s", Duplicates, DuplicateText.c_str()));

    // Sliding doors slide into a closed pocket: seen from either side the pocket point
    // must be behind a wall.
    int32 Sliding = 0;
    int32 Exposed = 0;
    FString ExposedText;
    for (std::size_t I = 0; I < Layout.Doors.size(); ++I)
    {
        AQuarnDoor* Door = FindDoorForDoorway(Frame.World, Midpoints[I]);
        if (!Door || !Door->bSliding)
        {
            continue;
        }
        ++Sliding;
        // A point 20 inside the far edge of a leaf moved SlideDistance along the door's Y. With a
        // slide of 150 and a HalfWidth of 75 it lies at Y 205, 150 above the door's origin.
        const FVector Pocket = Door->GetActorTransform().TransformPosition(
            FVector(0.0f, Door->SlideDistance + Door->HalfWidth - 20.0f, 150.0f));
        const FVector Forward = Door->GetActorForwardVector();
        for (const float Side : {1.0f, -1.0f})
        {
            const FVector Start = Pocket + Forward * (Side * 120.0f);
            // Nobody can look from a spot outside the rooms, so that side is not tested.
            if (Dungeon->GetRoomAtLocation(Start) < 0)
            {
                continue;
            }
            FCollisionQueryParams Params(FName("QuarnSlide"), false, Door);
            FHitResult Hit;
            // The door itself is ignored, so the hit has to come from something else. No hit means
            // a clear view into the pocket.
            if (!Frame.World->LineTraceSingleByChannel(Hit, Start, Pocket, ECC_Visibility, Params))
            {
                ++Exposed;
                ExposedText = Printf(" door %d at %s", Layout.Doors[I].Id,
                                     CompactVectorText(Door->GetActorLocation()).c_str());
                // One open side is enough; stopping here keeps a door from being counted twice.
                break;
            }
        }
    }
    // Dungeons without sliding doors get no result under this name.
    if (Sliding > 0)
    {
        ReportCheck(Printf("doors_%s_slide_pocket", Label.c_str()), Exposed == 0,
                    Printf("sliding=%d exposed=%d%s", Sliding, Exposed, ExposedText.c_str()));
    }
}

// Puts camera and lamp in place for one picture and leaves the door as it is. A null door changes
// nothing.
void UQuarnShotSubsystem::SetupDoorCloseup(AQuarnDoor* Door, float Side, float Distance, float Offset)
{
    UWorld* World = GetWorld();
    if (!Door || !World)
    {
        return;
    }
    const FVector L = Door->GetActorLocation() + FVector(0.0f, 0.0f, 160.0f);
    // The camera keeps the height of its aim, so the view is level. At distance 420 and offset 90
    // it looks about 12 degrees off the door's axis.
    const FVector Location =
        L + Door->GetActorForwardVector() * (Side * Distance) + Door->GetActorRightVector() * Offset;
    SetShotCamera(Location, (L - Location).Rotation());
    // The lamp outlives a picture and is only moved for the next one. Its light settings are
    // applied at spawning alone.
    if (!IsValid(DoorLamp) || DoorLamp->IsPendingKillPending())
    {
        DoorLamp = World->SpawnActor<APointLight>(APointLight::StaticClass(), Location, FRotator::ZeroRotator);
        if (DoorLamp && DoorLamp->PointLightComponent)
        {
            UPointLightComponent* Light = DoorLamp->PointLightComponent;
            Light->SetMobility(EComponentMobility::Movable);
            Light->SetAttenuationRadius(1400.0f);
            Light->SetIntensity(40000.0f);
            Light->SetCastShadows(false);
        }
    }
    if (DoorLamp)
    {
        DoorLamp->SetActorLocation(Location + FVector(0.0f, 0.0f, 80.0f));
    }
}

bool UQuarnShotSubsystem::MeasureChestLid(const FString& Name, AQuarnChest* Chest)
{
    if (!Chest || !Chest->Lid)
    {
        return false;
    }
    const float Rise = LidFrontRise(*Chest);
    // 50 of the edge's 62 units means the lid has turned up by about 54 degrees or more. A missing
    // chest or lid returns false above without a report.
    return ReportCheck(Name, Rise > 50.0f, Printf("front edge %.0f cm above the hinge", Rise));
}

// DoorStage drives the work for one theme: 0 regenerates, 1 checks the structure, 2 to 4 loop over
// the door pictures, 10 to 14 handle the chest. Step only selects the theme. Returns false only
// after FinishHarness.
bool UQuarnShotSubsystem::TickDoors(float DeltaTime)
{
    Elapsed += DeltaTime;
    StepTime += DeltaTime;
    const FQuarnHarnessFrame Frame = LookUpFrame();

    if (Elapsed > DoorsTimeLimit)
    {
        ReportCheck("doors_timeout", false, Printf("step %d", Step));
        FinishHarness();
        return false;
    }
    AQuarnDungeon* Dungeon = Frame.Dungeon;
    // Also holds the stages back while a theme change is being built, since the tick ends here
    // until bBuilt is set.
    if (!Dungeon || !Frame.Controller || !Frame.Pawn || !Dungeon->bBuilt)
    {
        return true;
    }
    if (Step >= LastStep)
    {
        FinishHarness();
        return false;
    }

    const int32 ThemeRow = Step / StepsPerTheme;
    // Worked out anew in each tick, because the theme change can switch the generation mode and
    // the names have to follow it.
    const FString Label = Printf("%s_%s", Dungeon->Settings.Mode == EQuarnMode::Kit ? "kit" : "templates",
                                 GetThemeTable()[static_cast<std::size_t>(ThemeRow % 4)].ShortName);
    if (AQuarnExampleHUD* Hud = Cast<AQuarnExampleHUD>(Frame.Controller->GetHUD()))
    {
        Hud->bHideAll = true;
    }

    // Resets the clock too, so the waits in the stages count from the moment a stage is entered.
    const auto NextStage = [this](int32 Stage)
    {
        DoorStage = Stage;
        StepTime = 0.0f;
    };
    // Looked up afresh each tick: a door or chest that has gone becomes null here, and the stages
    // below skip what needs it.
    AQuarnDoor* Unlocked = IsValid(DoorPick[0]) ? DoorPick[0] : nullptr;
    AQuarnChest* Chest = Cast<AQuarnChest>(IsValid(DoorChest) ? DoorChest : nullptr);

    switch (DoorStage)
    {
    case 0:
        // A theme that does not load still regenerates, then without a theme.
        Dungeon->SetTheme(LoadThemeByIndex(ThemeRow), true);
        // Moving on at once makes the theme change a single request; staying in stage 0 would ask
        // for it again on the next tick.
        NextStage(1);
        break;
    case 1:
        if (StepTime > 2.0f)
        {
            WriteResultLine(Printf("QUARN_DOORS %s %s", Label.c_str(), DescribeDungeon(Dungeon).c_str()));
            CheckDoorStructure(Label);
            // Picked after the rebuild, so both entries refer to doors of the present dungeon.
            // Either may be null.
            DoorPick[0] = PickDoor(false);
            DoorPick[1] = PickDoor(true);
            DoorIndex = 0;
            NextStage(2);
        }
        break;
    case 2:
        // Rows of a missing door pass without a wait or a shot.
        while (DoorIndex < DoorShotRowCount && !IsValid(DoorPick[DoorShotRows[DoorIndex].Door]))
        {
            ++DoorIndex;
        }
        if (DoorIndex < DoorShotRowCount)
        {
            const FDoorShotRow& Row = DoorShotRows[DoorIndex];
            // Valid here, because the loop above has stepped over rows whose door is missing.
            AQuarnDoor* Door = DoorPick[Row.Door];
            if (Row.OpenRequest >= 0)
            {
                Door->SetOpen(Row.OpenRequest > 0, Frame.Pawn);
            }
            SetupDoorCloseup(Door, Row.Side, Row.Distance, Row.Offset);
            NextStage(3);
        }
        else
        {
            // All rows are done. If the unlocked door exists, open_a has opened it, and that state
            // is what the sweep tests.
            if (Unlocked)
            {
                const FVector L = Unlocked->GetActorLocation() + FVector(0.0f, 0.0f, 100.0f);
                const FVector Forward = Unlocked->GetActorForwardVector();
                // Nothing is ignored, so a leaf left in the way counts as a hit, as does any other
                // blocking thing.
                FCollisionQueryParams Params(FName("QuarnOpenDoor"), false);
                FHitResult Hit;
                // A sphere of radius 70 centred 100 up needs a gap 140 wide, from 30 to 170 above
                // the door's origin.
                const bool bHit =
                    Frame.World->SweepSingleByChannel(Hit, L - Forward * 60.0f, L + Forward * 60.0f, FQuat::Identity,
                                                      ECC_Pawn, FCollisionShape::MakeSphere(70.0f), Params);
                const AActor* HitActor = bHit ? Hit.GetActor() : nullptr;
                ReportCheck(Printf("doors_%s_open_passable", Label.c_str()), !bHit,
                            Printf("hit=%s", !bHit ? "-" : HitActor ? HitActor->GetName().c_str() : "None"));
                // Ordered after the sweep, which needs the door open. Stage 3 measures the leaf
                // once it has had time to close.
                Unlocked->SetOpen(false, nullptr);
            }
            NextStage(3);
        }
        break;
    case 3:
        // Stage 3 has two uses, told apart by DoorIndex: a row still to be shot, or, past the last
        // row, the door that was just told to close.
        if (DoorIndex < DoorShotRowCount)
        {
            const FDoorShotRow& Row = DoorShotRows[DoorIndex];
            if (StepTime > (Row.OpenRequest >= 0 ? 1.6f : 0.6f))
            {
                TakeShot(Printf("door_%s_%s", Label.c_str(), Row.Name));
                NextStage(4);
            }
        }
        else if (StepTime > 1.6f)
        {
            if (Unlocked && Unlocked->Leaf)
            {
                const FVector Local = LeafCentreInRoot(*Unlocked);
                // Only the offset across the doorway is judged, the direction in which a leaf that
                // stopped short of closing would be off.
                ReportCheck(Printf("doors_%s_closes_centred", Label.c_str()), std::fabs(Local.Y) < 1.5f,
                            Printf("y=%.1f", Local.Y));
            }
            // Cleared before the search, so a dungeon without a live chest does not reach stage 10
            // with an old one.
            DoorChest = nullptr;
            for (TActorIterator<AQuarnChest> It(Frame.World); It; ++It)
            {
                if (IsLive(*It))
                {
                    DoorChest = *It;
                    break;
                }
            }
            NextStage(10);
        }
        break;
    case 4:
        // The scene is held for 0.4 seconds after a shot, before the next row may move camera,
        // lamp or door.
        if (StepTime > 0.4f)
        {
            ++DoorIndex;
            NextStage(2);
        }
        break;
    case 10:
        // Without a chest the theme is finished, and its chest checks are left out of the results.
        if (!Chest)
        {
            Step += StepsPerTheme;
            NextStage(0);
            break;
        }
        {
            const FVector P = Chest->GetActorLocation();
            // From the front and to the right, about 220 away on the ground and 130 up, looking
            // down at a point 60 above the chest's origin.
            const FVector Location = P + Chest->GetActorForwardVector() * 170.0f +
                                     Chest->GetActorRightVector() * 140.0f + FVector(0.0f, 0.0f, 130.0f);
            SetShotCamera(Location, (P + FVector(0.0f, 0.0f, 60.0f) - Location).Rotation());
            // The lamp is only moved here, not spawned; it exists if a door was shot before.
            if (IsValid(DoorLamp))
            {
                DoorLamp->SetActorLocation(Location + FVector(0.0f, 0.0f, 80.0f));
            }
        }
        NextStage(11);
        break;
    case 11:
        if (StepTime > 0.6f)
        {
            if (Chest && Chest->Lid)
            {
                // Taken without its sign, so a lid tilted down counts like one tilted up. The
                // limit of 30 on the 62 long edge allows about 29 degrees.
                const float Difference = std::fabs(LidFrontRise(*Chest));
                ReportCheck(Printf("chest_%s_closed_lid_flat", Label.c_str()), Difference < 30.0f,
                            Printf("%.0f", Difference));
            }
            TakeShot(Printf("chest_%s_closed", Label.c_str()));
            NextStage(12);
        }
        break;
    case 12:
        if (StepTime > 0.4f)
        {
            if (Chest)
            {
                // The qualified name calls this class's own Interact directly, bypassing an
                // override in a derived class.
                Chest->AQuarnChest::Interact(Frame.Pawn);
            }
            NextStage(13);
        }
        break;
    case 13:
        // Gives the lid 1.3 seconds to rise before it is measured and shot.
        if (StepTime > 1.3f)
        {
            MeasureChestLid(Printf("chest_%s_lid_up", Label.c_str()), Chest);
            TakeShot(Printf("chest_%s_open", Label.c_str()));
            NextStage(14);
        }
        break;
    case 14:
        if (StepTime > 0.4f)
        {
            // Moves to the next theme; after the fourth, Step is 40 and the next tick that gets
            // past the waits ends the run.
            Step += StepsPerTheme;
            DoorChest = nullptr;
            NextStage(0);
        }
        break;
    default:
        // An unknown stage number starts the present theme over, with Step unchanged.
        NextStage(0);
        break;
    }
    return true;
}
