// The example HUD's state: the toast queue on game time, the dungeon's events as
// toasts with their texts, colours and lifetimes, the objective flags, binding to the
// world's dungeon frame by frame, the toggles and the theme accent.

#include "World/DungeonWorldFixture.h"

#include "Example/QuarnExampleHUD.h"
#include "Object/Content.h"
#include "Object/Function.h"
#include "Object/Localization.h"
#include "Props/QuarnTheme.h"
#include "Render/Canvas.h"

#include <gmock/gmock.h>

using ::testing::ElementsAre;

namespace
{
// The package path, a dot, then the name of the object inside that package, which here repeats the
// package's last part.
const FString ThemePath = "/QuarnDungeon/Tests/Themes/DA_Quarn_Theme_Test.DA_Quarn_Theme_Test";

// Colours that were computed rather than copied can differ in the last float digits, so they are
// compared with a small tolerance.
bool NearColor(const FLinearColor& A, const FLinearColor& B)
{
    return A.Equals(B, 1e-5f);
}

// Gives each test one game world and keeps the themes it creates in a list of its own, because
// they are made without a world and would not go away with one.
class QuarnExampleHud : public QuarnDungeonWorldTest
{
protected:
    void SetUp() override
    {
        QuarnDungeonWorldTest::SetUp();
        World = MakeWorld(EWorldType::Game);
    }
    void TearDown() override
    {
        // The worlds go first, so no dungeon outlives the themes it points at.
        for (UWorld* Each : Worlds)
        {
            Each->DestroyWorld();
        }
        // Emptied so that the base teardown, which runs last, does not meet worlds that are
        // already destroyed.
        Worlds.clear();
        for (UObject* Object : Owned)
        {
            Object->MarkPendingKill();
        }
        // The text table is one object shared by the whole process, so entries loaded or added by
        // one test would otherwise show up in the toasts of the next.
        FTextLocalization::Get().Clear();
        QuarnDungeonWorldTest::TearDown();
    }

    // A local player with a pawn and this HUD.
    AQuarnExampleHUD* MakePlayerHud()
    {
        // A dungeon spawned before this call is already bound when it returns. One spawned
        // afterwards is bound only by a later Draw or an explicit BindToDungeon, and events raised
        // before that are lost to the HUD.
        Controller = World->SpawnActor<APlayerController>(nullptr, FTransform());
        Pawn = World->SpawnActor<ADefaultPawn>(nullptr, FTransform(FVector(-5000, 0, 0)));
        // Room toasts depend on this possession, since they appear only for the pawn of the HUD's
        // own controller.
        Controller->Possess(Pawn);
        Controller->ClientSetHUD(AQuarnExampleHUD::StaticClass());
        AQuarnExampleHUD* Hud = Cast<AQuarnExampleHUD>(Controller->GetHUD());
        EXPECT_NE(Hud, nullptr);
        return Hud;
    }
    APawn* OtherPawn() { return World->SpawnActor<ADefaultPawn>(nullptr, FTransform(FVector(5000, 0, 0))); }
    UQuarnTheme* NewTheme(const FLinearColor& MapColor)
    {
        UQuarnTheme* Theme = NewObject<UQuarnTheme>();
        Theme->MapColor = MapColor;
        Owned.push_back(Theme);
        return Theme;
    }
    // One frame of the HUD at this canvas height.
    void Draw(AQuarnExampleHUD* Hud, int32 Rows = 1080)
    {
        // The multiplication comes first, so the integer division loses little: 1080 rows give
        // 1920 columns and 540 give 960.
        FCanvas Canvas(Rows * 16 / 9, Rows);
        Hud->PostRender(Canvas);
    }
    // Returns the toast texts in queue order, oldest first, so one comparison checks content,
    // order and count together.
    static std::vector<FString> Texts(const AQuarnExampleHUD* Hud)
    {
        std::vector<FString> Out;
        for (const FQuarnHudMessage& Message : Hud->Messages)
        {
            Out.push_back(Message.Text.ToString());
        }
        return Out;
    }
    float Now() const { return float(World->GetTimeSeconds()); }

    UWorld* World = nullptr;
    APlayerController* Controller = nullptr;
    APawn* Pawn = nullptr;
    std::vector<UObject*> Owned;
};
} // namespace

// --- The toast queue ---

