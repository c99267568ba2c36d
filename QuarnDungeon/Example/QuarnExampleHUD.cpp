/*
 * Turns dungeon events into short timed messages and a few state flags for the example HUD, and
 * supplies the accent colour. BeginPlay binds to the world's dungeon, whose events then call the
 * Handle functions by their reflected names; these pass text, colour and duration to ShowMessage.
 * BoundDungeon is shared state: it prevents a second binding to the same dungeon and is where
 * ThemeAccentColor finds the theme. Messages hold absolute world times, so PruneMessages must be
 * given a time from that same clock.
 */
#include "Example/QuarnExampleHUD.h"

#include "Core/MathUtility.h"
#include "Object/CoreStructs.h"
#include "Props/QuarnTheme.h"
#include "Render/Canvas.h"
#include "World/QuarnDungeon.h"
#include "World/QuarnLayoutReflection.h"
#include "World/QuarnLibrary.h"
#include "World/Texture.h"
#include "World/World.h"

#include <algorithm>

QUARN_IMPLEMENT_CLASS(AQuarnExampleHUD, "QuarnDungeon");

namespace
{
const FLinearColor BuiltColor(0.8f, 0.85f, 1.0f, 1.0f);
const FLinearColor FailedColor(1.0f, 0.4f, 0.3f, 1.0f);
const FLinearColor GoalColor(0.3f, 1.0f, 0.8f, 1.0f);
const FLinearColor TreasureColor(1.0f, 0.82f, 0.3f, 1.0f);
const FLinearColor BossRoomColor(1.0f, 0.35f, 0.3f, 1.0f);
const FLinearColor PlainRoomColor(0.85f, 0.88f, 0.95f, 1.0f);
} // namespace

void AQuarnExampleHUD::RegisterReflection(TClassBuilder<AQuarnExampleHUD>& B)
{
    // Properties in declaration order; all editable.
    B.Property("bShowControls", &AQuarnExampleHUD::bShowControls, CPF_Edit);
    B.Property("bShowMinimap", &AQuarnExampleHUD::bShowMinimap, CPF_Edit);
    B.Property("bHideAll", &AQuarnExampleHUD::bHideAll, CPF_Edit);
    B.Property("Scale", &AQuarnExampleHUD::Scale, CPF_Edit);
    B.Property("bAccentFromTheme", &AQuarnExampleHUD::bAccentFromTheme, CPF_Edit);
    B.Property("AccentColor", &AQuarnExampleHUD::AccentColor, CPF_Edit);
    B.Property("PanelColor", &AQuarnExampleHUD::PanelColor, CPF_Edit);
    B.Property("TextColor", &AQuarnExampleHUD::TextColor, CPF_Edit);
    B.Property("MutedTextColor", &AQuarnExampleHUD::MutedTextColor, CPF_Edit);
    B.Property("DoneColor", &AQuarnExampleHUD::DoneColor, CPF_Edit);
    B.Property("CornerRadius", &AQuarnExampleHUD::CornerRadius, CPF_Edit);
    B.Property("FadeTime", &AQuarnExampleHUD::FadeTime, CPF_Edit);
    // Transient, so the texture is not saved with the object.
    B.Property("MapTexture", &AQuarnExampleHUD::MapTexture, CPF_Transient);

    B.Function("ShowMessage", &AQuarnExampleHUD::ShowMessage, FUNC_Callable, {"Text", "Color", "Seconds"});
    // The example character calls HUD toggles by name, so this string and the next one are part of
    // that contract.
    B.Function("ToggleControls", &AQuarnExampleHUD::ToggleControls);
    B.Function("ToggleMap", &AQuarnExampleHUD::ToggleMap);
    B.Function("ThemeAccentColor", &AQuarnExampleHUD::ThemeAccentColor, FUNC_Pure);

    // The dungeon's events call these by name.
    B.Function("HandleBuilt", &AQuarnExampleHUD::HandleBuilt, FUNC_Callable, {"Dungeon"});
    B.Function("HandleFailed", &AQuarnExampleHUD::HandleFailed, FUNC_Callable, {"Dungeon", "Reasons"});
    B.Function("HandleGoal", &AQuarnExampleHUD::HandleGoal, FUNC_Callable, {"Pawn", "RoomId"});
    B.Function("HandleKey", &AQuarnExampleHUD::HandleKey, FUNC_Callable, {"LockId", "Pawn"});
    B.Function("HandleLock", &AQuarnExampleHUD::HandleLock, FUNC_Callable, {"LockId", "Pawn"});
    B.Function("HandleRoomEntered", &AQuarnExampleHUD::HandleRoomEntered, FUNC_Callable, {"Pawn", "RoomId", "Room"});
    B.Function("HandleTreasure", &AQuarnExampleHUD::HandleTreasure, FUNC_Callable, {"Pawn", "RoomId"});
}

