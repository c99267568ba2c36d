// The marketing mode ("-QuarnMarketing"): 17 framed stills of fixed dungeons. Each row
// of the table takes three steps: configure (regenerating only when the dungeon differs
// from the row), frame the camera once the build has settled, shoot. "-MarketingOnly="
// runs only the rows whose names contain its value.

#include "QuarnDemo/Harness/QuarnShotMarketing.h"
#include "QuarnDemo/Harness/QuarnShotSubsystem.h"

#include "Core/CommandLine.h"
#include "Core/Format.h"
#include "Example/QuarnExampleHUD.h"
#include "Game/GameFramework.h"
#include "Object/Content.h"
#include "Props/QuarnChest.h"
#include "Props/QuarnDoor.h"
#include "Props/QuarnKey.h"
#include "Props/QuarnRoomSet.h"
#include "Props/QuarnTheme.h"
#include "World/QuarnDungeon.h"
#include "World/World.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <string_view>

namespace
{
using EKind = EQuarnMarketingKind;

// Waits of the frame and shoot phases: the build and its streamed rooms settle first.
constexpr float MarketingStartDelay = 3.0f;
constexpr float FrameDelay = 3.0f;
constexpr float ShootDelay = 1.2f;

constexpr const char* TemplateRoomSetPath =
    "/QuarnDungeon/Examples/Rooms/DA_Quarn_RoomSet_Crypt.DA_Quarn_RoomSet_Crypt";

// An empty Needle matches any text that is not empty, because the search then succeeds at its
// first character.
bool ContainsIgnoringCase(std::string_view Text, std::string_view Needle)
{
    // std::tolower is undefined for negative values other than EOF, which a plain char can hold,
    // hence the cast to unsigned char first.
    const auto Lower = [](char C) { return static_cast<char>(std::tolower(static_cast<unsigned char>(C))); };
    return std::search(Text.begin(), Text.end(), Needle.begin(), Needle.end(),
                       [&](char A, char B) { return Lower(A) == Lower(B); }) != Text.end();
}

// Whether a world point lies over a cell of the layout that is not empty.
bool OverCell(const AQuarnDungeon& Dungeon, const FVector& Point)
{
    int32 X = 0;
    int32 Y = 0;
    int32 Floor = 0;
    // The order of the tests matters: X, Y and Floor are used only after WorldToCell has
    // succeeded, and the cell type is read only for a cell with a valid index.
    return Dungeon.WorldToCell(Point, X, Y, Floor) && Dungeon.Layout.GetCellIndex(X, Y, Floor) >= 0 &&
           Dungeon.Layout.GetCellType(X, Y, Floor) != EQuarnCellType::Empty;
}
// A camera at Location looking at Target (yaw and pitch, roll 0).
void AimCamera(UQuarnShotSubsystem& Harness, const FVector& Location, const FVector& Target)
{
    Harness.SetShotCamera(Location, (Target - Location).Rotation());
}
} // namespace