TEST_F(QuarnExampleHud, AFifthToastPushesTheOldestOut)
{
    AQuarnExampleHUD* Hud = MakePlayerHud();
    World->Tick(0.5f);
    // Text, colour and lifetime all derive from the number, so the fifth toast can be told from
    // the others by each of its fields.
    for (int32 I = 1; I <= 5; ++I)
    {
        Hud->ShowMessage(FText::FromString(std::to_string(I)), FLinearColor(0.1f * I, 0, 0, 1), float(I));
    }
    EXPECT_THAT(Texts(Hud), ElementsAre("2", "3", "4", "5"));
    const FQuarnHudMessage& Last = Hud->Messages.back();
    EXPECT_FLOAT_EQ(Last.StartTime, 0.5f);
    // Shown at 0.5 s with a lifetime of 5 s, so it ends at 5.5 s.
    EXPECT_FLOAT_EQ(Last.EndTime, 5.5f);
    EXPECT_TRUE(NearColor(Last.Color, FLinearColor(0.5f, 0, 0, 1)));
}

TEST_F(QuarnExampleHud, PruningDropsOnlyToastsThatEndedBeforeNow)
{
    AQuarnExampleHUD* Hud = MakePlayerHud();
    // The end times are deliberately unsorted: the survivors must keep their queue order, and a
    // toast ending later must not shield the ones behind it from being dropped.
    for (const float End : {3.0f, 1.0f, 2.0f, 2.5f})
    {
        const FText Text = FText::FromString(std::to_string(End));
        // In this struct the end time comes before the start time. The text is the end time
        // itself, and std::to_string writes it with six decimals.
        Hud->Messages.push_back(FQuarnHudMessage{Text, FLinearColor::White, End, 0.0f});
    }
    Hud->PruneMessages(2.0f); // 2.0 ends exactly now: it stays
    EXPECT_THAT(Texts(Hud), ElementsAre("3.000000", "2.000000", "2.500000"));
    // At 2.75 both 2.0 and 2.5 lie in the past, so just the toast ending at 3.0 remains, although
    // it is the oldest in the queue.
    Hud->PruneMessages(2.75f);
    EXPECT_THAT(Texts(Hud), ElementsAre("3.000000"));
}

TEST_F(QuarnExampleHud, ToastsWithoutLifetimeGoAtTheFirstDrawAfterTheirEnd)
{
    AQuarnExampleHUD* Hud = MakePlayerHud();
    World->Tick(1.0f);
    Hud->ShowMessage(FText::FromString("zero"), FLinearColor::White, 0.0f);
    Hud->ShowMessage(FText::FromString("negative"), FLinearColor::White, -1.0f);
    // Game time is 1.0. The first toast ends at 1.0, which is not before now, so it survives this
    // draw. The second ends at 0.0 and goes.
    Draw(Hud);
    EXPECT_THAT(Texts(Hud), ElementsAre("zero"));
    World->Tick(0.01f);
    EXPECT_THAT(Texts(Hud), ElementsAre("zero")); // only a draw prunes
    Draw(Hud);
    EXPECT_TRUE(Hud->Messages.empty());
}

TEST_F(QuarnExampleHud, ToastsLiveOnGameTimeThroughPauseAndDilation)
{
    AQuarnExampleHUD* Hud = MakePlayerHud();
    Hud->ShowMessage(FText::FromString("one second"), FLinearColor::White, 1.0f);

    World->SetPaused(true);
    for (int32 Frame = 0; Frame < 50; ++Frame)
    {
        World->Tick(0.1f); // five seconds of real time
        Draw(Hud);
    }
    // The toast ends at game time 1.0 and the paused world has stayed at 0, so fifty draws have
    // not removed it.
    EXPECT_EQ(Hud->Messages.size(), 1u);

    World->SetPaused(false);
    World->SetTimeDilation(0.5f);
    for (int32 Frame = 0; Frame < 19; ++Frame)
    {
        World->Tick(0.1f); // 1.9 s real, 0.95 s of game time
        Draw(Hud);
    }
    EXPECT_EQ(Hud->Messages.size(), 1u);
    // Half speed turns this tick into 0.15 s, which takes game time from 0.95 to 1.1 and so past
    // the toast's end at 1.0.
    World->Tick(0.3f); // game time 1.1
    Draw(Hud);
    EXPECT_TRUE(Hud->Messages.empty());
}