AQuarnExampleHUD::AQuarnExampleHUD() = default;

void AQuarnExampleHUD::BeginPlay()
{
    Super::BeginPlay();
    BindToDungeon();
}

// Can be called repeatedly: without a dungeon it changes nothing, so a later call can still bind,
// and with the dungeon already bound it returns before adding the handlers again. Each name passed
// to AddDynamic must match a function registered in RegisterReflection, so a rename has to be made
// in both places.
void AQuarnExampleHUD::BindToDungeon()
{
    AQuarnDungeon* Dungeon = UQuarnLibrary::GetDungeon(this);
    if (!Dungeon || BoundDungeon.Get() == Dungeon)
    {
        return;
    }
    BoundDungeon = Dungeon;
    Dungeon->OnRoomEntered.AddDynamic(this, "HandleRoomEntered");
    Dungeon->OnKeyCollected.AddDynamic(this, "HandleKey");
    Dungeon->OnLockOpened.AddDynamic(this, "HandleLock");
    Dungeon->OnGoalReached.AddDynamic(this, "HandleGoal");
    Dungeon->OnTreasureOpened.AddDynamic(this, "HandleTreasure");
    Dungeon->OnDungeonBuilt.AddDynamic(this, "HandleBuilt");
    Dungeon->OnDungeonGenerationFailed.AddDynamic(this, "HandleFailed");
}

void AQuarnExampleHUD::ShowMessage(const FText& Text, FLinearColor Color, float Seconds)
{
    const UWorld* World = GetWorld();
    const float Now = World ? float(World->GetTimeSeconds()) : 0.0f;
    // The expiry is an absolute time: a 3 second message shown at 10 expires at 13. Without a
    // world the clock counts as 0.
    Messages.push_back(FQuarnHudMessage{Text, Color, Now + Seconds, Now});
    // Each call adds one message, so dropping the oldest one is enough to keep the list at
    // MaxMessages, even if that one has not expired yet.
    if (Messages.size() > std::size_t(MaxMessages))
    {
        Messages.erase(Messages.begin());
    }
}

void AQuarnExampleHUD::ToggleControls()
{
    bShowControls = !bShowControls;
}

void AQuarnExampleHUD::ToggleMap()
{
    bMapOpen = !bMapOpen;
}

FLinearColor AQuarnExampleHUD::ThemeAccentColor() const
{
    const AQuarnDungeon* Dungeon = BoundDungeon.Get();
    if (!Dungeon || !IsValid(Dungeon->Theme))
    {
        return AccentColor;
    }
    FLinearColor Color = Dungeon->Theme->MapColor;
    const float Max = Color.GetMax();
    // Scales the map colour so that its largest value becomes 0.95; a maximum of 0.5, for example,
    // gives a factor of 1.9. Near-black colours skip this, which also avoids dividing by zero.
    if (Max > 0.01f)
    {
        Color = Color * (0.95f / Max);
    }
    // Blends 12 percent towards white, then sets the opacity to 1 because the scaling and the
    // blend may have changed alpha.
    return FLinearColor::LerpUsingHSV(Color, FLinearColor::White, 0.12f).CopyWithNewOpacity(1.0f);
}

