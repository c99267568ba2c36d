// The shots mode ("-QuarnShots"): player, room and overview pictures of every theme on
// the dungeon's own seed, then the other layout styles and a three-floor overview. A
// room-template dungeon is shot three times as it stands, never regenerated.

#include "QuarnDemo/Harness/QuarnShotSubsystem.h"

#include "Example/QuarnExampleHUD.h"
#include "Game/GameFramework.h"
#include "World/QuarnDungeon.h"

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

namespace
{
// Compared with Elapsed, which TickShots never resets, so this wait happens once, before the first
// row.
constexpr float ShotsStartDelay = 3.0f;
// Compared with StepTime, which restarts at every step. It therefore counts from the moment a
// row's settings were applied, and the time a build takes is part of it.
constexpr float FrameDelay = 2.5f;
constexpr float ShootDelay = 1.0f;

enum class EShotKind : uint8
{
    Player,
    Room,
    Overview,
};

// One picture: -1 (0 for Floors) keeps what the dungeon has.
struct FQuarnShotRow
{
    // An index into the theme table, 0 and up.
    int32 ThemeIndex = -1;
    // The number of an EQuarnLayoutStyle value, cast back when the row is applied.
    int32 Style = -1;
    int32 Floors = 0;
    EShotKind Kind = EShotKind::Player;
    FString Name;
};

// Row order matters: a row of -1, -1, 0 photographs whatever the row before it left standing. With
// four themes the list has 4 * 3 + 5 = 17 rows, which TickShots walks in 51 steps.
std::vector<FQuarnShotRow> BuildShotList(EQuarnMode Mode)
{
    if (Mode == EQuarnMode::RoomTemplates)
    {
        return {
            {-1, -1, 0, EShotKind::Player, "templates_player"},
            {-1, -1, 0, EShotKind::Room, "templates_room"},
            {-1, -1, 0, EShotKind::Overview, "templates_overview"},
        };
    }
    std::vector<FQuarnShotRow> List;
    const std::vector<FQuarnThemeEntry>& Themes = UQuarnShotSubsystem::GetThemeTable();
    for (int32 Theme = 0; Theme < static_cast<int32>(Themes.size()); ++Theme)
    {
        const FString Base = FString("kit_") + Themes[static_cast<std::size_t>(Theme)].ShortName;
        // Only the player row carries settings, so each theme is generated once and its room and
        // overview pictures reuse that build.
        List.push_back({Theme, 0, 2, EShotKind::Player, Base + "_player"});
        List.push_back({-1, -1, 0, EShotKind::Room, Base + "_room"});
        List.push_back({-1, -1, 0, EShotKind::Overview, Base + "_overview"});
    }
    List.push_back({2, 1, 2, EShotKind::Room, "style_bsp_room"});
    List.push_back({-1, -1, 0, EShotKind::Overview, "style_bsp_overview"});
    List.push_back({3, 2, 2, EShotKind::Room, "style_caves_room"});
    List.push_back({-1, -1, 0, EShotKind::Overview, "style_caves_overview"});
    // The name matters as well as the floor count: "floors3" in it is what selects the exploded
    // framing later.
    List.push_back({0, 0, 3, EShotKind::Overview, "style_floors3_overview"});
    return List;
}

// Ignores case. The cast to unsigned char is needed because std::tolower is undefined for negative
// values other than EOF.
bool NameHasFloors3(const FString& Name)
{
    FString Lower = Name;
    std::transform(Lower.begin(), Lower.end(), Lower.begin(),
                   [](char C) { return static_cast<char>(std::tolower(static_cast<unsigned char>(C))); });
    return Lower.find("floors3") != FString::npos;
}
} // namespace