TEST_F(QuarnExampleHud, FramesOnlyPruneAndScaleWithACanvasAndWhenShown)
{
    AQuarnExampleHUD* Hud = MakePlayerHud();
    // This toast ended a second before it was shown, so the first draw that prunes at all removes
    // it. Its presence tells whether a frame did any work.
    Hud->ShowMessage(FText::FromString("gone"), FLinearColor::White, -1.0f);
    Hud->DrawHUD(); // no canvas
    Hud->bHideAll = true;
    Draw(Hud, 540);
    EXPECT_EQ(Hud->Messages.size(), 1u);
    // Had the hidden frame at 540 rows been processed, the scale would have become 0.62. It still
    // has its starting value.
    EXPECT_FLOAT_EQ(Hud->UIScale, 1.0f);
    Hud->bHideAll = false;
    Draw(Hud, 540);
    EXPECT_TRUE(Hud->Messages.empty());

    struct FCase
    {
        int32 Rows;
        float Scale;
        float U;
    };
    // The scale is rows / 1080, held between 0.62 and 4, then multiplied by the user's Scale. 540
    // rows give 0.5, raised to 0.62, and 8640 give 8, cut to 4. With Scale 2, 540 rows give 1.24,
    // not 1.0, which shows that the limits apply before the multiplication.
    const FCase Cases[] = {{1080, 1.0f, 1.0f}, {540, 1.0f, 0.62f}, {4320, 1.0f, 4.0f},
                           {8640, 1.0f, 4.0f}, {1080, 1.5f, 1.5f}, {540, 2.0f, 1.24f}};
    for (const FCase& Case : Cases)
    {
        SCOPED_TRACE(testing::Message() << Case.Rows << " rows, scale " << Case.Scale);
        Hud->Scale = Case.Scale;
        Draw(Hud, Case.Rows);
        EXPECT_FLOAT_EQ(Hud->UIScale, Case.U);
    }
}

// --- The dungeon's events ---

TEST_F(QuarnExampleHud, ABuildAnnouncesSeedAndRoomsAndStartsTheObjectivesAfresh)
{
    AQuarnDungeon* D = SpawnDungeon(World, [](AQuarnDungeon& Dungeon) {
        Quiet(Dungeon);
        Dungeon.Theme = LoadObject<UQuarnTheme>(ThemePath);
    });
    AQuarnExampleHUD* Hud = MakePlayerHud();
    ASSERT_EQ(Hud->BoundDungeon.Get(), D); // bound at begin play
    // Both flags are set by hand as if an earlier dungeon had been played, so that their reset by
    // the build can be seen.
    Hud->bGoalReached = true;
    Hud->bTreasureOpened = true;
    World->Tick(2.0f);

    D->GenerateWithSeed(1234567);
    ASSERT_TRUE(D->IsBuilt());
    ASSERT_GT(D->GetRoomCount(), 0);
    ASSERT_EQ(Hud->Messages.size(), 1u);
    const FQuarnHudMessage& Message = Hud->Messages[0];
    // The seed is written with thousands separators, and the room count comes from the dungeon as
    // built, so the test does not depend on how many rooms this seed yields.
    EXPECT_EQ(Message.Text.ToString(), "Seed 1,234,567: " + std::to_string(D->GetRoomCount()) + " rooms");
    EXPECT_TRUE(NearColor(Message.Color, FLinearColor(0.8f, 0.85f, 1.0f, 1.0f)));
    EXPECT_FLOAT_EQ(Message.StartTime, 2.0f);
    EXPECT_FLOAT_EQ(Message.EndTime, 5.0f);
    EXPECT_EQ(Hud->BuildCount, 1);
    EXPECT_FALSE(Hud->bGoalReached);
    EXPECT_FALSE(Hud->bTreasureOpened);

    // A negative seed is shown with its sign and not grouped, as it has a single digit. A second
    // build raises the count rather than restarting it.
    D->GenerateWithSeed(-5);
    EXPECT_EQ(Hud->BuildCount, 2);
    EXPECT_EQ(Hud->Messages.back().Text.ToString(), "Seed -5: " + std::to_string(D->GetRoomCount()) + " rooms");
}

