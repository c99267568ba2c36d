// The example HUD's frame, recorded into a canvas and read back: the scale, the dungeon
// panel with its objectives or build progress, the flash, the overview banner, the
// controls card, the prompt and the toasts, and the fades on real time. Widths below are
// worked out by hand from the fixture's text estimate.

#include "HudDrawFixture.h"


// --- Scale ---

TEST_F(QuarnHudDraw, TheScaleFollowsTheRowsWithinItsLimits)
{
    // The share of 1080 rows is held between 0.62 and 4 first, and Hud->Scale multiplies the
    // result. The last case proves the order: 200 / 1080 = 0.185 is raised to 0.62, then doubled
    // to 1.24. Limiting after the multiplication would give 0.62 instead. 540 rows (0.5) meets the
    // lower limit and 8640 rows (8) the upper one.
    MakeHud();
    struct FCase
    {
        int32 Rows;
        float Scale;
        float U;
    };
    for (const FCase& Case : {FCase{1080, 1.0f, 1.0f}, FCase{540, 1.0f, 0.62f}, FCase{4320, 1.0f, 4.0f},
                              FCase{8640, 1.0f, 4.0f}, FCase{2160, 1.5f, 3.0f}, FCase{200, 2.0f, 1.24f}})
    {
        Hud->Scale = Case.Scale;
        Draw(Case.Rows);
        EXPECT_FLOAT_EQ(Hud->UIScale, Case.U) << Case.Rows << " rows at " << Case.Scale;
    }
}

// A hidden frame must leave no trace in the HUD's state: LastDrawTime stays at -1, the value for
// no earlier frame, so the next visible frame has no time step and the fades don't jump by the
// time spent hidden.
TEST_F(QuarnHudDraw, NoCanvasOrHiddenDrawsNothingAndStopsTheClock)
{
    MakeHud();
    MakeDungeon(5, 0, 0, false);
    Hud->bHideAll = true;
    // Real time has to move before the draw, or an unchanged PanelFade and LastDrawTime would
    // prove nothing.
    World->Tick(0.05f);
    EXPECT_TRUE(Draw().GetItems().empty());
    EXPECT_FLOAT_EQ(Hud->LastDrawTime, -1.0f);
    EXPECT_FLOAT_EQ(Hud->PanelFade, 0.0f);
    Hud->DrawHUD(); // outside a frame: no canvas
    EXPECT_FLOAT_EQ(Hud->LastDrawTime, -1.0f);
}

// --- Dungeon panel ---

