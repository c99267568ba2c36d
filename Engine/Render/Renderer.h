#pragma once

#include "Core/CoreTypes.h"
#include "Core/IntPoint.h"
#include "Render/Canvas.h"
#include "Render/Font.h"
#include "Render/Image.h"
#include "Render/RenderScene.h"

#include <memory>
#include <vector>

struct SDL_Window;

// The OpenGL 3.3 core renderer. Every frame it draws a render scene (lit meshes and
// instanced meshes, fog, debug lines) and then a canvas over it into an offscreen
// frame buffer; in window mode it then copies that to the window and presents it.
// There is no renderer in -nullrender runs: callers simply never create one.
//
// Contexts come from SDL: in Offscreen mode the window is a hidden stand-in for the
// context and nothing is shown; when SDL_VIDEODRIVER is not set, Offscreen mode asks for
// SDL's "offscreen" driver (EGL, no display server needed). GL functions are loaded
// through SDL's get-proc-address; no loader library is linked. Game thread only; one
// renderer at a time per process.

enum class ERenderWindowMode : uint8
{
    Offscreen,
    Window,
};

struct FRendererSettings
{
    ERenderWindowMode Mode = ERenderWindowMode::Offscreen;
    // The frame size: the window's size, or the offscreen frame's.
    int32 Width = 1280;
    int32 Height = 720;
    FString Title = "Quarn";
    bool bVSync = false;
};

// Counts for tests and diagnostics.
struct FRenderStats
{
    int32 ResidentMeshes = 0;
    int32 ResidentInstanceBuffers = 0;
    int32 ResidentTextures = 0;
    int32 GlyphPages = 0;
    // Texture uploads since the renderer was made (a texture is uploaded when first
    // seen and again each time its revision moves).
    int32 TextureUploads = 0;
    // Of the last frame drawn.
    int32 MeshDrawCalls = 0;
    int32 InstancesDrawn = 0;
    int32 PointLightsUsed = 0;
    int32 CanvasDrawCalls = 0;
    // The first GL error the last frame raised (0 for none).
    uint32 GLError = 0;
};

class FRenderer
{
public:
    // Null, with the reason in OutError, when no GL 3.3 core context can be had.
    // Fonts must outlive the renderer.
    static std::unique_ptr<FRenderer> Create(const FRendererSettings& Settings, FFontLibrary& Fonts,
                                             FString& OutError);
    ~FRenderer();
    FRenderer(const FRenderer&) = delete;
    FRenderer& operator=(const FRenderer&) = delete;

    ERenderWindowMode GetMode() const;
    // The window's drawable size, or the offscreen frame's size.
    FIntPoint GetFrameSize() const;
    // Resizes the window or the offscreen frame (each side clamped to 1..8192).
    void SetFrameSize(int32 Width, int32 Height);

    // Draws one frame at the frame size: the scene, then the canvas when given (build
    // the canvas at GetFrameSize()). In window mode the frame is shown.
    void RenderFrame(const FRenderScene& Scene, const FCanvas* Canvas);

    // The pixels of the last RenderFrame (an ordinary screenshot); false before the
    // first frame.
    bool ReadFrame(FImage& OutImage);

    // Draws one frame at Width x Height into a separate target and reads it back, for
    // screenshots at a requested size; the window and the last frame are untouched.
    // Build the canvas at that size. False for a side outside 1..8192.
    bool RenderToImage(const FRenderScene& Scene, const FCanvas* Canvas, int32 Width, int32 Height,
                       FImage& OutImage);

    // Waits until the GPU has finished every frame asked for (for timing).
    void Finish();

    // The SDL window (a hidden stand-in in Offscreen mode); input stays with the
    // caller.
    SDL_Window* GetWindow() const;
    // The GL renderer string, e.g. "llvmpipe (LLVM 15.0.6, 256 bits)".
    const FString& GetDeviceName() const;
    FRenderStats GetStats() const;

    // One entry per mesh draw of the last scene drawn (by RenderFrame or
    // RenderToImage): 1 when the draw reached the picture, 0 when it was hidden, had
    // nothing to draw or lay wholly outside the view. What a component's "recently
    // rendered" test reads.
    const std::vector<uint8>& GetDrawnMeshes() const;

    struct FImpl;

private:
    explicit FRenderer(std::unique_ptr<FImpl> InImpl);
    std::unique_ptr<FImpl> Impl;
};