TEST_F(QuarnExampleHud, ABuildBeforeAnyRevisionShowsTheSeedProperty)
{
    AQuarnDungeon* D = SpawnDungeon(World, [](AQuarnDungeon& Dungeon) {
        Quiet(Dungeon);
        Dungeon.Seed = 42000;
    });
    AQuarnExampleHUD* Hud = MakePlayerHud();
    D->NetState.Seed = 7; // not yet in force: revision 0
    // Raised by hand without any generation, so the layout is empty and the toast reports 0 rooms.
    // At revision 0 the replicated seed 7 is ignored in favour of the property, 42000.
    D->OnDungeonBuilt.Broadcast(D);
    EXPECT_THAT(Texts(Hud), ElementsAre("Seed 42,000: 0 rooms"));
}

TEST_F(QuarnExampleHud, EventsBecomeToastsWithTheirTextColourAndLifetime)
{
    AQuarnDungeon* D = SpawnDungeon(World, Quiet);
    AQuarnExampleHUD* Hud = MakePlayerHud();
    APawn* Other = OtherPawn();
    World->Tick(1.0f);

    struct FCase
    {
        const char* Name;
        // Each event is raised by a closure over this test's locals, held by reference, so a case
        // may run only while the test itself is running.
        std::function<void()> Raise;
        FString Text;
        FString Key; // empty: a plain text
        FLinearColor Color;
        float Seconds;
    };
    // Key colours repeat after eight: lock 9 takes colour 9 - 8 = 1, and lock -1 wraps upward to 7
    // instead of giving a negative index. Lifetimes are part of each case, because the events
    // differ in how long their toast stays.
    const std::vector<FCase> Cases = {
        {"failure shows its last reason", [&] { D->OnDungeonGenerationFailed.Broadcast(D, {"first", "second"}); },
         "second", "", FLinearColor(1.0f, 0.4f, 0.3f, 1.0f), 6.0f},
        {"failure without reasons", [&] { D->OnDungeonGenerationFailed.Broadcast(D, {}); }, "Generation failed", "",
         FLinearColor(1.0f, 0.4f, 0.3f, 1.0f), 6.0f},
        {"another player's key", [&] { D->OnKeyCollected.Broadcast(3, Other); },
         "A key! Its colour shows which door it opens.", "KeyFound", AQuarnDungeon::GetKeyColor(3), 4.0f},
        {"a key without a finder, lock -1 takes colour 7", [&] { D->OnKeyCollected.Broadcast(-1, nullptr); },
         "A key! Its colour shows which door it opens.", "KeyFound", AQuarnDungeon::GetKeyColor(7), 4.0f},
        {"lock 9 takes colour 1", [&] { D->OnLockOpened.Broadcast(9, Pawn); }, "The locked door is open.", "LockOpen",
         AQuarnDungeon::GetKeyColor(1), 3.5f},
        {"goal", [&] { D->OnGoalReached.Broadcast(Other, 4); }, "Dungeon cleared!  Press R for a new dungeon.", "Goal",
         FLinearColor(0.3f, 1.0f, 0.8f, 1.0f), 8.0f},
        {"treasure", [&] { D->OnTreasureOpened.Broadcast(Other, 2); }, "Treasure found!", "Treasure",
         FLinearColor(1.0f, 0.82f, 0.3f, 1.0f), 3.5f},
    };
    for (const FCase& Case : Cases)
    {
        SCOPED_TRACE(Case.Name);
        // The queue is emptied first, so the single toast found afterwards must come from this
        // case's event.
        Hud->Messages.clear();
        Case.Raise();
        ASSERT_EQ(Hud->Messages.size(), 1u);
        const FQuarnHudMessage& Message = Hud->Messages[0];
        EXPECT_EQ(Message.Text.ToString(), Case.Text);
        // A failure toast shows the generator's own words and so carries no key, while the others
        // must be looked up by key to be translatable.
        EXPECT_EQ(Message.Text.GetKey(), Case.Key);
        if (!Case.Key.empty())
        {
            EXPECT_EQ(Message.Text.GetNamespace(), "Quarn");
        }
        EXPECT_TRUE(NearColor(Message.Color, Case.Color));
        EXPECT_FLOAT_EQ(Message.StartTime, 1.0f);
        EXPECT_FLOAT_EQ(Message.EndTime, 1.0f + Case.Seconds);
    }
    EXPECT_NE(AQuarnDungeon::GetKeyColor(7), AQuarnDungeon::GetKeyColor(1)); // the cases tell them apart
}