TEST_F(QuarnHudDraw, ThePanelLaysOutAtTwoScales)
{
    MakeHud();
    // Five rooms with three visited, two locks and a treasure room give all five objective rows.
    // The single entry in CollectedKeys makes the key line read "1 of 2", which is the 48
    // character line that sets the panel's width.
    MakeDungeon(5, 3, 2, true);
    Dungeon->CollectedKeys = {0};
    // Positions, sizes and fonts are all written in units of U, so a length drawn without the
    // scale passes at 1 and fails at 2.
    for (const float U : {1.0f, 2.0f})
    {
        const FCanvas& C = DrawSettled(int32(1080 * U));
        ASSERT_FLOAT_EQ(Hud->UIScale, U);
        // Widest line: the key objective, 48 characters at 7.7u, after 26u.
        const float W = (26.0f + 48 * 7.7f + 36.0f) * U;
        // 152u for everything outside the rows plus 25u for each row: 277u here, so the panel's
        // lower edge is at 301u.
        const float H = (152.0f + 5 * 25.0f) * U;
        const FCanvasItem* Panel = RectAt(C, FVector2D(24, 24) * U, FVector2D(W, H));
        ASSERT_NE(Panel, nullptr) << U;
        EXPECT_FLOAT_EQ(Panel->Triangles[0].V0.Color.A, Hud->PanelColor.A);

        const std::vector<const FCanvasItem*> Title = TextsOf(C, "QUARN");
        ASSERT_EQ(Title.size(), 1u);
        EXPECT_THAT(Title[0], TextAt(42 * U, 38 * U));
        EXPECT_EQ(Title[0]->Font.Size, int32(24 * U));
        EXPECT_EQ(Title[0]->Font.Typeface, EFontTypeface::Bold);
        // Badge: after the title (5 x 13.2u) and 14u; text 4 x 6.6u wide, 15.6u high.
        const float PillX = (42 + 66 + 14) * U;
        EXPECT_NE(RectAt(C, FVector2D(PillX, 44 * U), FVector2D((26.4f + 18) * U, (15.6f + 8) * U)), nullptr);
        EXPECT_THAT(TextsOf(C, "MINE"), ::testing::ElementsAre(TextAt(PillX + 9 * U, 48 * U)));
        EXPECT_THAT(TextsOf(C, "Seed 1234"), ::testing::ElementsAre(TextAt(42 * U, 76 * U)));
        // The escapes are the two UTF-8 bytes of a middle dot. A hex escape takes in every hex
        // digit that follows it, so the space after \xB7 is needed to end it.
        const FString Summary = "   Scatter  \xC2\xB7  1 floor  \xC2\xB7  5 rooms";
        // The summary shares the seed's line and starts where "Seed 1234" ends: 9 characters at
        // 7.7u put it at 111.3u. Its three leading spaces make the gap.
        EXPECT_THAT(TextsOf(C, Summary), ::testing::ElementsAre(TextAt((42 + 9 * 7.7f) * U, 76 * U)));
        const FString Stats = "Layout in 12.3 ms  \xC2\xB7  7 doors  \xC2\xB7  2 stairs";
        ASSERT_THAT(TextsOf(C, Stats), ::testing::ElementsAre(TextAt(42 * U, 98 * U)));
        EXPECT_FLOAT_EQ(TextsOf(C, Stats)[0]->Color.A, 0.85f);
        // The divider is 1u high and keeps the text's 18u margin on both sides, hence the panel's
        // width less 36u.
        EXPECT_NE(RectAt(C, FVector2D(42, 124) * U, FVector2D(W - 36 * U, U)), nullptr);
        EXPECT_THAT(TextsOf(C, "OBJECTIVES"), ::testing::ElementsAre(TextAt(42 * U, 138 * U)));

        // Rows from 162u, 25u apart: box 1u lower, text 1u higher.
        EXPECT_THAT(TextsOf(C, "Explore: 3 of 5 rooms visited"), ::testing::ElementsAre(TextAt(68 * U, 161 * U)));
        EXPECT_NE(RectAt(C, FVector2D(42, 163) * U, FVector2D(16, 16) * U), nullptr);
        // The exit is the fifth row: 162 + 4 x 25 = 262, less 1 for the text. If a row above were
        // dropped or added, this line would move by 25u.
        EXPECT_THAT(TextsOf(C, "Reach the exit portal in the boss chamber"),
                    ::testing::ElementsAre(TextAt(68 * U, 261 * U)));
        // "optional" follows the treasure line (37 characters) after 8u.
        EXPECT_THAT(TextsOf(C, "optional"), ::testing::ElementsAre(TextAt((68 + 37 * 7.7f + 8) * U, 238 * U)));
    }
}

TEST_F(QuarnHudDraw, WithoutAThemeTheBadgeReadsADash)
{
    MakeHud();
    MakeDungeon(2, 0, 0, false);
    Dungeon->Theme = nullptr;
    const FCanvas& C = DrawSettled();
    // The exit objective is the widest line: 26 + 41 x 7.7, plus 36.
    EXPECT_NE(RectAt(C, FVector2D(24, 24), FVector2D(26 + 41 * 7.7f + 36, 152 + 2 * 25)), nullptr);
    EXPECT_THAT(TextsOf(C, "-"), ::testing::ElementsAre(TextAt(42 + 66 + 14 + 9, 48)));
}