// The order of the rows sets the cost. Neighbours with the same theme, mode, style, floors and
// seed share one build: m01 to m05 need one, while m17 returns to that dungeon after others and
// has it generated again.
const std::vector<FQuarnMarketingShot>& GetMarketingTable()
{
    using M = EQuarnMode;
    using S = EQuarnLayoutStyle;
    // Columns are name, theme index, mode, style, floors, seed and framing kind. The name is also
    // what the shot is saved under and what "-MarketingOnly=" is matched against.
    static const std::vector<FQuarnMarketingShot> Table = {
        {"m01_crypt_boss", 0, M::Kit, S::Scatter, 2, 2026, EKind::Boss},
        {"m02_crypt_overview", 0, M::Kit, S::Scatter, 2, 2026, EKind::Overview},
        {"m03_crypt_key", 0, M::Kit, S::Scatter, 2, 2026, EKind::Key},
        {"m04_crypt_locked", 0, M::Kit, S::Scatter, 2, 2026, EKind::LockedDoor},
        {"m05_crypt_player", 0, M::Kit, S::Scatter, 2, 2026, EKind::Player},
        {"m06_crypt_debug", 0, M::Kit, S::Scatter, 1, 2027, EKind::DebugOverview},
        {"m07_floors_exploded", 0, M::Kit, S::Scatter, 3, 31, EKind::Exploded},
        {"m08_mine_hall", 1, M::Kit, S::Scatter, 1, 404, EKind::Hall},
        {"m09_mine_overview", 1, M::Kit, S::Scatter, 1, 404, EKind::Overview},
        {"m10_bunker_room", 2, M::Kit, S::BSP, 1, 77, EKind::LargestRoom},
        {"m11_bunker_overview", 2, M::Kit, S::BSP, 1, 77, EKind::Overview},
        {"m12_cave_room", 3, M::Kit, S::Caves, 1, 9, EKind::LargestRoom},
        {"m13_cave_overview", 3, M::Kit, S::Caves, 1, 9, EKind::Overview},
        {"m14_templates_overview", 0, M::RoomTemplates, S::Scatter, 2, 7, EKind::Overview},
        {"m15_templates_boss", 0, M::RoomTemplates, S::Scatter, 2, 7, EKind::Boss},
        {"m16_templates_treasure", 0, M::RoomTemplates, S::Scatter, 2, 7, EKind::Treasure},
        {"m17_crypt_treasure", 0, M::Kit, S::Scatter, 2, 2026, EKind::Treasure},
    };
    return Table;
}

// Tries every corridor cell of floor 0 as a start and walks from it in each of the four
// directions. With no corridor cell, or none that can be left, the default run is returned.
FQuarnCorridorRun FindLongestCorridorRun(const FQuarnLayout& Layout)
{
    static constexpr EQuarnDirection Directions[] = {EQuarnDirection::PosX, EQuarnDirection::PosY,
                                                     EQuarnDirection::NegX, EQuarnDirection::NegY};
    // Bounds each walk: a straight stretch of 55 steps counts as 40, and the first start that
    // reaches 40 is kept.
    constexpr int32 MaxRun = 40;
    FQuarnCorridorRun Best;
    for (int32 Y = 0; Y < Layout.GridSize.Y; ++Y)
    {
        for (int32 X = 0; X < Layout.GridSize.X; ++X)
        {
            // The type is tested at the start cell only; from there on CanStep alone decides how
            // far the run goes.
            if (Layout.GetCellType(X, Y, 0) != EQuarnCellType::Corridor)
            {
                continue;
            }
            for (EQuarnDirection Direction : Directions)
            {
                const FIntPoint D = DirectionStep(Direction);
                int32 Length = 0;
                int32 CX = X;
                int32 CY = Y;
                // Length counts steps, not cells. From (3, 5) with D (1, 0) and three open steps,
                // the walk ends at (6, 5) with Length 3, so a caller finds the last cell as Start
                // + Length * D.
                while (Length < MaxRun && Layout.CanStep(CX, CY, 0, Direction))
                {
                    CX += D.X;
                    CY += D.Y;
                    ++Length;
                }
                // Strictly longer: ties keep the first run found.
                if (Length > Best.Length)
                {
                    Best = {FIntPoint{X, Y}, Direction, Length};
                }
            }
        }
    }
    return Best;
}

