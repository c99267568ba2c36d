// The example HUD's frame: the lantern flash, the dungeon panel with its objectives or
// build progress, the overview banner, the controls card, the maps, the interaction
// prompt and the toasts, drawn in that order from the primitives. Every length is a
// design pixel times UIScale; every element but the flash fades in with the panel.

#include "Example/QuarnExampleHUD.h"

#include "Core/Format.h"
#include "Core/MathUtility.h"
#include "Example/QuarnExampleCharacter.h"
#include "Props/QuarnTheme.h"
#include "Render/Canvas.h"
#include "World/QuarnDungeon.h"
#include "World/World.h"

#include <algorithm>

namespace
{
// The separator of the panel's summary lines: a middle dot with two spaces each side.
const char* const Dot = "  \xC2\xB7  ";

// One line of the controls card. Keys is a space-separated list, so "W A S D" becomes four caps
// and "Mouse" one; both pointers refer to string literals in the table below, so nothing is owned
// or freed.
struct FControlRow
{
    const char* Keys;
    const char* Label;
};

// Left column, then right column; key texts are split at spaces into caps.
const FControlRow ControlRows[2][6] = {
    {{"W A S D", "Move"},
     {"Mouse", "Look"},
     {"Shift", "Run"},
     {"Space", "Jump"},
     {"E", "Open / use"},
     {"F", "Lantern flash"}},
    {{"R", "New dungeon"},
     {"T", "Next theme"},
     {"G", "Layout style"},
     {"N", "Floors"},
     {"Tab", "Overview"},
     {"M", "Map"}},
};

// Works on its own copy and changes only the bytes a to z. The bytes of a multi-byte UTF-8
// character pass through untouched, so an accented letter keeps its case and the text stays valid.
FString AsciiUpper(FString Text)
{
    for (char& C : Text)
    {
        if (C >= 'a' && C <= 'z')
        {
            C = char(C - 'a' + 'A');
        }
    }
    return Text;
}

std::vector<FString> SplitAtSpaces(const FString& Text)
{
    std::vector<FString> Words;
    FString Word;
    for (const char C : Text)
    {
        if (C == ' ')
        {
            // Skipping empty words means that leading, trailing or doubled spaces never produce a
            // blank key cap; a text without words gives an empty list.
            if (!Word.empty())
            {
                Words.push_back(Word);
            }
            Word.clear();
            continue;
        }
        Word += C;
    }
    // The last word has no space behind it to push it: without this step "W A S D" would lose its
    // D.
    if (!Word.empty())
    {
        Words.push_back(Word);
    }
    return Words;
}
} // namespace