// Each case gives the layout and the progress, then the exact lines in order and which of them are
// drawn as done. Between them the cases cover the rows that come and go: key and unlock rows need
// a lock, and the treasure row needs a treasure room.
TEST_F(QuarnHudDraw, ObjectivesFollowTheLayoutAndProgress)
{
    struct FCase
    {
        const char* Name;
        int32 Rooms;
        int32 Visited;
        int32 Locks;
        int32 Keys;
        int32 Opened;
        bool bTreasureRoom;
        bool bTreasureOpened;
        bool bGoal;
        std::vector<FString> Texts;
        std::vector<bool> Done;
    };
    // The explore goal is three rooms, or all of them in a smaller dungeon: 2 of 2 is done, 3 of
    // 40 is done, 2 of 40 is not. The unlock row needs every lock, so one opened out of two stays
    // undone although both keys are held.
    const std::vector<FCase> Cases = {
        {"two rooms, one visited", 2, 1, 0, 0, 0, false, false, false,
         {"Explore: 1 of 2 rooms visited", "Reach the exit portal in the boss chamber"}, {false, false}},
        {"two rooms need both", 2, 2, 0, 0, 0, false, false, true,
         {"Explore: 2 of 2 rooms visited", "Reach the exit portal in the boss chamber"}, {true, true}},
        {"forty rooms need three", 40, 3, 1, 0, 0, false, false, false,
         {"Explore: 3 of 40 rooms visited", "Find the key (0 of 1): follow the coloured glow",
          "Unlock the matching door", "Reach the exit portal in the boss chamber"},
         {true, false, false, false}},
        {"two locks read keys", 40, 2, 2, 2, 1, true, true, false,
         {"Explore: 2 of 40 rooms visited", "Find the keys (2 of 2): follow the coloured glow",
          "Unlock the matching door", "Open the treasure chest in a dead end",
          "Reach the exit portal in the boss chamber"},
         {false, true, false, true, false}},
        {"treasure without locks", 4, 4, 0, 0, 0, true, false, false,
         {"Explore: 4 of 4 rooms visited", "Open the treasure chest in a dead end",
          "Reach the exit portal in the boss chamber"},
         {true, false, false}},
    };
    MakeHud();
    for (const FCase& Case : Cases)
    {
        SCOPED_TRACE(Case.Name);
        // The dungeon of the previous case is removed first, so that it doesn't stay in the world
        // beside the one built next.
        if (Dungeon)
        {
            Dungeon->Destroy();
        }
        MakeDungeon(Case.Rooms, Case.Visited, Case.Locks, Case.bTreasureRoom);
        // The entries are all 0, since the HUD counts entries and not distinct values: two zeros
        // still read "2 of 2".
        Dungeon->CollectedKeys.assign(std::size_t(Case.Keys), 0);
        Dungeon->OpenedLocks.assign(std::size_t(Case.Opened), 0);
        Hud->bTreasureOpened = Case.bTreasureOpened;
        Hud->bGoalReached = Case.bGoal;
        const FCanvas& C = DrawSettled();
        // This has to be an assertion that stops the test: the loop below calls at(0) for each
        // text and indexes Done by the same position, which relies on every expected line having
        // been drawn.
        ASSERT_EQ(ObjectiveTexts(), Case.Texts);
        for (std::size_t I = 0; I < Case.Texts.size(); ++I)
        {
            const FCanvasItem* Line = TextsOf(C, Case.Texts[I]).at(0);
            EXPECT_EQ(Line->Color, Case.Done[I] ? Hud->DoneColor : Hud->TextColor) << Case.Texts[I];
        }
        EXPECT_EQ(TextsOf(C, "optional").size(), Case.bTreasureRoom ? 1u : 0u);
        const float H = 152.0f + 25.0f * float(Case.Texts.size());
        // The panel grows with the rows: four objectives give 152 + 100 = 252 and a lower edge at
        // 276.
        EXPECT_FLOAT_EQ(PanelBottom(C), 24.0f + H);
    }
}