TEST_F(QuarnExampleHud, GoalAndTreasureTickTheirObjectivesForAnyPlayer)
{
    AQuarnDungeon* D = SpawnDungeon(World, Quiet);
    AQuarnExampleHUD* Hud = MakePlayerHud();
    D->OnGoalReached.Broadcast(OtherPawn(), 1);
    EXPECT_TRUE(Hud->bGoalReached);
    EXPECT_FALSE(Hud->bTreasureOpened);
    // Neither the finder nor the player matters for the objectives: a null pawn counts as well.
    // The earlier goal has left the treasure flag alone, so each event ticks only its own
    // objective.
    D->OnTreasureOpened.Broadcast(nullptr, 2);
    EXPECT_TRUE(Hud->bTreasureOpened);
    EXPECT_EQ(Hud->BuildCount, 0);
}

TEST_F(QuarnExampleHud, RoomsAreNamedOnlyForThisPlayersOwnPawn)
{
    AQuarnDungeon* D = SpawnDungeon(World, Quiet);
    AQuarnExampleHUD* Hud = MakePlayerHud();
    FQuarnRoom Room;
    Room.Role = EQuarnRoomRole::Boss;

    D->OnRoomEntered.Broadcast(OtherPawn(), 0, Room);
    // A null pawn must not pass for this player's pawn either, although both calls name a room
    // that would otherwise earn a toast.
    D->OnRoomEntered.Broadcast(nullptr, 0, Room);
    EXPECT_TRUE(Hud->Messages.empty());

    struct FCase
    {
        EQuarnRoomRole Role;
        int32 KeyId;
        FString Name;
        FLinearColor Color;
    };
    // The key id counts for key rooms only, and it wraps over the same eight colours as the key
    // toasts: 10 and 2 look alike.
    const FCase Cases[] = {
        {EQuarnRoomRole::Boss, -1, "Boss Chamber", FLinearColor(1.0f, 0.35f, 0.3f, 1.0f)},
        {EQuarnRoomRole::Treasure, -1, "Treasure Vault", FLinearColor(1.0f, 0.82f, 0.3f, 1.0f)},
        {EQuarnRoomRole::Key, 2, "Key Room", AQuarnDungeon::GetKeyColor(2)},
        {EQuarnRoomRole::Key, 10, "Key Room", AQuarnDungeon::GetKeyColor(2)},
        {EQuarnRoomRole::Start, -1, "Entrance", FLinearColor(0.85f, 0.88f, 0.95f, 1.0f)},
        {EQuarnRoomRole::Normal, -1, "Side Room", FLinearColor(0.85f, 0.88f, 0.95f, 1.0f)},
    };
    for (const FCase& Case : Cases)
    {
        SCOPED_TRACE(Case.Name);
        Hud->Messages.clear();
        Room.Role = Case.Role;
        Room.KeyId = Case.KeyId;
        // The dungeon has not been generated, so there is no room 3 to look up. Name and colour
        // must come from the room passed with the event.
        D->OnRoomEntered.Broadcast(Pawn, 3, Room);
        ASSERT_EQ(Hud->Messages.size(), 1u);
        EXPECT_EQ(Hud->Messages[0].Text.ToString(), Case.Name);
        EXPECT_TRUE(NearColor(Hud->Messages[0].Color, Case.Color));
        EXPECT_FLOAT_EQ(Hud->Messages[0].EndTime - Hud->Messages[0].StartTime, 2.5f);
    }
}

TEST_F(QuarnExampleHud, AHudWithoutAPlayerNamesNoRooms)
{
    AQuarnDungeon* D = SpawnDungeon(World, Quiet);
    AQuarnExampleHUD* Hud = World->SpawnActor<AQuarnExampleHUD>();
    ASSERT_EQ(Hud->BoundDungeon.Get(), D);
    D->OnRoomEntered.Broadcast(OtherPawn(), 0, FQuarnRoom());
    // This HUD has no controller and therefore no pawn. Comparing the null visitor with the null
    // pawn would call them equal, so the HUD has to rule out the missing pawn first.
    D->OnRoomEntered.Broadcast(nullptr, 0, FQuarnRoom());
    EXPECT_TRUE(Hud->Messages.empty());
    D->OnKeyCollected.Broadcast(0, nullptr); // the others still show
    EXPECT_EQ(Hud->Messages.size(), 1u);
}