void AQuarnExampleHUD::DrawHUD()
{
    Super::DrawHUD();
    // Done before the early return below, so a new dungeon's events are caught even while the HUD
    // is hidden.
    BindToDungeon();
    // A hidden frame leaves UIScale, LastDrawTime and the fades as they were. When the HUD
    // returns, the long gap is clamped to a tenth of a second and the fades go on from where they
    // stopped.
    if (!Canvas || bHideAll)
    {
        return;
    }
    const float ClipX = float(Canvas->GetSizeX());
    const float ClipY = float(Canvas->GetSizeY());
    // 1080 rows give 1 and 2160 give 2, while 540 would give 0.5 and is raised to 0.62. Scale is
    // applied after the clamp, so the product can lie outside that range.
    UIScale = FMath::Clamp(ClipY / 1080.0f, 0.62f, 4.0f) * Scale;

    const UWorld* World = GetWorld();
    const float Now = World ? float(World->GetTimeSeconds()) : 0.0f;
    const float RealNow = World ? float(World->GetRealTimeSeconds()) : 0.0f;
    // Fades follow real time, so pause and dilation do not hold them; a stall moves
    // them by a tenth of a second at most.
    const float Dt = LastDrawTime < 0.0f ? 0.0f : FMath::Clamp(RealNow - LastDrawTime, 0.0f, 0.1f);
    // Stored only after Dt has been taken from the old value. The first frame therefore has a step
    // of 0 and merely sets the starting point for the next.
    LastDrawTime = RealNow;

    const APlayerController* Owner = GetOwningPlayerController();
    // Stays null for a pawn of another class; the flash, overview and prompt are then inactive,
    // while the panel, controls and maps are still handled.
    const AQuarnExampleCharacter* Player =
        IsValid(Owner) ? Cast<AQuarnExampleCharacter>(Owner->GetPawn()) : nullptr;
    AQuarnDungeon* Dungeon = BoundDungeon.Get();

    // The target is fixed at true, so the panel fades in once and does not fade out. With a
    // FadeTime of 0.25 s the slowed step makes this take about 0.42 s.
    const float A = EaseFade(PanelFade, true, Dt * 0.6f);

    // The flash lights the whole screen and ignores the panel fade.
    if (Player && Player->FlashAge < 0.5f)
    {
        // Starts at 0.25, is 0.125 at an age of 0.25 and reaches 0 at 0.5, the age limit tested
        // above, so the flash ends without a jump.
        const float FlashAlpha = FMath::Clamp(0.25f - 0.5f * Player->FlashAge, 0.0f, 1.0f);
        Canvas->DrawTile(FVector2D(0.0f, 0.0f), FVector2D(ClipX, ClipY), FLinearColor(1.0f, 0.9f, 0.7f, FlashAlpha),
                         ECanvasBlendMode::Translucent);
    }

    if (Dungeon)
    {
        DrawDungeonPanel(*Dungeon, A);
    }
    // Called without a dungeon too: the overview fade must keep moving and the toasts need a top
    // edge.
    const float ToastTop = DrawOverviewBanner(Dungeon, Player && Player->bOverview,
                                              Player ? Player->OverviewFloor : 0, A, Dt);
    DrawControls(A, Dt);
    DrawMaps(A, Dt);
    const bool bPrompt = Player && IsValid(Player->FocusActor) && !Player->FocusPrompt.IsEmpty();
    if (bPrompt)
    {
        // Kept after the focus ends, so the pill fades out with its text.
        PromptText = Player->FocusPrompt.ToString();
    }
    DrawPrompt(bPrompt, A, Dt);
    DrawToasts(ToastTop, Now, A);
}

