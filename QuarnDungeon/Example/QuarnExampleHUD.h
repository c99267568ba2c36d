#pragma once

// AQuarnExampleHUD: the example game's heads-up display. It binds itself to the
// world's dungeon (at begin play and again at the start of every frame, so a dungeon
// spawned or replaced later is picked up), turns the dungeon's events into short
// toasts, keeps the objective flags, the fades and the map cache between frames, and
// draws everything on the engine canvas from a handful of primitives
// (QuarnHudPrimitives.cpp): the frame in QuarnHudDraw.cpp, the map in QuarnHudMap.cpp.
//
// Time: toasts live on the world's game time (they pause and dilate with the game);
// fades run on its real time. Sizes are design pixels for 1080 rows, multiplied by
// UIScale, which each frame computes before anything is drawn. Game thread only.

#include "Core/Color.h"
#include "Core/CoreTypes.h"
#include "Core/Text.h"
#include "Core/Vector2D.h"
#include "Game/GameFramework.h"
#include "Layout/QuarnLayout.h"
#include "Object/Class.h"
#include "Object/WeakObjectPtr.h"
#include "Render/Font.h"

#include <vector>

class AQuarnDungeon;
class APawn;
class UTexture2D;

// One line of the objective list, built afresh every frame.
struct FQuarnHudObjective
{
    bool bDone = false;
    FString Text;
    // A muted "optional" follows the line.
    bool bOptional = false;
};

// One queued toast. Times are the world's game time.
struct FQuarnHudMessage
{
    FText Text;
    // Only red, green and blue are used (the toast's dot).
    FLinearColor Color;
    float EndTime = 0.0f;
    float StartTime = 0.0f;
};

class AQuarnExampleHUD : public AHUD
{
    QUARN_CLASS(AQuarnExampleHUD, AHUD)
public:
    static void RegisterReflection(TClassBuilder<AQuarnExampleHUD>& Builder);

    // The most toasts ever queued; a new one pushes the oldest out.
    static constexpr int32 MaxMessages = 4;

    AQuarnExampleHUD();

    // --- Reflected properties, in declaration order. ---
    bool bShowControls = true;
    bool bShowMinimap = true;
    bool bHideAll = false;
    float Scale = 1.0f; // on top of the automatic scale
    bool bAccentFromTheme = false;
    FLinearColor AccentColor = FLinearColor(1.0f, 0.66f, 0.32f, 1.0f);
    FLinearColor PanelColor = FLinearColor(0.018f, 0.02f, 0.03f, 0.78f);
    FLinearColor TextColor = FLinearColor(0.92f, 0.93f, 0.96f, 1.0f);
    FLinearColor MutedTextColor = FLinearColor(0.56f, 0.6f, 0.68f, 1.0f);
    FLinearColor DoneColor = FLinearColor(0.42f, 0.88f, 0.55f, 1.0f);
    float CornerRadius = 10.0f; // unscaled pixels
    float FadeTime = 0.25f;     // seconds a fade takes at the normal rate

    // --- Actor overrides. ---
    void BeginPlay() override;
    void DrawHUD() override;

    // Binds the handlers to the world's first dungeon unless it is the one bound
    // already. Bindings made on an earlier dungeon stay until that dungeon goes.
    void BindToDungeon();

    // Queues a toast for Seconds of game time (at most MaxMessages are kept).
    void ShowMessage(const FText& Text, FLinearColor Color, float Seconds);
    void ToggleControls();
    void ToggleMap();
    // The bound dungeon's theme map colour, brightened and mixed a little toward
    // white; AccentColor without a dungeon or theme.
    FLinearColor ThemeAccentColor() const;
    // Drops the toasts that ended before Now (one ending exactly at Now stays).
    void PruneMessages(float Now);

    // --- Drawing primitives, in screen pixels; sizes given in design pixels are
    // multiplied by UIScale. They draw into Canvas and do nothing without one. ---