TEST_F(QuarnHudDraw, BuildingShowsProgressInsteadOfObjectives)
{
    MakeHud();
    MakeDungeon(2, 0, 0, false);
    Dungeon->bBuilt = false;
    Dungeon->bGenerating = true;
    Dungeon->TotalBuildWork = 200;
    struct FCase
    {
        int32 Done;
        FString Heading;
        float Fill;
    };
    // The widest line is the exit objective (41 characters): W - 36 = 26 + 315.7.
    const float Inner = 26.0f + 41 * 7.7f;
    // The heading rounds but the bar doesn't: 199 of 200 is 99.5%, shown as 100% over a bar filled
    // to 0.995. With no work done the fill is still 6 wide, as wide as the bar is high.
    for (const FCase& Case : {FCase{50, "BUILDING THE DUNGEON  25%", 0.25f * Inner},
                              FCase{199, "BUILDING THE DUNGEON  100%", 0.995f * Inner},
                              FCase{0, "BUILDING THE DUNGEON  0%", 6.0f}})
    {
        Dungeon->BuildWorkDone = Case.Done;
        const FCanvas& C = DrawSettled();
        EXPECT_THAT(TextsOf(C, Case.Heading), ::testing::ElementsAre(TextAt(42, 138)));
        EXPECT_TRUE(TextsOf(C, "OBJECTIVES").empty());
        EXPECT_TRUE(ObjectiveTexts().empty());
        // The panel keeps the width of the widest objective even though no objective is drawn, so
        // it doesn't change width when building ends. The progress part takes 40 in place of the
        // rows.
        EXPECT_NE(RectAt(C, FVector2D(24, 24), FVector2D(Inner + 36, 152 + 40)), nullptr);
        EXPECT_NE(RectAt(C, FVector2D(42, 160), FVector2D(Inner, 6)), nullptr);
        // The track and the fill share their corner and height, so only the width tells them
        // apart.
        const FCanvasItem* Fill = RectAt(C, FVector2D(42, 160), FVector2D(Case.Fill, 6));
        ASSERT_NE(Fill, nullptr) << Case.Heading;
        EXPECT_EQ(Fill->Triangles[0].V0.Color, Hud->AccentColor);
    }
}

// --- Fades on real time ---

TEST_F(QuarnHudDraw, ThePanelFadesInOnRealTimeAndAStallCountsATenth)
{
    MakeHud();
    MakeDungeon(2, 0, 0, false);
    // The title stands for the whole panel's alpha. It is recorded even at alpha 0, so at(0) finds
    // it on the first frame too.
    const auto PanelAlpha = [&]() {
        const FCanvasItem* Title = TextsOf(Canvas, "QUARN").at(0);
        return Title->Color.A;
    };
    Draw(); // the first frame has no time step
    EXPECT_FLOAT_EQ(Hud->PanelFade, 0.0f);
    EXPECT_FLOAT_EQ(PanelAlpha(), 0.0f);

    // Paused and dilated: real time still runs. 0.05 s at 0.6 / 0.25 per second.
    World->SetPaused(true);
    World->Tick(0.05f);
    Draw();
    EXPECT_NEAR(Hud->PanelFade, 0.12f, 1e-5f);
    // The fade value is linear and the alpha is eased from it. In the lower half the easing is 2 x
    // f x f, so 0.12 gives 0.0288.
    EXPECT_NEAR(PanelAlpha(), 2 * 0.12f * 0.12f, 1e-5f);
    World->SetPaused(false);
    World->SetTimeDilation(0.25f);

    World->Tick(5.0f); // a stall: a tenth of a second at most
    Draw();
    // The step is cut to 0.1 s, which adds 0.1 x 2.4 = 0.24 to the 0.12 before it. Taken whole,
    // the 5 seconds would have finished the fade in one frame.
    EXPECT_NEAR(Hud->PanelFade, 0.36f, 1e-5f);
    // Four steps of 0.24 pass 1 and the fade is held there. The dilation is still a quarter, so on
    // game time they would add only 0.24 in all and stop at 0.6.
    for (int32 Frame = 0; Frame < 4; ++Frame)
    {
        World->Tick(0.1f);
        Draw();
    }
    EXPECT_FLOAT_EQ(Hud->PanelFade, 1.0f);
    EXPECT_FLOAT_EQ(PanelAlpha(), 1.0f);
    Hud->bShowControls = false; // the panel never fades out again
    World->Tick(0.1f);
    Draw();
    EXPECT_FLOAT_EQ(Hud->PanelFade, 1.0f);
}