// Even with bAccentFromTheme set, the result falls back to AccentColor while there is no bound
// dungeon or valid theme.
FLinearColor AQuarnExampleHUD::GetAccent() const
{
    return bAccentFromTheme ? ThemeAccentColor() : AccentColor;
}

void AQuarnExampleHUD::PruneMessages(float Now)
{
    // Scans the whole list because durations differ: an 8 second goal message outlives a 2.5
    // second room name added after it. A message whose end time equals Now is kept.
    std::erase_if(Messages, [Now](const FQuarnHudMessage& Message) { return Message.EndTime < Now; });
}

void AQuarnExampleHUD::HandleBuilt(AQuarnDungeon* Dungeon)
{
    ++BuildCount;
    // Goal and treasure progress belongs to one dungeon, so a new build clears both flags.
    bGoalReached = false;
    bTreasureOpened = false;
    const int32 Seed = IsValid(Dungeon) ? Dungeon->GetCurrentSeed() : 0;
    const int32 Rooms = IsValid(Dungeon) ? Dungeon->GetRoomCount() : 0;
    ShowMessage(FText::Format(NSLOCTEXT("Quarn", "New", "Seed {0}: {1} rooms"), Seed, Rooms), BuiltColor, 3.0f);
}

void AQuarnExampleHUD::HandleFailed(AQuarnDungeon* Dungeon, const std::vector<FString>& Reasons)
{
    (void)Dungeon;
    // Only the last reason is shown. The empty check must come first, since back() on an empty
    // vector is undefined.
    ShowMessage(FText::FromString(Reasons.empty() ? FString("Generation failed") : Reasons.back()), FailedColor, 6.0f);
}

void AQuarnExampleHUD::HandleGoal(APawn* Pawn, int32 RoomId)
{
    (void)Pawn;
    (void)RoomId;
    bGoalReached = true;
    ShowMessage(NSLOCTEXT("Quarn", "Goal", "Dungeon cleared!  Press R for a new dungeon."), GoalColor, 8.0f);
}

void AQuarnExampleHUD::HandleKey(int32 LockId, APawn* Pawn)
{
    (void)Pawn;
    // The colour comes from the lock id, so this message and the one for opening the same lock
    // match.
    ShowMessage(NSLOCTEXT("Quarn", "KeyFound", "A key! Its colour shows which door it opens."),
                AQuarnDungeon::GetKeyColor(LockId), 4.0f);
}

void AQuarnExampleHUD::HandleLock(int32 LockId, APawn* Pawn)
{
    (void)Pawn;
    ShowMessage(NSLOCTEXT("Quarn", "LockOpen", "The locked door is open."), AQuarnDungeon::GetKeyColor(LockId), 3.5f);
}

void AQuarnExampleHUD::HandleRoomEntered(APawn* Pawn, int32 RoomId, const FQuarnRoom& Room)
{
    (void)RoomId;
    // Room names are for this player only; a null pawn is nobody's.
    const APlayerController* Owner = GetOwningPlayerController();
    // Goal, key, lock and treasure messages have no such filter and appear whichever pawn caused
    // them.
    if (!IsValid(Owner) || !Pawn || Owner->GetPawn() != Pawn)
    {
        return;
    }
    FLinearColor Color = PlainRoomColor;
    switch (Room.Role)
    {
    case EQuarnRoomRole::Boss: Color = BossRoomColor; break;
    case EQuarnRoomRole::Treasure: Color = TreasureColor; break;
    // A key room takes the colour of the key it holds, the same lookup the key and lock messages
    // use; roles not listed keep the plain colour.
    case EQuarnRoomRole::Key: Color = AQuarnDungeon::GetKeyColor(Room.KeyId); break;
    default: break;
    }
    ShowMessage(UQuarnLibrary::GetRoomDisplayName(Room), Color, 2.5f);
}

void AQuarnExampleHUD::HandleTreasure(APawn* Pawn, int32 RoomId)
{
    (void)Pawn;
    (void)RoomId;
    bTreasureOpened = true;
    ShowMessage(NSLOCTEXT("Quarn", "Treasure", "Treasure found!"), TreasureColor, 3.5f);
}