    // The HUD font at Size design points: at least 1 point once scaled.
    FFontDesc GetHudFont(float Size, bool bBold) const;
    // Measured with the canvas's fonts while drawing; otherwise estimated.
    FVector2D MeasureText(const FString& Text, const FFontDesc& Font) const;
    // Moves Fade linearly toward the target (1 or 0) at 1 / FadeTime per second and
    // returns it eased in and out.
    float EaseFade(float& Fade, bool bTarget, float DeltaTime) const;
    void DrawRoundedRect(const FVector2D& Position, const FVector2D& Size, float Radius, const FLinearColor& Color);
    void DrawPanel(const FVector2D& Position, const FVector2D& Size, float Alpha, bool bAccentStrip);
    // Text with a drop shadow straight below it.
    void DrawLabel(const FString& Text, const FVector2D& Position, const FFontDesc& Font, const FLinearColor& Color,
                   float Alpha);
    // A key badge; returns its width.
    float DrawKeyCap(const FString& KeyText, const FVector2D& Position, float Alpha);
    void DrawCheckbox(const FVector2D& Position, float Side, bool bDone, float Alpha);

    // The accent of headings and strips: the theme's when bAccentFromTheme is set.
    FLinearColor GetAccent() const;

    // One floor of the bound dungeon's layout (the floor the owning pawn stands on)
    // with its header and the pawn's marker, fitted into a Side x Side square whose
    // top-left is Position. The image is rendered once per build and floor. Draws
    // nothing without a built dungeon, without a pawn or at Alpha 0.01 or less.
    void DrawMap(const FVector2D& Position, float Side, bool bFullMap, float Alpha);

    // --- Remembered state. ---
    TWeakObjectPtr<AQuarnDungeon> BoundDungeon;
    int32 MapTextureBuild = -1; // BuildCount the map image was rendered for
    int32 MapTextureFloor = -1; // floor the map image shows
    int32 BuildCount = 0;       // OnDungeonBuilt events seen
    bool bMapOpen = false;
    float UIScale = 1.0f; // set by each frame before it draws
    bool bGoalReached = false;
    bool bTreasureOpened = false;
    float PanelFade = 0.0f;
    float ControlsFade = 0.0f;
    float PromptFade = 0.0f;
    float MapFade = 0.0f;
    float OverviewFade = 0.0f;
    float LastDrawTime = -1.0f; // world real time of the last frame; negative before the first
    FString PromptText;         // the last focus prompt, kept while it fades out
    std::vector<FQuarnHudMessage> Messages; // oldest first

protected:
    // The cached map image (transient; reflected so a purge clears it).
    UTexture2D* MapTexture = nullptr;

    // The frame's parts, in drawing order (QuarnHudDraw.cpp); Alpha is the panel fade.
    void DrawDungeonPanel(AQuarnDungeon& Dungeon, float Alpha);
    // Returns the top of the toast column.
    float DrawOverviewBanner(const AQuarnDungeon* Dungeon, bool bOverview, int32 OverviewFloor, float Alpha,
                             float DeltaTime);
    void DrawControls(float Alpha, float DeltaTime);
    void DrawMaps(float Alpha, float DeltaTime);
    void DrawPrompt(bool bActive, float Alpha, float DeltaTime);
    void DrawToasts(float Top, float Now, float Alpha);

    // Handlers of the dungeon's events, called by name.
    void HandleBuilt(AQuarnDungeon* Dungeon);
    void HandleFailed(AQuarnDungeon* Dungeon, const std::vector<FString>& Reasons);
    void HandleGoal(APawn* Pawn, int32 RoomId);
    void HandleKey(int32 LockId, APawn* Pawn);
    void HandleLock(int32 LockId, APawn* Pawn);
    void HandleRoomEntered(APawn* Pawn, int32 RoomId, const FQuarnRoom& Room);
    void HandleTreasure(APawn* Pawn, int32 RoomId);
};