TEST_F(QuarnHudDraw, TheFlashIgnoresThePanelFade)
{
    struct FCase
    {
        bool bExample;
        float Age;
        float Alpha; // negative: no flash
    };
    // The flash starts at 0.25 and is gone at half a second: at 0.1 s it is 0.25 x (1 - 0.1 / 0.5)
    // = 0.2. The last case uses a HUD setup without the example character, where there is no
    // FlashAge to read.
    for (const FCase& Case : {FCase{true, 0.1f, 0.2f}, FCase{true, 0.0f, 0.25f}, FCase{true, 0.5f, -1.0f},
                              FCase{false, 0.0f, -1.0f}})
    {
        MakeHud(Case.bExample);
        if (Character)
        {
            Character->FlashAge = Case.Age;
        }
        const FCanvas& C = Draw(); // first frame: the panel fade is still 0
        const FCanvasItem* Flash = RectAt(C, FVector2D(0, 0), FVector2D(1920, 1080));
        if (Case.Alpha < 0.0f)
        {
            EXPECT_EQ(Flash, nullptr) << Case.Age;
            continue;
        }
        ASSERT_NE(Flash, nullptr) << Case.Age;
        // Being the first item puts the flash underneath everything else, because canvas items are
        // drawn in the order they were added.
        EXPECT_EQ(&C.GetItems().front(), Flash);
        EXPECT_TRUE(Flash->Triangles[0].V0.Color.Equals(FLinearColor(1, 0.9f, 0.7f, Case.Alpha), 1e-6f));
    }
}

// --- Overview banner and toasts ---

TEST_F(QuarnHudDraw, TheOverviewBannerShowsTheFloorAndPushesTheToastsDown)
{
    MakeHud();
    MakeDungeon(2, 0, 0, false);
    World->Tick(1.0f);
    Hud->ShowMessage(FText::FromString("Hello"), FLinearColor::White, 5.0f);
    World->Tick(0.5f); // fully in

    // "Hello" in Bold 16: 5 x 8.8 wide, 20.8 high; the pill is 44 wider.
    const float ToastW = 44.0f + 44.0f;
    const float ToastX = 960.0f - ToastW / 2.0f;
    DrawSettled();
    EXPECT_NE(RectAt(Canvas, FVector2D(ToastX, 30), FVector2D(ToastW, 42)), nullptr);

    Character->bOverview = true;
    // The floor index counts from 0 and the banner from 1, so 2 reads "FLOOR 3".
    Character->OverviewFloor = 2;
    Hud->OverviewFade = 1.0f;
    const FCanvas& C = DrawSettled();
    const FString Title = "OVERVIEW  \xC2\xB7  FLOOR 3";
    // Title: 20 characters of Bold 13 (7.15 each) = 143 wide, 16.9 high; "back" 26.4.
    const float Width = 143.0f + 26.4f + 70.0f;
    const float X = 960.0f - Width / 2.0f;
    // The width is 239.4, centred on 960. The title's 20 characters count the middle dot as one,
    // though it takes two bytes.
    EXPECT_NE(RectAt(C, FVector2D(X, 24), FVector2D(Width, 40)), nullptr);
    EXPECT_THAT(TextsOf(C, Title), ::testing::ElementsAre(TextAt(X + 16, 24 + (40 - 16.9f) / 2)));
    // "Tab" cap: 3 x 6.05 + 12 wide.
    EXPECT_THAT(TextsOf(C, "back"), ::testing::ElementsAre(TextAt(X + 16 + 143 + 14 + 30.15f + 6, 35)));
    // The toast moves down by 52 to 82, clear of the banner, whose lower edge is at 64.
    EXPECT_NE(RectAt(C, FVector2D(ToastX, 30 + 52), FVector2D(ToastW, 42)), nullptr);

    // Without a dungeon there is no banner and the toasts stay up.
    Dungeon->Destroy();
    // The HUD has its own pointer to the dungeon, so it is cleared along with the actor. bOverview
    // and OverviewFade stay set and no time passes, which leaves the dungeon's absence as the only
    // reason for the banner to go.
    Hud->BoundDungeon = nullptr;
    Draw();
    EXPECT_TRUE(TextsOf(Canvas, Title).empty());
    EXPECT_NE(RectAt(Canvas, FVector2D(ToastX, 30), FVector2D(ToastW, 42)), nullptr);
}

