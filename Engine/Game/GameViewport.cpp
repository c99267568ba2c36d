/*
 * Draws the local player's view with its HUD once a frame and writes requested screenshots to
 * disk. Requests only fill a slot, a file-wide one for shots of the frame and one in the viewport
 * for shots at a chosen size; the next Draw empties both and writes the files after the window's
 * frame. One viewport can exist at a time, and the free functions reach it through a global
 * pointer that Create sets and the destructor clears.
 */
#include "Game/GameViewport.h"

#include "Core/Format.h"
#include "Game/GameFramework.h"
#include "Game/RenderTextures.h"
#include "Object/ObjectLog.h"
#include "World/World.h"

#include <cmath>
#include <filesystem>

namespace
{
// Not owning: the caller of Create holds the viewport.
FGameViewport* GCurrentViewport = nullptr;

struct FFrameShotRequest
{
    FString Filename;
    bool bShowUI = true;
};
// Holds one request, so a second one made before the next Draw replaces the first.
std::optional<FFrameShotRequest> GFrameShot;

bool EndsWithPng(const FString& Name)
{
    // Without this check the unsigned subtraction below would wrap for short names.
    if (Name.size() < 4)
    {
        return false;
    }
    FString Tail = Name.substr(Name.size() - 4);
    for (char& C : Tail)
    {
        C = static_cast<char>(C >= 'A' && C <= 'Z' ? C - 'A' + 'a' : C);
    }
    return Tail == ".png";
}

// Name_00000.png, Name_00001.png, ...: the first not yet on disk.
FString WithFreeSuffix(const FString& Filename)
{
    // With Shot_00000.PNG on disk, "Shot.PNG" gives Shot_00001.PNG: the extension keeps its case.
    // A name not ending in .png gets the number at its end.
    const bool bPng = EndsWithPng(Filename);
    const FString Stem = bPng ? Filename.substr(0, Filename.size() - 4) : Filename;
    const FString Extension = bPng ? Filename.substr(Filename.size() - 4) : FString();
    std::error_code Ignored;
    for (int32 Number = 0; Number < 100000; ++Number)
    {
        const FString Candidate = Stem + Printf("_%05d", Number) + Extension;
        // The error_code overload does not throw; a path that cannot be examined counts as free.
        if (!std::filesystem::exists(std::filesystem::path(Candidate), Ignored))
        {
            return Candidate;
        }
    }
    // With all 100000 numbers taken, the last name is used again.
    return Stem + "_99999" + Extension;
}

bool WriteShot(const FString& Filename, const FImage& Image)
{
    std::error_code Error;
    const std::filesystem::path Path(Filename);
    if (Path.has_parent_path())
    {
        // A failure here is not reported by itself; it shows when WritePng cannot write the file.
        std::filesystem::create_directories(Path.parent_path(), Error);
    }
    if (!WritePng(Filename, Image))
    {
        LogObjectError("Screenshot not written: cannot write " + Filename);
        return false;
    }
    return true;
}
} // namespace

FViewport* GetGameViewport(const UWorld* World)
{
    return World && GCurrentViewport && GCurrentViewport->GetWorld() == World ? GCurrentViewport : nullptr;
}

FHighResScreenshotConfig& GetHighResScreenshotConfig()
{
    static FHighResScreenshotConfig Config;
    return Config;
}

bool FScreenshotRequest::RequestScreenshot(const FString& Filename, bool bShowUI, bool bAddFilenameSuffix)
{
    if (!GCurrentViewport)
    {
        LogObjectError("Screenshot refused: nothing is rendered (-nullrender or no GL context), " +
                       (Filename.empty() ? FString("no file") : Filename) + " not taken");
        return false;
    }
    if (Filename.empty())
    {
        LogObjectError("Screenshot refused: no file name");
        return false;
    }
    // The free name is picked now, against the files on disk at the time of the request, not when
    // the shot is written.
    GFrameShot = FFrameShotRequest{bAddFilenameSuffix ? WithFreeSuffix(Filename) : Filename, bShowUI};
    return true;
}

bool FScreenshotRequest::IsScreenshotRequested()
{
    return GFrameShot.has_value();
}

void FScreenshotRequest::Reset()
{
    GFrameShot.reset();
}

std::unique_ptr<FGameViewport> FGameViewport::Create(UWorld* World, const FRendererSettings& Settings,
                                                     FString& OutError)
{
    if (GCurrentViewport)
    {
        OutError = "a game viewport exists already";
        return nullptr;
    }
    std::unique_ptr<FGameViewport> Viewport(new FGameViewport());
    Viewport->World = World;
    Viewport->Fonts = std::make_unique<FFontLibrary>();
    Viewport->Renderer = FRenderer::Create(Settings, *Viewport->Fonts, OutError);
    if (!Viewport->Renderer)
    {
        return nullptr;
    }
    const FIntPoint Size = Viewport->Renderer->GetFrameSize();
    Viewport->Canvas = std::make_unique<FCanvas>(Size.X, Size.Y, Viewport->Fonts.get());
    // Set only once everything is built, so a failed Create leaves no current viewport and can be
    // tried again.
    GCurrentViewport = Viewport.get();
    return Viewport;
}