namespace
{
// Places the camera (or the view) for the row's framing kind; a missing actor or room
// leaves it where it was.
void FrameMarketingShot(UQuarnShotSubsystem& Harness, const FQuarnMarketingShot& Shot, AQuarnDungeon& Dungeon,
                        APlayerController& Controller, APawn* Pawn, float Extent, const FVector& Center)
{
    const FQuarnLayout& Layout = Dungeon.Layout;
    const bool bTemplates = Shot.Mode == EQuarnMode::RoomTemplates;
    UWorld* World = Dungeon.GetWorld();
    switch (Shot.Kind)
    {
    case EKind::Boss:
        Harness.FrameRoomShot(Layout.BossRoom, 260.0f, 100.0f);
        break;
    case EKind::LargestRoom:
    {
        // No room on floor 0: -1, which leaves the camera where it was.
        Harness.FrameRoomShot(UQuarnShotSubsystem::FindLargestRoomOnFloor(Layout, 0, false), 300.0f, 100.0f);
        break;
    }
    case EKind::Hall:
    {
        const FQuarnCorridorRun Run = FindLongestCorridorRun(Layout);
        const FIntPoint D = DirectionStep(Run.Direction);
        const FVector Start = Dungeon.CellToWorld(Run.Start.X, Run.Start.Y, 0);
        const FVector End = Dungeon.CellToWorld(Run.Start.X + Run.Length * D.X, Run.Start.Y + Run.Length * D.Y, 0);
        // The camera stands 120 units behind the run's first cell and 210 up, and aims 140 above
        // its last cell, so the view goes down the whole length of the corridor.
        AimCamera(Harness, Start - FVector(120.0f * D.X, 120.0f * D.Y, 0.0f) + FVector(0.0f, 0.0f, 210.0f),
                      End + FVector(0.0f, 0.0f, 140.0f));
        break;
    }
    case EKind::Key:
    {
        // Takes the first key the iterator gives, whichever that is; the test below must come
        // before it is dereferenced.
        TActorIterator<AQuarnKey> It(World);
        if (!It)
        {
            break;
        }
        const FVector Key = It->GetActorLocation();
        // The camera is 380 units away at a world yaw of 35 degrees and 70 units above its target,
        // which makes it look down by about 10 degrees.
        AimCamera(Harness, Key + FRotator(0.0f, 35.0f, 0.0f).Vector() * 380.0f + FVector(0.0f, 0.0f, 165.0f),
                      Key + FVector(0.0f, 0.0f, 95.0f));
        break;
    }
    case EKind::LockedDoor:
    {
        AQuarnDoor* Door = nullptr;
        for (TActorIterator<AQuarnDoor> It(World); It; ++It)
        {
            // A door without a lock has a negative LockId, and one that has been opened with its
            // key no longer counts. The first match is used, not the nearest.
            if (It->LockId >= 0 && !It->bUnlocked)
            {
                Door = *It;
                break;
            }
        }
        if (!Door)
        {
            break;
        }
        const FVector D = Door->GetActorLocation();
        const FVector F = Door->GetActorForwardVector();
        const FVector S = FRotator(0.0f, 90.0f, 0.0f).RotateVector(F);
        // The fallback, used when none of the eight candidates below passes.
        FVector Cam = D + F * 380.0f + FVector(0.0f, 0.0f, 170.0f);
        // The farthest view that stands over the dungeon's floor on both ends wins.
        bool bFound = false;
        // Distances run from far to near and the door's front is tried before its back, so the
        // first candidate that passes is the farthest one.
        for (float Distance : {900.0f, 760.0f, 620.0f, 480.0f})
        {
            for (float Side : {1.0f, -1.0f})
            {
                // At distance 900 on the front side this is 900 units ahead, 252 to the side and
                // 230 up, with Middle 450 ahead. The sideways share keeps the view about 16
                // degrees off the door's axis.
                const FVector Candidate =
                    D + F * (Side * Distance) + S * (0.28f * Distance) + FVector(0.0f, 0.0f, 230.0f);
                const FVector Middle = D + F * (Side * Distance * 0.5f) + FVector(0.0f, 0.0f, 20.0f);
                // The candidate is tested 150 units lower, at 80 above the door's location, so the
                // cell looked up belongs to the door's level rather than to the camera's height.
                if (OverCell(Dungeon, Candidate - FVector(0.0f, 0.0f, 150.0f)) && OverCell(Dungeon, Middle))
                {
                    Cam = Candidate;
                    bFound = true;
                    break;
                }
            }
            // The break above leaves only the loop over sides; without this one a nearer distance
            // could replace the view already found.
            if (bFound)
            {
                break;
            }
        }
        AimCamera(Harness, Cam, D + FVector(0.0f, 0.0f, 130.0f));
        break;
    }
    case EKind::Overview:
    case EKind::DebugOverview:
    {
        const bool bDebug = Shot.Kind == EKind::DebugOverview;
        // Cutaway and debug view stay on through the shoot step; the next row's configure step
        // switches them off.
        Dungeon.SetCutaway(true, 0);
        Dungeon.SetDebugView(bDebug, bDebug);
        // The camera distance scales with the dungeon. For an Extent of 5000 it is 4400 in the
        // debug view, 4200 for templates and 3700 for the other overviews.
        const float Factor = bDebug ? 0.88f : (bTemplates ? 0.84f : 0.74f);
        Harness.PlaceCameraAround(-46.0f, Factor * Extent, Center);
        break;
    }
    case EKind::Exploded:
        Dungeon.SetCutaway(true, -1);
        Dungeon.SetExplodedView(3800.0f);
        // Extent and Center were measured before the floors were pulled apart, so the centre is
        // raised by hand here to suit the taller view.
        Harness.PlaceCameraAround(-32.0f, 1.15f * Extent, Center + FVector(0.0f, 0.0f, 4200.0f));
        break;
    case EKind::Player:
        Harness.RestorePlayerView();
        if (Pawn)
        {
            // Uses the player's own view instead of a shot camera, so the framing is done through
            // the control rotation: the pawn's yaw, tilted 14 degrees down.
            Controller.SetControlRotation(FRotator(-14.0f, Pawn->GetActorRotation().Yaw, 0.0f));
        }
        break;
    case EKind::Treasure:
    {
        TActorIterator<AQuarnChest> It(World);
        // Without a chest the boss room is framed instead, and the break also skips the
        // post-process override set at the end of this case.
        if (!It)
        {
            Harness.FrameRoomShot(Layout.BossRoom, 280.0f, 100.0f);
            break;
        }
        const FVector L = It->GetActorLocation();
        // Kept when the chest lies in no known room or its room lists no cells.
        FVector Cam = L + FVector(250.0f, 250.0f, 240.0f);
        FQuarnRoom Room;
        if (Dungeon.GetRoom(Dungeon.GetRoomAtLocation(L + FVector(0.0f, 0.0f, 20.0f)), Room) && !Room.Cells.empty())
        {
            // From the room's far side, pushed a little further out.
            FVector Far;
            // Below any real distance, so the first cell is always accepted and Far is set even in
            // a room of one cell with the chest at its centre.
            float FarDistance = -1.0f;
            for (const FIntPoint& Cell : Room.Cells)
            {
                const FVector P = Dungeon.CellToWorld(Cell.X, Cell.Y, Room.Floor);
                const float Distance = FVector::Dist2D(P, L);
                if (Distance > FarDistance)
                {
                    Far = P;
                    FarDistance = Distance;
                }
            }
            const FVector Away = (Far - L).GetSafeNormal2D();
            // With a cell size of 400 the camera goes 120 units beyond the centre of the farthest
            // cell, away from the chest.
            const float Push = 0.3f * Dungeon.GetCellSize();
            Cam = FVector(Far.X + Push * Away.X, Far.Y + Push * Away.Y, Far.Z + 230.0f);
        }
        AimCamera(Harness, Cam, L + FVector(0.0f, 0.0f, 60.0f));
        Harness.SetPostProcessOverride(bTemplates ? -1.2f : 1.3f);
        break;
    }
    }
}
} // namespace