// The times are sums of powers of two, which a float holds exactly, so the fade fractions come out
// as exactly 0.125 and 0.25.
TEST_F(QuarnHudDraw, ToastsFadeInDropAndFadeOutOnGameTime)
{
    MakeHud();
    Hud->PanelFade = 1.0f;
    World->Tick(1.0f);
    Hud->ShowMessage(FText::FromString("Old"), FLinearColor(1, 0, 0, 1), 1.0f);   // 1.0 .. 2.0
    World->Tick(0.875f);                                                          // now 1.875
    Hud->ShowMessage(FText::FromString("New"), FLinearColor(0, 1, 0, 1), 3.0f);   // 1.875 .. 4.875
    World->Tick(0.0625f);                                                         // now 1.9375

    // Old: fully in, 0.0625 s left: f = 0.125. New: in for 0.0625 s: fin = 0.25.
    const FCanvas& C = Draw();
    // Both ways the alpha is 1 - (1 - f) x (1 - f). Fading out takes the last 0.5 s, so 0.0625 s
    // left is f = 0.125 and alpha 0.234. Fading in takes 0.25 s, so 0.0625 s is 0.25 and alpha
    // 0.4375.
    const float OldAlpha = 1.0f - 0.875f * 0.875f;
    const float NewAlpha = 1.0f - 0.75f * 0.75f;
    // "Old" and "New": 3 x 8.8 wide; pills 70.4 wide; rows from 30, the first 50 tall.
    const float PillX = 960.0f - 70.4f / 2.0f;
    const FCanvasItem* Old = RectAt(C, FVector2D(PillX, 30), FVector2D(70.4f, 42));
    ASSERT_NE(Old, nullptr);
    EXPECT_NEAR(Old->Triangles[0].V0.Color.A, Hud->PanelColor.A * OldAlpha, 1e-5f);
    const FCanvasItem* Dot = RectAt(C, FVector2D(PillX + 14, 30 + 17), FVector2D(8, 8));
    ASSERT_NE(Dot, nullptr);
    EXPECT_TRUE(Dot->Triangles[0].V0.Color.Equals(FLinearColor(1, 0, 0, OldAlpha), 1e-5f));
    EXPECT_THAT(TextsOf(C, "Old"), ::testing::ElementsAre(TextAt(PillX + 30, 30 + (42 - 20.8f) / 2)));
    EXPECT_NEAR(TextsOf(C, "Old")[0]->Color.A, OldAlpha, 1e-5f);

    // The new toast drops 10 x 0.75 into its row.
    const float NewY = 30 + 50 - 7.5f;
    const FCanvasItem* New = RectAt(C, FVector2D(PillX, NewY), FVector2D(70.4f, 42));
    ASSERT_NE(New, nullptr);
    EXPECT_NEAR(New->Triangles[0].V0.Color.A, Hud->PanelColor.A * NewAlpha, 1e-5f);

    // A new toast's row is at least 0.3 x 50 tall while it comes in.
    Hud->Messages.clear();
    // Both are shown at the current time, so each is at the very start of its fade: the full 10
    // above its place and at alpha 0, yet still recorded. The first row's minimum of 15 keeps the
    // two from landing on the same spot.
    Hud->ShowMessage(FText::FromString("One"), FLinearColor::White, 3.0f);
    Hud->ShowMessage(FText::FromString("Two"), FLinearColor::White, 3.0f);
    Draw();
    EXPECT_THAT(TextsOf(Canvas, "One"), ::testing::ElementsAre(TextAt(PillX + 30, 30 - 10 + (42 - 20.8f) / 2)));
    EXPECT_THAT(TextsOf(Canvas, "Two"), ::testing::ElementsAre(TextAt(PillX + 30, 30 + 15 - 10 + (42 - 20.8f) / 2)));
    EXPECT_FLOAT_EQ(TextsOf(Canvas, "Two")[0]->Color.A, 0.0f);
}