FGameViewport::~FGameViewport()
{
    // A viewport that failed in Create was never current, so its destruction leaves the pending
    // request alone.
    if (GCurrentViewport == this)
    {
        GCurrentViewport = nullptr;
        // A request nobody will take any more.
        GFrameShot.reset();
    }
    // The renderer goes before the fonts it draws with (member order).
    Renderer.reset();
}

FIntPoint FGameViewport::GetSizeXY() const
{
    return Renderer->GetFrameSize();
}

bool FGameViewport::TakeHighResScreenShot()
{
    const FHighResScreenshotConfig& Config = GetHighResScreenshotConfig();
    const FIntPoint Frame = GetSizeXY();
    // A multiplier that is not finite becomes 0, which the range check below refuses. With no
    // resolution set, a 1280 x 720 frame and a multiplier of 2 give 2560 x 1440.
    const float Multiplier = std::isfinite(Config.ResolutionMultiplier) ? Config.ResolutionMultiplier : 0.0f;
    const double Width = double(Config.ResolutionX > 0 ? Config.ResolutionX : Frame.X) * Multiplier;
    const double Height = double(Config.ResolutionY > 0 ? Config.ResolutionY : Frame.Y) * Multiplier;
    if (Config.Filename.empty())
    {
        LogObjectError("Screenshot refused: no file name");
        return false;
    }
    // Checked as doubles before rounding, so the casts to int32 below cannot overflow.
    if (!(Width >= 1.0 && Height >= 1.0 && Width <= FRenderTexture::MaxSize && Height <= FRenderTexture::MaxSize))
    {
        LogObjectError(Printf("Screenshot refused: %.0f x %.0f is outside 1..%d, ", Width, Height,
                              FRenderTexture::MaxSize) +
                       Config.Filename + " not taken");
        return false;
    }
    FPendingShot Shot;
    Shot.Filename = Config.Filename;
    Shot.Width = static_cast<int32>(std::lround(Width));
    Shot.Height = static_cast<int32>(std::lround(Height));
    Shot.bShowUI = Config.bShowUI;
    // The settings are copied, so later changes to the config do not touch a queued shot; another
    // call before the next Draw replaces it.
    PendingHighRes = Shot;
    return true;
}

bool DrawPlayerHUD(const UWorld* World, FCanvas& Canvas)
{
    if (APlayerController* Controller = FindLocalPlayerController(World))
    {
        if (AHUD* HUD = Controller->GetHUD(); HUD && !HUD->IsPendingKillPending())
        {
            HUD->PostRender(Canvas);
            return true;
        }
    }
    return false;
}

void FGameViewport::Draw()
{
    LastWritten.clear();
    FRenderView View;
    GetPlayerRenderView(World, View);
    Gatherer.Gather(World, View, Scene);

    const FIntPoint Size = Renderer->GetFrameSize();
    // Both requests are taken before the HUD draws, so one made while it draws waits for the next
    // frame. The resets are needed because a moved-from optional still holds a value.
    std::optional<FPendingShot> HighRes = std::move(PendingHighRes);
    PendingHighRes.reset();
    std::optional<FFrameShotRequest> FrameShot = std::move(GFrameShot);
    GFrameShot.reset();

    // The HUD draws once a frame (its fades advance with each draw). A shot at another
    // size takes this frame's HUD at its own size, and the window shows the last
    // frame's HUD once more.
    std::unique_ptr<FCanvas> ShotCanvas;
    if (HighRes && HighRes->bShowUI && (HighRes->Width != Size.X || HighRes->Height != Size.Y))
    {
        ShotCanvas = std::make_unique<FCanvas>(HighRes->Width, HighRes->Height, Fonts.get());
        DrawPlayerHUD(World, *ShotCanvas);
        // Resetting only on a size change keeps the HUD recorded last frame, which the window is
        // about to show again.
        if (Canvas->GetSizeX() != Size.X || Canvas->GetSizeY() != Size.Y)
        {
            Canvas->Reset(Size.X, Size.Y);
        }
    }
    else
    {
        Canvas->Reset(Size.X, Size.Y);
        DrawPlayerHUD(World, *Canvas);
    }
    Renderer->RenderFrame(Scene, Canvas.get());

    if (FrameShot)
    {
        FImage Image;
        // With the UI, the frame just rendered is read back; without it, the scene is rendered
        // again at the same size with no canvas over it.
        const bool bRead = FrameShot->bShowUI ? Renderer->ReadFrame(Image)
                                              : Renderer->RenderToImage(Scene, nullptr, Size.X, Size.Y, Image);
        if (bRead && WriteShot(FrameShot->Filename, Image))
        {
            LastWritten.push_back(FrameShot->Filename);
        }
    }
    if (HighRes)
    {
        // ShotCanvas exists only when the sizes differ; at the frame's own size the window's
        // canvas already holds this frame's HUD and is reused.
        const FCanvas* Over = !HighRes->bShowUI ? nullptr : ShotCanvas ? ShotCanvas.get() : Canvas.get();
        FImage Image;
        // A shot that fails to render or to be written is dropped, not retried, and stays out of
        // LastWritten.
        if (Renderer->RenderToImage(Scene, Over, HighRes->Width, HighRes->Height, Image) &&
            WriteShot(HighRes->Filename, Image))
        {
            LastWritten.push_back(HighRes->Filename);
        }
    }
    GetRenderTextureCache().Prune();
}