// Returns true to be ticked again and false when the table is done. Each step waits by returning
// early, and Advance restarts StepTime, so a step's wait counts from the end of the step before.
bool UQuarnShotSubsystem::TickMarketing(float DeltaTime)
{
    Elapsed += DeltaTime;
    StepTime += DeltaTime;
    const FQuarnHarnessFrame Frame = LookUpFrame();
    AQuarnDungeon* Dungeon = Frame.Dungeon;
    if (!Dungeon || !Frame.Controller || !Frame.Pawn || Elapsed < MarketingStartDelay)
    {
        return true;
    }

    const std::vector<FQuarnMarketingShot>& Table = GetMarketingTable();
    // Step holds both row and phase: 7 is row 2, phase 1. Code that skips a row must add 3, or the
    // phases shift.
    const int32 Row = Step / 3;
    const int32 Phase = Step % 3;
    // Must come before the table is indexed. With 17 rows this is reached at step 51.
    if (Row >= static_cast<int32>(Table.size()))
    {
        FinishHarness();
        return false;
    }
    const FQuarnMarketingShot& Shot = Table[static_cast<std::size_t>(Row)];

    FString Only;
    if (FCommandLine::GetValue("-MarketingOnly=", Only) && !ContainsIgnoringCase(Shot.Name, Only))
    {
        // Skips one row per tick. Phase is 0 here, since a row that fails the filter never gets
        // past its first step; "-MarketingOnly=CAVE" leaves m12 and m13.
        Step += 3;
        return true;
    }

    const auto Advance = [this]
    {
        ++Step;
        StepTime = 0.0f;
    };
    const bool bTemplates = Shot.Mode == EQuarnMode::RoomTemplates;

    if (Phase == 0)
    {
        // Clears what the row before left on, whether or not the dungeon is regenerated. The frame
        // step therefore measures the bounds with the floors in their normal places.
        Dungeon->SetCutaway(false, -1);
        Dungeon->SetExplodedView(0.0f);
        Dungeon->SetDebugView(false, false);
        SetPostProcessOverride(0.0f);
        RestorePlayerView();
        // Loaded before the comparison because the dungeon is matched by theme pointer, not by
        // index.
        UQuarnTheme* Theme = LoadThemeByIndex(Shot.ThemeIndex);
        // Rows of one dungeon in a row only re-frame it.
        const bool bSame = Dungeon->GetCurrentSeed() == Shot.Seed && Dungeon->Theme == Theme &&
                           Dungeon->Settings.Mode == Shot.Mode && Dungeon->Settings.Style == Shot.Style &&
                           Dungeon->Settings.Floors == Shot.Floors && Dungeon->IsBuilt();
        // A dungeon with matching values that is not built counts as different and is generated
        // again.
        if (!bSame)
        {
            Dungeon->Theme = Theme;
            Dungeon->Settings.Mode = Shot.Mode;
            Dungeon->Settings.Style = Shot.Style;
            Dungeon->Settings.Floors = Shot.Floors;
            if (bTemplates)
            {
                // A missing set is logged by the loader; the generation then fails and
                // the row waits at its frame step.
                Dungeon->Settings.RoomSet = LoadObject<UQuarnRoomSet>(TemplateRoomSetPath);
                Dungeon->Settings.MinTemplateRooms = 14;
                Dungeon->Settings.MaxTemplateRooms = 20;
            }
            // Comes last, after the theme and settings it is to build from are in place.
            Dungeon->GenerateWithSeed(Shot.Seed);
        }
        Advance();
        return true;
    }

    if (Phase == 1)
    {
        if (!Dungeon->IsBuilt() || StepTime < FrameDelay)
        {
            return true;
        }
        if (AQuarnExampleHUD* Hud = Cast<AQuarnExampleHUD>(Frame.Controller->GetHUD()))
        {
            // Written for each row, so the Player row gets the HUD back after rows that hid it.
            Hud->bHideAll = Shot.Kind != EKind::Player;
        }
        const FBox Bounds = Dungeon->GetDungeonBounds();
        // The longer horizontal side: bounds of 6000 by 4000 give 6000. Height is left out, and
        // Center lies at the bottom of the bounds.
        const float Extent = std::max(Bounds.Max.X - Bounds.Min.X, Bounds.Max.Y - Bounds.Min.Y);
        const FVector Center((Bounds.Min.X + Bounds.Max.X) * 0.5f, (Bounds.Min.Y + Bounds.Max.Y) * 0.5f,
                             Bounds.Min.Z);
        FrameMarketingShot(*this, Shot, *Dungeon, *Frame.Controller, Frame.Pawn, Extent, Center);
        Advance();
        return true;
    }

    // StepTime was restarted by the frame step, so the new camera and view settings have had
    // ShootDelay seconds when the shot is taken.
    if (!Dungeon->IsBuilt() || StepTime < ShootDelay)
    {
        return true;
    }
    TakeShot(Shot.Name);
    // Goes from phase 2 to phase 0 of the next row, such as step 2 to step 3.
    Advance();
    return true;
}