// --- Controls and prompt ---

TEST_F(QuarnHudDraw, TheControlsCardAtTwoScales)
{
    MakeHud();
    Hud->ControlsFade = 1.0f;
    for (const float U : {1.0f, 2.0f})
    {
        const FCanvas& C = DrawSettled(int32(1080 * U));
        const float ClipY = 1080 * U;
        // The card is 228u high and ends 24u above the bottom edge, the same margin as on its
        // left.
        const float CardY = ClipY - 252 * U;
        EXPECT_NE(RectAt(C, FVector2D(24 * U, CardY), FVector2D(508, 228) * U), nullptr);
        EXPECT_THAT(TextsOf(C, "CONTROLS"), ::testing::ElementsAre(TextAt(42 * U, CardY + 16 * U)));
        // "hide" in Regular 11: 4 x 6.05 wide.
        EXPECT_THAT(TextsOf(C, "hide"), ::testing::ElementsAre(TextAt((514 - 24.2f) * U, CardY + 16 * U)));
        // Single-letter caps are 22u wide; "Tab" is 3 x 6.05u + 12u.
        struct FRow
        {
            FString Label;
            float X;
            float Y;
        };
        // A label starts after its caps: each takes its width plus a gap of 4u, and 6u follow the
        // last. "Move" has four caps, so 42 + 4 x 26 + 6 = 152. The columns start at 42 and 278
        // and the rows are 28u apart, so 140 is the sixth row and 112 the fifth.
        for (const FRow& Row : {FRow{"Move", 42 + 4 * 26 + 6, 44 + 2}, FRow{"Lantern flash", 42 + 26 + 6, 44 + 140 + 2},
                                FRow{"New dungeon", 278 + 26 + 6, 44 + 2},
                                FRow{"Overview", 278 + 30.15f + 4 + 6, 44 + 112 + 2}})
        {
            EXPECT_THAT(TextsOf(C, Row.Label), ::testing::ElementsAre(TextAt(Row.X * U, CardY + Row.Y * U)))
                << Row.Label << " at " << U;
        }
        // Only the small pill uses the lower-case word, so this shows that the card and the pill
        // aren't drawn together.
        EXPECT_TRUE(TextsOf(C, "controls").empty());
    }

    // Hidden: the small pill instead, at 0.8 of the panel's alpha.
    Hud->bShowControls = false;
    Hud->ControlsFade = 0.0f;
    const FCanvas& C = DrawSettled();
    EXPECT_TRUE(TextsOf(C, "CONTROLS").empty());
    EXPECT_NE(RectAt(C, FVector2D(24, 1080 - 58), FVector2D(150, 34)), nullptr);
    ASSERT_THAT(TextsOf(C, "controls"), ::testing::ElementsAre(TextAt(40 + 22, 1080 - 50)));
    EXPECT_FLOAT_EQ(TextsOf(C, "controls")[0]->Color.A, 0.8f);
}

TEST_F(QuarnHudDraw, TheCardSlidesUpAsItFadesIn)
{
    MakeHud();
    Hud->PanelFade = 1.0f;
    Draw();                      // no time step yet
    Hud->ControlsFade = 0.0f;    // the card starts hidden
    World->Tick(0.0625f);        // 0.25 of the way: eased 0.125
    Draw();
    const float Fc = 0.125f;
    // The card starts 20 below its place and rises with the eased fade: 828 + 20 x 0.875 = 845.5.
    const float CardY = 1080 - 252 + 20 * (1 - Fc);
    const FCanvasItem* Card = RectAt(Canvas, FVector2D(24, CardY), FVector2D(508, 228));
    ASSERT_NE(Card, nullptr);
    EXPECT_NEAR(Card->Triangles[0].V0.Color.A, Hud->PanelColor.A * Fc, 1e-5f);
}