TEST_F(QuarnExampleHud, ToastTextsComeFromTheGamesTextTable)
{
    AQuarnDungeon* D = SpawnDungeon(World, Quiet);
    AQuarnExampleHUD* Hud = MakePlayerHud();
    FString Error;
    ASSERT_TRUE(LoadTextLocalization("Quarn", &Error)) << Error;
    // The built-in wording is different, so reading "Door open" later proves that the toast was
    // looked up in the table by namespace and key.
    FTextLocalization::Get().AddText("Quarn", "LockOpen", "Door open");

    FQuarnRoom Vault;
    Vault.Role = EQuarnRoomRole::Treasure;
    D->OnLockOpened.Broadcast(0, nullptr);
    D->OnGoalReached.Broadcast(nullptr, 0);
    D->OnTreasureOpened.Broadcast(nullptr, 0);
    D->OnRoomEntered.Broadcast(Pawn, 0, Vault);
    // The treasure toast and the treasure room's name share their key, so the table
    // must not name either of them.
    EXPECT_THAT(Texts(Hud), ElementsAre("Door open", "Dungeon cleared!  Press R for a new dungeon.", "Treasure found!",
                                        "Treasure Vault"));
}

// --- Binding ---

TEST_F(QuarnExampleHud, ADungeonAppearingLaterIsBoundAtTheNextFrameAndOnlyOnce)
{
    AQuarnExampleHUD* Hud = MakePlayerHud();
    Hud->BindToDungeon();
    Draw(Hud); // nothing to bind: harmless
    EXPECT_EQ(Hud->BoundDungeon.Get(), nullptr);

    AQuarnDungeon* D = SpawnDungeon(World, Quiet);
    D->OnKeyCollected.Broadcast(0, nullptr);
    EXPECT_TRUE(Hud->Messages.empty()); // not bound before a frame
    Draw(Hud);
    Draw(Hud);
    // Two frames and this explicit call all try to bind the same dungeon. A repeated binding would
    // show as more than one toast for the next key.
    Hud->BindToDungeon();
    EXPECT_EQ(Hud->BoundDungeon.Get(), D);
    D->OnKeyCollected.Broadcast(0, nullptr);
    EXPECT_EQ(Hud->Messages.size(), 1u); // one binding, however many frames

    // Every handler is bound.
    D->OnRoomEntered.Broadcast(Pawn, 0, FQuarnRoom());
    D->OnLockOpened.Broadcast(0, nullptr);
    D->OnGoalReached.Broadcast(nullptr, 0);
    D->OnTreasureOpened.Broadcast(nullptr, 0);
    D->OnDungeonBuilt.Broadcast(D);
    D->OnDungeonGenerationFailed.Broadcast(D, {});
    EXPECT_EQ(Hud->Messages.size(), 4u); // seven toasts, the last four kept
    // The build toast could be confused with another by count alone, so the counter confirms that
    // the build handler ran, and ran once.
    EXPECT_EQ(Hud->BuildCount, 1);
    EXPECT_EQ(Texts(Hud).back(), "Generation failed");
}

TEST_F(QuarnExampleHud, AReplacementDungeonIsBoundAtTheNextFrame)
{
    AQuarnDungeon* First = SpawnDungeon(World, Quiet);
    AQuarnExampleHUD* Hud = MakePlayerHud();
    ASSERT_EQ(Hud->BoundDungeon.Get(), First);

    // With two dungeons present the HUD stays with the one it has. Events of the second must not
    // reach it, which the unchanged queue shows.
    AQuarnDungeon* Second = SpawnDungeon(World, Quiet);
    Draw(Hud); // the first is still the world's dungeon
    EXPECT_EQ(Hud->BoundDungeon.Get(), First);
    Second->OnKeyCollected.Broadcast(0, nullptr);
    EXPECT_TRUE(Hud->Messages.empty());

    // Destroying the first is what frees the HUD to look again. It moves over at the next draw,
    // not at the moment of the destruction.
    First->Destroy();
    Draw(Hud);
    EXPECT_EQ(Hud->BoundDungeon.Get(), Second);
    Second->OnKeyCollected.Broadcast(0, nullptr);
    EXPECT_EQ(Hud->Messages.size(), 1u);
}

// --- Toggles and scripts ---