// Gathers the texts, measures them, then draws. The background has to go down before the labels,
// yet its width depends on the widest of them, so no drawing can start until the measuring is
// done.
void AQuarnExampleHUD::DrawDungeonPanel(AQuarnDungeon& Dungeon, float A)
{
    const float U = UIScale;
    const FQuarnLayout& Layout = Dungeon.Layout;
    const int32 RoomCount = int32(Layout.Rooms.size());

    const FString ThemeName = Dungeon.Theme ? Dungeon.Theme->DisplayName.ToString() : FString("-");
    const FString StyleText =
        Dungeon.Settings.Mode == EQuarnMode::RoomTemplates ? FString("Room Templates") : EnumName(Dungeon.Settings.Style);
    int32 Visited = 0;
    bool bHasTreasure = false;
    for (const FQuarnRoom& Room : Layout.Rooms)
    {
        Visited += Dungeon.IsRoomVisited(Room.Id) ? 1 : 0;
        bHasTreasure = bHasTreasure || Room.Role == EQuarnRoomRole::Treasure;
    }
    const bool bBuilding = Dungeon.IsGenerating();

    std::vector<FQuarnHudObjective> Objectives;
    // Done after three visited rooms, or after all of them in a smaller layout: with two rooms the
    // target is two.
    Objectives.push_back({Visited >= std::min(RoomCount, 3),
                          Printf("Explore: %d of %d rooms visited", Visited, RoomCount), false});
    // A layout without locks gets neither the key line nor the door line, so the list holds
    // between two and five objectives.
    if (Layout.LockCount > 0)
    {
        const int32 Keys = int32(Dungeon.CollectedKeys.size());
        Objectives.push_back({Keys >= Layout.LockCount,
                              Printf("Find the key%s (%d of %d): follow the coloured glow",
                                     Layout.LockCount > 1 ? "s" : "", Keys, Layout.LockCount),
                              false});
        Objectives.push_back(
            {int32(Dungeon.OpenedLocks.size()) >= Layout.LockCount, FString("Unlock the matching door"), false});
    }
    if (bHasTreasure)
    {
        Objectives.push_back({bTreasureOpened, FString("Open the treasure chest in a dead end"), true});
    }
    Objectives.push_back({bGoalReached, FString("Reach the exit portal in the boss chamber"), false});

    const FFontDesc TitleFont = GetHudFont(24.0f, true);
    const FFontDesc BadgeFont = GetHudFont(12.0f, true);
    const FFontDesc LineFont = GetHudFont(14.0f, false);
    const FFontDesc StatsFont = GetHudFont(12.0f, false);
    const FFontDesc HeadingFont = GetHudFont(11.0f, true);
    const FFontDesc OptionalFont = GetHudFont(12.0f, false);

    const FString Title = "QUARN";
    const FString Badge = AsciiUpper(ThemeName);
    const int32 Floors = std::max(Layout.Floors, 1);
    const FString SeedLine = Printf("Seed %d", Dungeon.GetCurrentSeed());
    // The leading spaces are the gap after the seed. Both strings share one row but are separate
    // labels because their colours differ, so their widths are added when the row is measured.
    const FString Summary = Printf("   %s%s%d floor%s%s%d rooms", StyleText.c_str(), Dot, Floors, Floors > 1 ? "s" : "",
                                   Dot, RoomCount);
    const FString Stats = Printf("Layout in %.1f ms%s%d doors%s%d stairs", double(Layout.GenerationMs), Dot,
                                 int32(Layout.Doors.size()), Dot, int32(Layout.Stairs.size()));
    const FString Optional = "optional";

    const float TitleW = MeasureText(Title, TitleFont).X;
    const FVector2D BadgeSize = MeasureText(Badge, BadgeFont);
    const float SeedW = MeasureText(SeedLine, LineFont).X;
    const float OptionalW = MeasureText(Optional, OptionalFont).X;

    // Content is the width between the side paddings. The title row needs the title, a 14u gap and
    // the badge with 9u of pill on each side.
    float Content = 14.0f * U + TitleW + BadgeSize.X + 18.0f * U;
    Content = std::max(Content, SeedW + MeasureText(Summary, LineFont).X);
    Content = std::max(Content, MeasureText(Stats, StatsFont).X);
    std::vector<float> ObjectiveW;
    for (const FQuarnHudObjective& Objective : Objectives)
    {
        ObjectiveW.push_back(MeasureText(Objective.Text, LineFont).X);
        // 26u is the checkbox column: objective texts start at 68u while the content starts at
        // 42u. ObjectiveW is kept so that the "optional" tag can be placed right behind its line
        // later.
        Content = std::max(Content,
                           26.0f * U + ObjectiveW.back() + (Objective.bOptional ? 8.0f * U + OptionalW : 0.0f));
    }
    // 36u is 18u of padding on each side, and the 360u minimum stops short texts from making the
    // panel narrow.
    const float W = std::max(Content + 36.0f * U, 360.0f * U);
    const float Rows = bBuilding ? 40.0f * U : float(Objectives.size()) * 25.0f * U;
    // The fixed parts add up to 152u. Four objectives add 100u for a height of 252u; a build in
    // progress adds 40u for 192u. Moving a row below means adjusting these terms too.
    const float H = 54.0f * U + 22.0f * U + 36.0f * U + Rows + 22.0f * U + 18.0f * U;

    const FLinearColor Accent = GetAccent();
    const FLinearColor ThemeAccent = ThemeAccentColor();
    const float X0 = 42.0f * U;

    DrawPanel(FVector2D(24.0f * U, 24.0f * U), FVector2D(W, H), A, true);
    DrawLabel(Title, FVector2D(X0, 38.0f * U), TitleFont, TextColor, A);

    // The badge always wears the theme's colour, whatever the accent setting.
    const FVector2D PillPos(X0 + TitleW + 14.0f * U, 44.0f * U);
    const FVector2D PillSize(BadgeSize.X + 18.0f * U, BadgeSize.Y + 8.0f * U);
    DrawRoundedRect(PillPos, PillSize, PillSize.Y / 2.0f, ThemeAccent.CopyWithNewOpacity(0.22f * A));
    DrawLabel(Badge, FVector2D(PillPos.X + 9.0f * U, 48.0f * U), BadgeFont, ThemeAccent, A);

    DrawLabel(SeedLine, FVector2D(X0, 76.0f * U), LineFont, TextColor, A);
    DrawLabel(Summary, FVector2D(X0 + SeedW, 76.0f * U), LineFont, MutedTextColor, A);
    DrawLabel(Stats, FVector2D(X0, 98.0f * U), StatsFont, MutedTextColor, 0.85f * A);
    // The same 18u side paddings that W includes are taken off again, so the divider and the
    // progress bar span exactly the content width.
    const float Inner = W - 36.0f * U;
    DrawRoundedRect(FVector2D(X0, 124.0f * U), FVector2D(Inner, U), 0.0f, FLinearColor(1.0f, 1.0f, 1.0f, 0.08f * A));

    if (bBuilding)
    {
        const float Progress = Dungeon.GetBuildProgress();
        DrawLabel(Printf("BUILDING THE DUNGEON  %d%%", FMath::RoundToInt(100.0f * Progress)),
                  FVector2D(X0, 138.0f * U), HeadingFont, Accent, A);
        DrawRoundedRect(FVector2D(X0, 160.0f * U), FVector2D(Inner, 6.0f * U), 3.0f * U,
                        FLinearColor(1.0f, 1.0f, 1.0f, 0.1f * A));
        // The fill is never narrower than its own height of 6u, so at zero progress it is still a
        // round dot that fits its 3u corner radius.
        DrawRoundedRect(FVector2D(X0, 160.0f * U), FVector2D(std::max(Inner * Progress, 6.0f * U), 6.0f * U),
                        3.0f * U, Accent.CopyWithNewOpacity(A));
        // Only 40u were reserved for this state, so the objective list must not be drawn. Its
        // texts were still measured above and count toward the panel's width.
        return;
    }
    DrawLabel("OBJECTIVES", FVector2D(X0, 138.0f * U), HeadingFont, Accent, A);
    float Y = 162.0f * U;
    for (std::size_t I = 0; I < Objectives.size(); ++I)
    {
        const FQuarnHudObjective& Objective = Objectives[I];
        DrawCheckbox(FVector2D(X0, Y + U), 16.0f * U, Objective.bDone, A);
        DrawLabel(Objective.Text, FVector2D(68.0f * U, Y - U), LineFont, Objective.bDone ? DoneColor : TextColor, A);
        if (Objective.bOptional)
        {
            DrawLabel(Optional, FVector2D(68.0f * U + ObjectiveW[I] + 8.0f * U, Y + U), OptionalFont, MutedTextColor,
                      A);
        }
        // This step must equal the 25u per objective used for Rows, or the list and the panel's
        // height drift apart.
        Y += 25.0f * U;
    }
}