TEST_F(QuarnHudDraw, APromptKeepsItsTextWhileItFadesOut)
{
    MakeHud();
    AActor* Door = World->SpawnActor<AActor>(nullptr, FTransform());
    Character->FocusActor = Door;
    Character->FocusPrompt = FText::FromString("Open door");
    Hud->PanelFade = 1.0f;
    Draw();
    // The HUD copies the prompt while there is a focus and later draws from that copy, which is
    // what lets the text outlast the focus.
    EXPECT_EQ(Hud->PromptText, "Open door");
    EXPECT_TRUE(TextsOf(Canvas, "Open door").empty()); // no time step: still at 0

    // 0.05 s at 1.5 / 0.25 per second: 0.3, eased 0.18.
    World->Tick(0.05f);
    Draw();
    // "Open door" in Bold 16: 9 x 8.8 = 79.2 wide, 20.8 high.
    const float Width = 79.2f + 72;
    const float X = 960 - Width / 2;
    // The pill rises 12 into its place at 0.52 of the height: 561.6 + 12 x 0.82 = 571.44.
    const float Y = 0.52f * 1080 + 12 * (1 - 0.18f);
    const FCanvasItem* Pill = RectAt(Canvas, FVector2D(X, Y), FVector2D(Width, 46));
    ASSERT_NE(Pill, nullptr);
    EXPECT_NEAR(Pill->Triangles[0].V0.Color.A, Hud->PanelColor.A * 0.18f, 1e-5f);
    EXPECT_THAT(TextsOf(Canvas, "Open door"), ::testing::ElementsAre(TextAt(X + 50, Y + (46 - 20.8f) / 2)));

    // The focus ends: the pill fades back out with the same text.
    Character->FocusActor = nullptr;
    World->Tick(0.025f); // back to 0.15, eased 0.045
    Draw();
    EXPECT_EQ(Hud->PromptText, "Open door");
    ASSERT_EQ(TextsOf(Canvas, "Open door").size(), 1u);
    EXPECT_NEAR(TextsOf(Canvas, "Open door")[0]->Color.A, 0.045f, 1e-5f);
    // 0.1 s takes off 0.6, more than the 0.15 left, so the fade is held at 0 and the pill is no
    // longer drawn.
    World->Tick(0.1f);
    Draw();
    EXPECT_TRUE(TextsOf(Canvas, "Open door").empty());

    // An empty prompt never shows, even with a focus.
    Character->FocusActor = Door;
    Character->FocusPrompt = FText();
    // The copy still holds "Open door" from before and has to be emptied as well, so that no text
    // is left to show. With any text, this 0.1 s would raise the fade to 0.6.
    Hud->PromptText.clear();
    World->Tick(0.1f);
    Draw();
    EXPECT_FLOAT_EQ(Hud->PromptFade, 0.0f);
}

TEST_F(QuarnHudDraw, TheBadgeWearsTheThemeWhateverTheAccentSetting)
{
    MakeHud();
    MakeDungeon(2, 0, 0, false);
    Theme->MapColor = FLinearColor(0.2f, 0.4f, 0.9f, 1.0f);
    // Binding comes after the change of MapColor, so that anything the HUD takes from the theme
    // while binding is already the new colour.
    Hud->BindToDungeon();
    const FLinearColor ThemeAccent = Hud->ThemeAccentColor();
    // If the two accents were equal, the checks below would pass whichever colour was drawn.
    ASSERT_FALSE(ThemeAccent.Equals(Hud->AccentColor, 1e-3f));
    for (const bool bFromTheme : {false, true})
    {
        Hud->bAccentFromTheme = bFromTheme;
        const FCanvas& C = DrawSettled();
        EXPECT_TRUE(TextsOf(C, "MINE").at(0)->Color.Equals(ThemeAccent, 1e-6f)) << bFromTheme;
        EXPECT_TRUE(TextsOf(C, "OBJECTIVES").at(0)->Color.Equals(bFromTheme ? ThemeAccent : Hud->AccentColor, 1e-6f))
            << bFromTheme;
    }
}