TEST_F(QuarnExampleHud, TogglesAndToastsAreCallableByName)
{
    AQuarnExampleHUD* Hud = MakePlayerHud();
    EXPECT_TRUE(Hud->bShowControls);
    EXPECT_FALSE(Hud->bMapOpen);
    ASSERT_TRUE(CallFunctionByName(Hud, "ToggleControls"));
    ASSERT_TRUE(CallFunctionByName(Hud, "ToggleMap"));
    EXPECT_FALSE(Hud->bShowControls);
    EXPECT_TRUE(Hud->bMapOpen);
    Hud->ToggleControls();
    Hud->ToggleMap();
    EXPECT_TRUE(Hud->bShowControls);
    EXPECT_FALSE(Hud->bMapOpen);

    World->Tick(0.25f);
    // Arguments go in parameter order, and the result converts to false with a reason in Error if
    // the call could not be made. Shown at 0.25 s for 2 s, the toast ends at 2.25 s.
    const FCallResult Call = CallFunctionByName(Hud, "ShowMessage", NSLOCTEXT("Quarn", "Shot", "Say cheese"),
                                                FLinearColor(0.1f, 0.2f, 0.3f, 1.0f), 2.0f);
    ASSERT_TRUE(Call) << Call.Error;
    ASSERT_EQ(Hud->Messages.size(), 1u);
    EXPECT_EQ(Hud->Messages[0].Text.ToString(), "Say cheese");
    EXPECT_FLOAT_EQ(Hud->Messages[0].EndTime, 2.25f);
}

// --- Theme accent ---

TEST_F(QuarnExampleHud, ThemeAccentBrightensTheMapColourAndMixesItTowardWhite)
{
    AQuarnExampleHUD* Hud = MakePlayerHud();
    // The half alpha marks the fallback: a computed accent has alpha 1, so an exact match means
    // that the HUD returned its own colour untouched.
    Hud->AccentColor = FLinearColor(0.5f, 0.25f, 0.125f, 0.5f);
    EXPECT_EQ(Hud->ThemeAccentColor(), Hud->AccentColor); // no dungeon

    AQuarnDungeon* D = SpawnDungeon(World, Quiet);
    Hud->BindToDungeon();
    EXPECT_EQ(Hud->ThemeAccentColor(), Hud->AccentColor); // no theme

    // Brightest channel to 0.95, then 12 % of the way to white in HSV (the hue along
    // the shorter arc toward white's hue 0), alpha 1.
    struct FCase
    {
        const char* Name;
        FLinearColor MapColor;
        FLinearColor Expected;
    };
    // Magenta traced: 0.95 / 0.9 scales it to (0.95, 0.1056, 0.5278), with hue 330, saturation
    // 0.8889 and value 0.95. Moving 12 % toward white gives hue 330 + 0.12 x 30 = 333.6,
    // saturation 0.7822 and value 0.956, so the lowest channel is 0.956 x (1 - 0.7822) = 0.2082.
    // Black has nothing to scale and just gains 0.12 in value.
    const FCase Cases[] = {
        {"cool grey-blue, hue 220 turns up toward 360", {0.55f, 0.6f, 0.7f, 1.0f}, {0.775726f, 0.785340f, 0.956f, 1}},
        {"magenta, hue 330, translucent", {0.9f, 0.1f, 0.5f, 0.4f}, {0.956f, 0.208196f, 0.537230f, 1}},
        {"black is not rescaled", {0.0f, 0.0f, 0.0f, 1.0f}, {0.12f, 0.12f, 0.12f, 1}},
        {"max channel 0.01 is not rescaled", {0.005f, 0.01f, 0.0f, 1.0f}, {0.092530f, 0.1288f, 0.015456f, 1}},
    };
    for (const FCase& Case : Cases)
    {
        SCOPED_TRACE(Case.Name);
        D->Theme = NewTheme(Case.MapColor);
        const FLinearColor Accent = Hud->ThemeAccentColor();
        // The comparison yields only true or false, so the channels are printed to make a failure
        // readable.
        EXPECT_TRUE(Accent.Equals(Case.Expected, 2e-5f))
            << Accent.R << ", " << Accent.G << ", " << Accent.B << ", " << Accent.A;
    }

    // The dungeon's own property counts, not the replicated theme.
    D->NetState.Theme = D->Theme;
    D->Theme = nullptr;
    EXPECT_EQ(Hud->ThemeAccentColor(), Hud->AccentColor);
}