// Draws the overview title and returns where the toasts begin. That is 24u without a banner and
// slides with the fade to 76u, which is 12u below the banner's bottom edge at 64u; at half fade it
// is 50u.
float AQuarnExampleHUD::DrawOverviewBanner(const AQuarnDungeon* Dungeon, bool bOverview, int32 OverviewFloor,
                                           float A, float Dt)
{
    const float U = UIScale;
    // Eased before the dungeon is checked, so the fade keeps following bOverview even while no
    // dungeon is bound.
    const float F = EaseFade(OverviewFade, bOverview, Dt);
    if (!(F > 0.01f) || !Dungeon)
    {
        return 24.0f * U;
    }
    const float Alpha = F * A;
    const FFontDesc TitleFont = GetHudFont(13.0f, true);
    const FFontDesc BackFont = GetHudFont(12.0f, false);
    // Floors count from zero but are shown from one; a negative floor is shown as FLOOR 1.
    const FString Title = Printf("OVERVIEW%sFLOOR %d", Dot, std::max(OverviewFloor, 0) + 1);
    const FString Back = "back";
    const FVector2D TitleSize = MeasureText(Title, TitleFont);
    // Of the 70u, 16u lie before the title, 14u before the cap and 6u before "back". The remaining
    // 34u hold the cap and the right margin, so a wider key text would eat into that margin.
    const float Width = TitleSize.X + MeasureText(Back, BackFont).X + 70.0f * U;
    const float X = float(Canvas->GetSizeX()) / 2.0f - Width / 2.0f;

    DrawPanel(FVector2D(X, 24.0f * U), FVector2D(Width, 40.0f * U), Alpha, true);
    DrawLabel(Title, FVector2D(X + 16.0f * U, 24.0f * U + (40.0f * U - TitleSize.Y) / 2.0f), TitleFont, GetAccent(),
              Alpha);
    const float CapX = X + 16.0f * U + TitleSize.X + 14.0f * U;
    const float CapW = DrawKeyCap("Tab", FVector2D(CapX, 33.0f * U), Alpha);
    DrawLabel(Back, FVector2D(CapX + CapW + 6.0f * U, 35.0f * U), BackFont, MutedTextColor, Alpha);
    return 24.0f * U + 52.0f * U * F;
}

