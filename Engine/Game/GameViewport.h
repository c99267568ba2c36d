#pragma once

// The game viewport: the window (or offscreen frame) a world is drawn to, and the
// engine's screenshots.
//
// Each Draw: the world's scene seen from the first local player's camera
// (WorldScene.h), then that player's HUD, which records into a canvas reset to the
// frame size (AHUD::PostRender), drawn over the scene; then any screenshot asked for
// since the last frame is taken and written as PNG.
//
// Screenshots, as a harness takes them:
//
//     FHighResScreenshotConfig& Config = GetHighResScreenshotConfig();
//     Config.SetResolution(1920, 1080, 1.0f);
//     Config.SetFilename(Path);
//     if (FViewport* Viewport = GetGameViewport(World))
//     {
//         Viewport->TakeHighResScreenShot();           // at the configured size
//     }
//     else
//     {
//         FScreenshotRequest::RequestScreenshot(Path, true, false);   // the frame as shown
//     }
//
// Both return at once; the file lands at the end of the next rendered frame (folders
// are made as needed, an existing file is replaced). Without a viewport (-nullrender,
// a dedicated server, no GL context) there is nothing to take a picture with: a
// request is refused with a message in the object log and returns false.
//
// Game thread only; one game viewport at a time.

#include "Core/CoreTypes.h"
#include "Core/IntPoint.h"
#include "Game/WorldScene.h"
#include "Render/Canvas.h"
#include "Render/Font.h"
#include "Render/Image.h"
#include "Render/RenderScene.h"
#include "Render/Renderer.h"

#include <memory>
#include <optional>

class UWorld;

// What a world is drawn on.
class FViewport
{
public:
    virtual ~FViewport() = default;
    virtual FIntPoint GetSizeXY() const = 0;
    // Takes a shot at the size and to the file of GetHighResScreenshotConfig() at the
    // end of the next frame; false (nothing asked for) for a size outside 1..8192 or no
    // file name.
    virtual bool TakeHighResScreenShot() = 0;
};

// The viewport World is drawn to; null when nothing draws it.
FViewport* GetGameViewport(const UWorld* World);

// The HUD pass: the world's first local player's HUD records into Canvas
// (AHUD::PostRender); false when there is no such HUD. A game that draws nothing
// (-nullrender, no GL context) still runs it every frame into a canvas it drops, so
// HUD state (its bindings, fades) moves as it does on screen; with no fonts, text is
// measured by estimate.
bool DrawPlayerHUD(const UWorld* World, FCanvas& Canvas);

struct FHighResScreenshotConfig
{
    // 0: the viewport's size. The shot is Resolution x ResolutionMultiplier.
    int32 ResolutionX = 0;
    int32 ResolutionY = 0;
    float ResolutionMultiplier = 1.0f;
    FString Filename;
    // Accepted for the callers' sake; this renderer has neither masks nor HDR output.
    bool bMaskEnabled = false;
    bool bCaptureHDR = false;
    // With the HUD drawn over the scene, as the player sees it.
    bool bShowUI = true;

    void SetResolution(int32 X, int32 Y, float Multiplier = 1.0f)
    {
        ResolutionX = X;
        ResolutionY = Y;
        ResolutionMultiplier = Multiplier;
    }
    void SetFilename(const FString& InFilename) { Filename = InFilename; }
    void SetHDRCapture(bool bCapture) { bCaptureHDR = bCapture; }
    void SetMaskEnabled(bool bEnabled) { bMaskEnabled = bEnabled; }
};

FHighResScreenshotConfig& GetHighResScreenshotConfig();

struct FScreenshotRequest
{
    // A picture of the next frame at the frame's size, with or without the HUD. With
    // bAddFilenameSuffix the name gets _NNNNN before ".png", the first number not yet
    // on disk. False, with a message, when there is no game viewport or no file name.
    static bool RequestScreenshot(const FString& Filename, bool bShowUI, bool bAddFilenameSuffix);
    static bool IsScreenshotRequested();
    // Forgets a request not yet taken.
    static void Reset();
};

class FGameViewport : public FViewport
{
public:
    // Makes the renderer (a window, or an offscreen frame) and becomes World's game
    // viewport. Null, with the reason, when no GL 3.3 context can be had.
    static std::unique_ptr<FGameViewport> Create(UWorld* World, const FRendererSettings& Settings,
                                                 FString& OutError);
    ~FGameViewport() override;
    FGameViewport(const FGameViewport&) = delete;
    FGameViewport& operator=(const FGameViewport&) = delete;

    // One frame, and the screenshots asked for before it (see the note at the top).
    void Draw();

    FIntPoint GetSizeXY() const override;
    bool TakeHighResScreenShot() override;

    UWorld* GetWorld() const { return World; }
    FRenderer& GetRenderer() const { return *Renderer; }
    const FRenderScene& GetLastScene() const { return Scene; }
    const FWorldSceneGatherer& GetGatherer() const { return Gatherer; }
    // The files written by the last Draw (for callers that wait for a shot).
    const std::vector<FString>& GetLastWrittenShots() const { return LastWritten; }

private:
    struct FPendingShot
    {
        FString Filename;
        int32 Width = 0;
        int32 Height = 0;
        bool bShowUI = true;
        // The ordinary shot: the frame as shown.
        bool bOfFrame = false;
    };

    FGameViewport() = default;
    void TakeShot(const FPendingShot& Shot);

    UWorld* World = nullptr;
    std::unique_ptr<FFontLibrary> Fonts;
    std::unique_ptr<FRenderer> Renderer;
    FWorldSceneGatherer Gatherer;
    FRenderScene Scene;
    std::unique_ptr<FCanvas> Canvas;
    std::optional<FPendingShot> PendingHighRes;
    std::vector<FString> LastWritten;
};