// Step holds both the row and the phase: apply the settings, frame the view, take the picture. At
// most one phase runs per tick, and true keeps the ticker calling.
bool UQuarnShotSubsystem::TickShots(float DeltaTime)
{
    Elapsed += DeltaTime;
    StepTime += DeltaTime;
    const FQuarnHarnessFrame Frame = LookUpFrame();
    AQuarnDungeon* Dungeon = Frame.Dungeon;
    if (!Dungeon || !Frame.Controller || Elapsed < ShotsStartDelay)
    {
        return true;
    }

    // Rebuilt every tick: the list follows the dungeon's mode as it is now.
    const std::vector<FQuarnShotRow> List = BuildShotList(Dungeon->Settings.Mode);
    // Step 7, for example, is row 2 in phase 1.
    const int32 Entry = Step / 3;
    const int32 Phase = Step % 3;
    if (Entry >= static_cast<int32>(List.size()))
    {
        FinishHarness();
        return false;
    }
    const FQuarnShotRow& Row = List[static_cast<std::size_t>(Entry)];
    const auto Advance = [this]
    {
        ++Step;
        StepTime = 0.0f;
    };

    if (Phase == 0)
    {
        // An overview leaves its cutaway and exploded view on, so both are cleared before the next
        // row starts.
        Dungeon->SetCutaway(false, -1);
        Dungeon->SetExplodedView(0.0f);
        RestorePlayerView();
        const bool bChanges = Row.ThemeIndex >= 0 || Row.Style >= 0 || Row.Floors > 0;
        if (bChanges && Dungeon->Settings.Mode != EQuarnMode::RoomTemplates)
        {
            if (Row.ThemeIndex >= 0)
            {
                Dungeon->Theme = LoadThemeByIndex(Row.ThemeIndex);
            }
            if (Row.Style >= 0)
            {
                Dungeon->Settings.Style = static_cast<EQuarnLayoutStyle>(Row.Style);
            }
            if (Row.Floors > 0)
            {
                Dungeon->Settings.Floors = Row.Floors;
            }
            // Same seed: every theme shows the same layout.
            Dungeon->Generate();
        }
        // A row without changes advances too and still waits FrameDelay before it is framed.
        Advance();
        return true;
    }

    if (Phase == 1)
    {
        // Both conditions must hold. A build of 4 seconds has already used up the 2.5, so framing
        // follows on the first tick that finds it built.
        if (!Dungeon->IsBuilt() || StepTime < FrameDelay)
        {
            return true;
        }
        // Set for every row, so a player picture after an overview gets its HUD back. A controller
        // with another HUD class, or none, is left alone.
        if (AQuarnExampleHUD* Hud = Cast<AQuarnExampleHUD>(Frame.Controller->GetHUD()))
        {
            Hud->bHideAll = Row.Kind != EShotKind::Player;
        }
        switch (Row.Kind)
        {
        case EShotKind::Player:
            RestorePlayerView();
            break;
        case EShotKind::Room:
            SetOverviewLighting(false);
            FrameRoomShot(FindLargestRoomOnFloor(Dungeon->Layout, 0, false), 330.0f, 80.0f);
            break;
        case EShotKind::Overview:
        {
            Dungeon->SetCutaway(true, -1);
            const bool bFloors3 = NameHasFloors3(Row.Name);
            // An ordinary overview replaces the -1 given above with floor 0, while the floors3
            // picture keeps -1 and spreads its floors.
            if (!bFloors3)
            {
                Dungeon->SetCutaway(true, 0);
                Dungeon->SetExplodedView(0.0f);
            }
            else
            {
                Dungeon->SetExplodedView(1400.0f);
            }
            // Bounds after the view change: the exploded view spreads the floors.
            const FBox Bounds = Dungeon->GetDungeonBounds();
            // The longer horizontal side sets the framing: bounds of 8000 by 6000 give 8000, hence
            // 6800 for an ordinary overview and 8400 for the exploded one.
            const float Extent = std::max(Bounds.Max.X - Bounds.Min.X, Bounds.Max.Y - Bounds.Min.Y);
            FVector Center((Bounds.Min.X + Bounds.Max.X) * 0.5f, (Bounds.Min.Y + Bounds.Max.Y) * 0.5f,
                           Bounds.Min.Z);
            if (bFloors3)
            {
                PlaceCameraAround(-38.0f, 1.05f * Extent, Center + FVector(0.0f, 0.0f, 1800.0f));
            }
            else
            {
                PlaceCameraAround(-62.0f, 0.85f * Extent, Center);
            }
            break;
        }
        }
        Advance();
        return true;
    }

    // The built test is repeated because the dungeon may have started another build since it was
    // framed.
    if (!Dungeon->IsBuilt() || StepTime < ShootDelay)
    {
        return true;
    }
    // The result is ignored, so a refused or failed picture does not hold up the rows after it.
    TakeShot(Row.Name);
    Advance();
    return true;
}