// Shows either the full card or, once the card has faded out, a small pill naming the key that
// brings it back. The two are never drawn in the same frame.
void AQuarnExampleHUD::DrawControls(float A, float Dt)
{
    const float U = UIScale;
    const float ClipY = float(Canvas->GetSizeY());
    const float Fc = EaseFade(ControlsFade, bShowControls, Dt);
    if (!(Fc > 0.01f))
    {
        // The pill does not use Fc, so it appears at its full strength as soon as the card's fade
        // drops to 0.01.
        const float Alpha = 0.8f * A;
        DrawPanel(FVector2D(24.0f * U, ClipY - 58.0f * U), FVector2D(150.0f * U, 34.0f * U), Alpha, false);
        const float CapW = DrawKeyCap("H", FVector2D(32.0f * U, ClipY - 52.0f * U), Alpha);
        DrawLabel("controls", FVector2D(40.0f * U + CapW, ClipY - 50.0f * U), GetHudFont(12.0f, false),
                  MutedTextColor, Alpha);
        return;
    }
    const float Alpha = Fc * A;
    // The card slides up 20u as it fades in.
    const float CardY = ClipY - 24.0f * U - 228.0f * U + 20.0f * U * (1.0f - Fc);
    DrawPanel(FVector2D(24.0f * U, CardY), FVector2D(508.0f * U, 228.0f * U), Alpha, true);
    DrawLabel("CONTROLS", FVector2D(42.0f * U, CardY + 16.0f * U), GetHudFont(11.0f, true), GetAccent(), Alpha);
    const FFontDesc HideFont = GetHudFont(11.0f, false);
    // Measured so that "hide" ends at 514u, 18u inside the card's right edge at 532u; its key cap
    // starts 30u to the left of the text.
    const float HideW = MeasureText("hide", HideFont).X;
    DrawLabel("hide", FVector2D(514.0f * U - HideW, CardY + 16.0f * U), HideFont, MutedTextColor, Alpha);
    DrawKeyCap("H", FVector2D(484.0f * U - HideW, CardY + 13.0f * U), Alpha);

    const FFontDesc LabelFont = GetHudFont(13.0f, false);
    // The bounds repeat the dimensions of ControlRows. A seventh row needs changes to the table,
    // to this loop and to the card's height, since the sixth already starts 184u into the 228u.
    for (int32 Column = 0; Column < 2; ++Column)
    {
        const float X = 42.0f * U + 236.0f * U * float(Column);
        for (int32 Row = 0; Row < 6; ++Row)
        {
            const float Y = CardY + 44.0f * U + 28.0f * U * float(Row);
            float Pen = X;
            for (const FString& Key : SplitAtSpaces(ControlRows[Column][Row].Keys))
            {
                // Each cap is as wide as its text needs, so the returned width moves the pen. The
                // label then follows the last cap by 10u, and labels do not line up across rows.
                Pen += DrawKeyCap(Key, FVector2D(Pen, Y), Alpha) + 4.0f * U;
            }
            DrawLabel(ControlRows[Column][Row].Label, FVector2D(Pen + 6.0f * U, Y + 2.0f * U), LabelFont, TextColor,
                      Alpha);
        }
    }
}

// Cross-fades the corner minimap and the full map: one is drawn with M and the other with 1 - M.
// Both go through DrawMap and share its cached image.
void AQuarnExampleHUD::DrawMaps(float A, float Dt)
{
    const float U = UIScale;
    const float ClipX = float(Canvas->GetSizeX());
    const float ClipY = float(Canvas->GetSizeY());
    const float M = EaseFade(MapFade, bMapOpen, Dt);
    if (M > 0.01f)
    {
        // The dimming goes first so that the map lies on top of it, and it depends on M alone, not
        // on the panel fade.
        Canvas->DrawTile(FVector2D(0.0f, 0.0f), FVector2D(ClipX, ClipY), FLinearColor(0.0f, 0.0f, 0.0f, 0.45f * M),
                         ECanvasBlendMode::Translucent);
        // On a 1920 x 1080 screen this is 756 pixels. The 10u shift downward makes some room for
        // the header, which DrawMap puts above the given position.
        const float Side = 0.7f * std::min(ClipX, ClipY);
        DrawMap(FVector2D((ClipX - Side) / 2.0f, (ClipY - Side) / 2.0f + 10.0f * U), Side, true, M * A);
    }
    // Both show for a while as the full map opens or closes.
    if (bShowMinimap && M < 0.99f)
    {
        // The 260u limit applies at 1080 rows, where 0.3 of the height is 324. On 400 rows at a
        // Scale of 1, UIScale is held at 0.62 and 260u would be 161 pixels, so the 120 from the
        // height wins.
        const float Side = std::min(0.3f * ClipY, 260.0f * U);
        // DrawMap's panel reaches 42u above and 12u to the sides of the image, so these offsets
        // leave a 24u margin at the top and, for a square grid, at the right.
        DrawMap(FVector2D(ClipX - Side - 36.0f * U, 66.0f * U), Side, false, (1.0f - M) * A);
    }
}

void AQuarnExampleHUD::DrawPrompt(bool bActive, float A, float Dt)
{
    const float U = UIScale;
    // Runs at one and a half times the normal rate: about 0.17 s with a FadeTime of 0.25 s.
    const float Fp = EaseFade(PromptFade, bActive, Dt * 1.5f);
    if (!(Fp > 0.01f) || PromptText.empty())
    {
        return;
    }
    const float Alpha = Fp * A;
    const FFontDesc Font = GetHudFont(16.0f, true);
    const FVector2D TextSize = MeasureText(PromptText, Font);
    // 50u on the left hold the key cap and its gaps, and 22u remain to the right of the text.
    const float Width = TextSize.X + 72.0f * U;
    // The pill rises 12u as it fades in.
    const FVector2D Pos(float(Canvas->GetSizeX()) / 2.0f - Width / 2.0f,
                        0.52f * float(Canvas->GetSizeY()) + 12.0f * U * (1.0f - Fp));
    DrawPanel(Pos, FVector2D(Width, 46.0f * U), Alpha, false);
    DrawKeyCap("E", Pos + FVector2D(14.0f * U, 12.0f * U), Alpha);
    DrawLabel(PromptText, Pos + FVector2D(50.0f * U, (46.0f * U - TextSize.Y) / 2.0f), Font, TextColor, Alpha);
}

void AQuarnExampleHUD::DrawToasts(float Top, float Now, float A)
{
    const float U = UIScale;
    // Must come before the loop, so that ended toasts take up no row.
    PruneMessages(Now);
    const FFontDesc Font = GetHudFont(16.0f, true);
    float RowY = Top + 6.0f * U;
    for (const FQuarnHudMessage& Message : Messages)
    {
        // In over a quarter second, out over the last half second, on game time.
        const float In = FMath::Clamp((Now - Message.StartTime) * 4.0f, 0.0f, 1.0f);
        const float Out = FMath::Clamp((Message.EndTime - Now) * 2.0f, 0.0f, 1.0f);
        // The smaller ramp wins, so a toast shorter than 0.75 s never becomes fully opaque: one of
        // 0.3 s peaks at 0.4 after 0.1 s.
        const float F = std::min(In, Out);
        // Eases out, rising fast and settling slowly: an F of 0.5 already gives 0.75.
        const float Alpha = (1.0f - (1.0f - F) * (1.0f - F)) * A;

        const FString Text = Message.Text.ToString();
        const FVector2D TextSize = MeasureText(Text, Font);
        const float Width = TextSize.X + 44.0f * U;
        // A new toast drops 10u into place.
        const FVector2D Pos(float(Canvas->GetSizeX()) / 2.0f - Width / 2.0f, RowY - 10.0f * U * (1.0f - In));
        DrawPanel(Pos, FVector2D(Width, 42.0f * U), Alpha, false);
        DrawRoundedRect(Pos + FVector2D(14.0f * U, 17.0f * U), FVector2D(8.0f * U, 8.0f * U), 4.0f * U,
                        Message.Color.CopyWithNewOpacity(Alpha));
        DrawLabel(Text, Pos + FVector2D(30.0f * U, (42.0f * U - TextSize.Y) / 2.0f), Font,
                  TextColor.CopyWithNewOpacity(1.0f), Alpha);
        // A new toast takes 15u at first and its full 50u after a quarter second, pushing later
        // rows down smoothly. Only In counts here, so a toast that is fading out keeps its row
        // until it is pruned, and the rows below then move up at once.
        RowY += std::max(In, 0.3f) * 50.0f * U;
    }
}
