/*
 * Drives a game viewport from a small test world and checks what comes out: pixels read back from
 * the frame, PNG files written to disk, draw counts and log messages. GlViewport builds a world
 * with a glowing cube and a counting HUD, and its tests change the world or the HUD, call Draw and
 * then inspect the result. Screenshots are requested through process-wide state and written during
 * a later Draw, so the order is request, draw, read. LaunchedRender reaches the same path through
 * the engine loop, where Tick takes the place of Draw, and also covers a run without rendering.
 */
#include "Game/GameViewport.h"
#include "Game/RenderTextures.h"
#include "Launch/EngineLoop.h"
#include "Object/Content.h"
#include "World/LightComponent.h"
#include "World/Texture.h"

#include "BridgeFixture.h"
#include "RenderTestUtil.h"
#include "ScratchDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

// A HUD that paints a green square at the top-left corner and, when given one, a
// texture beside it; it counts its draws.
class AViewportTestHUD : public AHUD
{
    QUARN_CLASS(AViewportTestHUD, AHUD)
public:
    void DrawHUD() override
    {
        ++Draws;
        // Records the canvas size of the latest draw, which lets a test tell a draw at window size
        // from one made at a screenshot's own size.
        LastSize = FIntPoint(Canvas->GetSizeX(), Canvas->GetSizeY());
        Canvas->DrawTile(FVector2D(0, 0), FVector2D(40, 40), FLinearColor(0, 1, 0, 1), ECanvasBlendMode::Opaque);
        if (Texture)
        {
            // Covers x 50 to 90 and y 0 to 40, clear of the green square, so pixel (70, 20) is the
            // middle of the textured tile.
            Canvas->DrawTile(FVector2D(50, 0), FVector2D(40, 40), FLinearColor::White, ECanvasBlendMode::Opaque,
                             GetRenderTexture(Texture));
        }
    }
    // Raw pointer that DrawHUD follows on each draw. A test must set it back to null before the
    // texture is purged.
    UTexture2D* Texture = nullptr;
    int32 Draws = 0;
    FIntPoint LastSize;
};
QUARN_IMPLEMENT_CLASS(AViewportTestHUD, "RenderBridgeTests");

namespace
{
constexpr int32 Width = 320;
constexpr int32 Height = 180;

// With no viewport in existence the request is turned down at once: it returns false, leaves
// nothing pending, and logs one message that names both the switch and the path.
TEST(ScreenshotRequest, RefusedWithAMessageWhenNothingRenders)
{
    FBridgeWorld W;
    FScratchDir Dir;
    FLogCapture Log;
    EXPECT_EQ(GetGameViewport(W.World), nullptr);
    const FString Path = (Dir.Path() / "Screenshots" / "hud_map.png").string();
    EXPECT_FALSE(FScreenshotRequest::RequestScreenshot(Path, true, false));
    EXPECT_FALSE(FScreenshotRequest::IsScreenshotRequested());
    ASSERT_EQ(Log.Messages.size(), 1u);
    EXPECT_NE(Log.Messages[0].find("-nullrender"), FString::npos) << Log.Messages[0];
    EXPECT_NE(Log.Messages[0].find(Path), FString::npos) << Log.Messages[0];
    EXPECT_FALSE(std::filesystem::exists(Path));
}

// A cube that glows red straight ahead of the player's camera, and the test HUD.
class GlViewport : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The last argument 0 keeps a driver already chosen in the environment, so a caller can
        // run these tests on another one.
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        setenv("SDL_AUDIODRIVER", "dummy", 0);
        AViewportTestHUD::StaticClass();
        W = std::make_unique<FBridgeWorld>(EWorldType::Game, AViewportTestHUD::StaticClass());
        W->LookFrom(FVector(0, 0, 0), FRotator(0, 0, 0));
        Glow = NewObject<UMaterial>(nullptr, nullptr, FName("Glow"));
        // Black base with a red emissive parameter makes the cube visible with no light in the
        // world, and its colour independent of lighting.
        Glow->BaseColor = FLinearColor::Black;
        Glow->VectorParameters.push_back({FName("EmissiveColor"), FLinearColor(1, 0, 0, 1)});
        W->Box->MaterialSlots = {{FName("Body"), Glow}};
        // The cube has to stay the last actor spawned here, because the first test finds it again
        // as GetActorList().back().
        W->AddMesh("Cube", FVector(500, 0, 0));

        FRendererSettings Settings;
        Settings.Width = Width;
        Settings.Height = Height;
        FString Error;
        Viewport = FGameViewport::Create(W->World, Settings, Error);
        // The macro returns from SetUp when there is no viewport, either skipping or failing. HUD
        // is then still null, and TearDown runs all the same.
        QUARN_REQUIRE_GL_CONTEXT(Viewport, Error);
        HUD = Cast<AViewportTestHUD>(W->Player->GetHUD());
        ASSERT_NE(HUD, nullptr);
    }
    // Tears down in dependency order: the viewport goes first, since it was created on this world,
    // and the world goes last. The screenshot request and the texture cache are process-wide, so
    // they are emptied here to keep one test's leftovers out of the next.
    void TearDown() override
    {
        Viewport.reset();
        FScreenshotRequest::Reset();
        GetRenderTextureCache().Empty();
        if (Glow)
        {
            Glow->MarkPendingKill();
        }
        W.reset();
    }

    // Reads back the last frame drawn and does not draw one itself, so a test must call Draw
    // first. It also fails the test if the renderer recorded a GL error.
    FImage Frame()
    {
        FImage Image;
        EXPECT_TRUE(Viewport->GetRenderer().ReadFrame(Image));
        EXPECT_EQ(Viewport->GetRenderer().GetStats().GLError, 0u);
        return Image;
    }

    std::unique_ptr<FBridgeWorld> W;
    // Created with no outer object and held by a plain pointer, so TearDown marks it for
    // destruction itself.
    UMaterial* Glow = nullptr;
    std::unique_ptr<FGameViewport> Viewport;
    AViewportTestHUD* HUD = nullptr;
};

// Uses bounds instead of an exact colour, so the check does not depend on how the renderer maps
// full emissive red to a byte.
bool IsRed(const FColor& C)
{
    return C.R > 150 && C.G < 40 && C.B < 40;
}

// Draws three frames of one world and changes one thing between them. The middle pixel follows the
// cube and the camera, while the corner pixel follows the HUD, which shows that the two layers are
// independent.
TEST_F(GlViewport, TheWorldIsDrawnFromThePlayersCameraWithTheHUDOverIt)
{
    EXPECT_EQ(GetGameViewport(W->World), Viewport.get());
    EXPECT_EQ(Viewport->GetSizeXY(), FIntPoint(Width, Height));
    Viewport->Draw();
    EXPECT_EQ(HUD->Draws, 1);
    EXPECT_EQ(HUD->LastSize, FIntPoint(Width, Height));
    const FImage Image = Frame();
    // The cube straight ahead fills the middle; the HUD's square is opaque green over
    // the corner; the rest is the black background.
    EXPECT_TRUE(IsRed(Image.GetPixel(Width / 2, Height / 2))) << ::testing::PrintToString(Image.GetPixel(Width / 2, Height / 2));
    EXPECT_EQ(Image.GetPixel(10, 10), FColor(0, 255, 0, 255));
    EXPECT_EQ(Image.GetPixel(Width - 5, 5), FColor(0, 0, 0, 255));
    ASSERT_EQ(Viewport->GetLastScene().Meshes.size(), 1u);

    // Hidden in game, the cube leaves the picture; the HUD stays.
    W->World->GetActorList().back()->SetActorHiddenInGame(true);
    Viewport->Draw();
    const FImage Hidden = Frame();
    EXPECT_EQ(Hidden.GetPixel(Width / 2, Height / 2), FColor(0, 0, 0, 255));
    EXPECT_EQ(Hidden.GetPixel(10, 10), FColor(0, 255, 0, 255));
    EXPECT_EQ(HUD->Draws, 2);

    // The player turns away: the cube is behind the camera.
    W->World->GetActorList().back()->SetActorHiddenInGame(false);
    // Yaw 180 looks along -X, so the cube at X = 500 ends up behind the camera.
    W->LookFrom(FVector(0, 0, 0), FRotator(0, 180, 0));
    Viewport->Draw();
    EXPECT_EQ(Frame().GetPixel(Width / 2, Height / 2), FColor(0, 0, 0, 255));
}

TEST_F(GlViewport, TheWorldsLampsLightItsMeshes)
{
    // A plain grey surface now: lit only by what the world's lights give it.
    Glow->VectorParameters.clear();
    // With the emissive parameter removed and no lamp yet, the first draw has to be black. That
    // baseline shows that the brightness measured later comes from the lamp.
    Glow->BaseColor = FLinearColor(0.5f, 0.5f, 0.5f, 1);
    Viewport->Draw();
    EXPECT_EQ(Frame().GetPixel(Width / 2, Height / 2), FColor(0, 0, 0, 255));

    // A lamp 2 m in front of the cube's near face.
    APointLight* Lamp = W->World->SpawnActor<APointLight>(APointLight::StaticClass(), FVector(250, 0, 0), FRotator());
    Lamp->PointLightComponent->SetIntensity(5000.0f);
    // The radius of 1000 reaches well past the 200 cm between the lamp and the face, so the face
    // is inside the lamp's range.
    Lamp->PointLightComponent->SetAttenuationRadius(1000.0f);
    Viewport->Draw();
    const FColor Lit = Frame().GetPixel(Width / 2, Height / 2);
    EXPECT_GT(Lit.R, 60) << ::testing::PrintToString(Lit);
    // A lamp left at its default colour on an equal-channel grey must give equal channels, so any
    // tint would show up here.
    EXPECT_EQ(Lit.R, Lit.G);
    EXPECT_EQ(Lit.G, Lit.B);

    // A red lamp colours it; a hidden one leaves it dark again.
    Lamp->PointLightComponent->SetLightColor(FLinearColor(1, 0, 0, 1));
    Viewport->Draw();
    const FColor Red = Frame().GetPixel(Width / 2, Height / 2);
    EXPECT_GT(Red.R, 60);
    // Exactly zero, not merely small: a pure red light has no green to reflect from the grey
    // surface.
    EXPECT_EQ(Red.G, 0);
    Lamp->PointLightComponent->SetVisibility(false);
    Viewport->Draw();
    EXPECT_EQ(Frame().GetPixel(Width / 2, Height / 2), FColor(0, 0, 0, 255));
}

// Uploads must follow the texture's revision, not the number of frames. The test counts uploads
// over repeated draws, changes the texels once, counts again, and finally destroys the texture to
// see both caches let go.
TEST_F(GlViewport, AWorldTextureIsUploadedOncePerRevision)
{
    UTexture2D* Texture = UTexture2D::CreateTransient(2, 2);
    ASSERT_NE(Texture, nullptr);
    // Words are packed as 0xAARRGGBB, so 0xFF0000FF is opaque blue and is expected on screen as
    // (0, 0, 255, 255).
    Texture->SetPixels({0xFF0000FFu, 0xFF0000FFu, 0xFF0000FFu, 0xFF0000FFu});
    Texture->Filter = TF_Nearest;
    Texture->UpdateResource();
    HUD->Texture = Texture;
    // Taken as a baseline because the renderer's counter runs on across frames; the checks below
    // compare differences from it.
    const int32 Before = Viewport->GetRenderer().GetStats().TextureUploads;
    for (int32 Round = 0; Round < 3; ++Round)
    {
        Viewport->Draw();
    }
    // Three draws but one UpdateResource, hence one upload.
    EXPECT_EQ(Viewport->GetRenderer().GetStats().TextureUploads, Before + 1);
    EXPECT_EQ(Frame().GetPixel(70, 20), FColor(0, 0, 255, 255));

    // 0xFFFFFF00 is opaque yellow: red FF, green FF, blue 00. Two draws follow, and the total may
    // rise by just one.
    Texture->SetPixels({0xFFFFFF00u, 0xFFFFFF00u, 0xFFFFFF00u, 0xFFFFFF00u});
    Texture->UpdateResource();
    Viewport->Draw();
    Viewport->Draw();
    EXPECT_EQ(Viewport->GetRenderer().GetStats().TextureUploads, Before + 2);
    EXPECT_EQ(Frame().GetPixel(70, 20), FColor(255, 255, 0, 255));

    // Cleared before the purge, since DrawHUD would otherwise hand a destroyed texture to the
    // canvas.
    HUD->Texture = nullptr;
    Texture->MarkPendingKill();
    PurgePendingKillObjects();
    // Two frames are drawn before the counts are checked, so a release that takes until the second
    // frame still passes.
    Viewport->Draw();
    Viewport->Draw();
    EXPECT_EQ(GetRenderTextureCache().Num(), 0);
    EXPECT_EQ(Viewport->GetRenderer().GetStats().ResidentTextures, 0);
}

TEST_F(GlViewport, AScreenshotOfTheNextFrameIsWrittenWithOrWithoutTheHUD)
{
    FScratchDir Dir;
    // The test creates neither of the two nested folders. WritePng refuses a path whose folder
    // does not exist, so the screenshot code has to create them before writing.
    const FString WithHUD = (Dir.Path() / "Screenshots" / "run1" / "nightly_hud.png").string();
    // The second argument asks for the HUD in the picture; the third asks for a number to be added
    // to the file name.
    ASSERT_TRUE(FScreenshotRequest::RequestScreenshot(WithHUD, true, false));
    EXPECT_TRUE(FScreenshotRequest::IsScreenshotRequested());
    // Taken at the end of the next frame, not before.
    EXPECT_FALSE(std::filesystem::exists(WithHUD));
    Viewport->Draw();
    // The request lasts for one frame: the Draw that writes the file also clears it.
    EXPECT_FALSE(FScreenshotRequest::IsScreenshotRequested());
    EXPECT_EQ(Viewport->GetLastWrittenShots(), std::vector<FString>{WithHUD});
    FImage Shot;
    ASSERT_TRUE(ReadPng(WithHUD, Shot));
    EXPECT_EQ(Shot.Width, Width);
    EXPECT_EQ(Shot.Height, Height);
    EXPECT_EQ(Shot.GetPixel(10, 10), FColor(0, 255, 0, 255));
    EXPECT_TRUE(IsRed(Shot.GetPixel(Width / 2, Height / 2)));

    const FString Bare = (Dir.Path() / "bare.png").string();
    ASSERT_TRUE(FScreenshotRequest::RequestScreenshot(Bare, false, false));
    Viewport->Draw();
    ASSERT_TRUE(ReadPng(Bare, Shot));
    // The corner shows the black background where the HUD's square would be, so the HUD was left
    // out of this file although it was drawn in the same frame.
    EXPECT_EQ(Shot.GetPixel(10, 10), FColor(0, 0, 0, 255));
    EXPECT_TRUE(IsRed(Shot.GetPixel(Width / 2, Height / 2)));
    // The HUD drew once a frame all the same.
    EXPECT_EQ(HUD->Draws, 2);

    // Numbered names take the first free number.
    const FString Numbered = (Dir.Path() / "shot.png").string();
    ASSERT_TRUE(FScreenshotRequest::RequestScreenshot(Numbered, true, true));
    Viewport->Draw();
    ASSERT_TRUE(FScreenshotRequest::RequestScreenshot(Numbered, true, true));
    Viewport->Draw();
    // The first shot takes 00000. The second finds that file present and takes 00001. The plain
    // name shot.png is never written.
    EXPECT_TRUE(std::filesystem::exists(Dir.Path() / "shot_00000.png"));
    EXPECT_TRUE(std::filesystem::exists(Dir.Path() / "shot_00001.png"));
    EXPECT_FALSE(std::filesystem::exists(Numbered));

    // A frame with no request writes nothing.
    Viewport->Draw();
    // The list describes the latest Draw, so an idle frame empties it.
    EXPECT_TRUE(Viewport->GetLastWrittenShots().empty());
}

// A high-resolution shot is set up in a shared config, queued by TakeHighResScreenShot and written
// by the next Draw. That frame lays out the HUD for the shot's 200 x 112, not for the viewport's
// 320 x 180.
TEST_F(GlViewport, AHighResolutionShotHasTheConfiguredSizeAndItsOwnHUD)
{
    FScratchDir Dir;
    const FString Path = (Dir.Path() / "Screenshots" / "room_0.png").string();
    FHighResScreenshotConfig& Config = GetHighResScreenshotConfig();
    // The harness's size for -ShotWidth=200: 200 x 112.
    Config.SetResolution(200, 112, 1.0f);
    Config.SetFilename(Path);
    Config.SetMaskEnabled(false);
    Config.SetHDRCapture(false);
    ASSERT_TRUE(Viewport->TakeHighResScreenShot());
    Viewport->Draw();
    FImage Shot;
    ASSERT_TRUE(ReadPng(Path, Shot));
    EXPECT_EQ(Shot.Width, 200);
    EXPECT_EQ(Shot.Height, 112);
    EXPECT_EQ(Shot.GetPixel(10, 10), FColor(0, 255, 0, 255));
    // (100, 56) is the middle of the 200 x 112 picture, where the cube sits.
    EXPECT_TRUE(IsRed(Shot.GetPixel(100, 56)));
    // One HUD draw, at the shot's size.
    EXPECT_EQ(HUD->Draws, 1);
    EXPECT_EQ(HUD->LastSize, FIntPoint(200, 112));

    // Sizes the renderer cannot make are refused at once.
    FLogCapture Log;
    Config.SetResolution(9000, 100, 1.0f);
    EXPECT_FALSE(Viewport->TakeHighResScreenShot());
    // A multiplier of 0 turns 100 x 100 into an empty picture, so it is refused like the oversized
    // request before it.
    Config.SetResolution(100, 100, 0.0f);
    EXPECT_FALSE(Viewport->TakeHighResScreenShot());
    Config.SetResolution(100, 100, 1.0f);
    Config.SetFilename("");
    EXPECT_FALSE(Viewport->TakeHighResScreenShot());
    // One message for each of the three refusals.
    EXPECT_EQ(Log.Messages.size(), 3u);
    // Config refers to the shared object, so it goes back to its defaults for whatever runs next.
    Config = FHighResScreenshotConfig();
}

TEST_F(GlViewport, AShotThatCannotBeWrittenIsReportedAndTheGameGoesOn)
{
    FScratchDir Dir;
    // A folder where the file should go.
    const std::filesystem::path Taken = Dir.Path() / "taken.png";
    // A directory already holds the target name, so the request is accepted and the failure
    // appears only when the frame tries to write the file.
    std::filesystem::create_directories(Taken);
    FLogCapture Log;
    ASSERT_TRUE(FScreenshotRequest::RequestScreenshot(Taken.string(), true, false));
    Viewport->Draw();
    EXPECT_TRUE(Viewport->GetLastWrittenShots().empty());
    ASSERT_EQ(Log.Messages.size(), 1u);
    EXPECT_NE(Log.Messages[0].find("taken.png"), FString::npos);
    // One more frame after the failed write, to show that rendering carries on.
    Viewport->Draw();
    EXPECT_TRUE(IsRed(Frame().GetPixel(Width / 2, Height / 2)));
}

// The launcher: a game viewport unless -nullrender.
class LaunchedRender : public ::testing::Test
{
protected:
    // Writes a minimal map into the scratch directory and points the content root there, so that
    // /Game/Maps/Render resolves to it. The old root is kept for TearDown.
    void SetUp() override
    {
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        Dir.Write("Game/Maps/Render.json", R"({"GameMode": "/Script/EngineGame.GameModeBase",
            "Actors": [{"Class": "/Script/EngineGame.PlayerStart", "Name": "Start"}]})");
        OldRoot = GetContentRoot();
        SetContentRoot(Dir.Path().string());
    }
    // Exit runs here even when the test has already called it, so a second call has to be
    // harmless. The content root and the exit request are process-wide and must be put back.
    void TearDown() override
    {
        Loop.Exit();
        SetContentRoot(OldRoot);
        ResetEngineExitRequest();
    }
    // Builds the launch command line: the map first, then a fixed time step, a 160 x 90 resolution
    // and a save folder inside the scratch directory. More comes last.
    FString Options(const char* More) const
    {
        return FString("/Game/Maps/Render -FixedDeltaTime=0.02 -res=160x90 -SavedDir=") +
               (Dir.Path() / "Saved").string() + " " + More;
    }

    FScratchDir Dir;
    FString OldRoot;
    // Declared last and therefore destroyed first, while the scratch directory still exists.
    FEngineLoop Loop;
};

TEST_F(LaunchedRender, NullRenderMakesNoViewportAndRefusesShotsButTheHUDStillRuns)
{
    FString Error;
    ASSERT_TRUE(Loop.PreInit(Options("-nullrender"), FLaunchSettings(), Error)) << Error;
    EXPECT_EQ(Loop.GetGameViewport(), nullptr);
    EXPECT_FALSE(Loop.Render);
    EXPECT_EQ(GetGameViewport(Loop.GetWorld()), nullptr);
    APlayerController* Player = Loop.GetWorld()->GetFirstPlayerController();
    ASSERT_NE(Player, nullptr);
    // Replaces the HUD before the first Tick, so both ticks below are counted by the test HUD.
    Player->ClientSetHUD(AViewportTestHUD::StaticClass());
    AViewportTestHUD* HUD = Cast<AViewportTestHUD>(Player->GetHUD());
    ASSERT_NE(HUD, nullptr);
    Loop.Tick();
    Loop.Tick();
    // Once a frame, into a canvas of the -res= size that nobody draws.
    EXPECT_EQ(HUD->Draws, 2);
    EXPECT_EQ(HUD->LastSize, FIntPoint(160, 90));
    FLogCapture Log;
    EXPECT_FALSE(FScreenshotRequest::RequestScreenshot((Dir.Path() / "x.png").string(), true, false));
    EXPECT_EQ(Log.Messages.size(), 1u);
    // A further frame shows that the refused request was not kept for later.
    Loop.Tick();
    EXPECT_FALSE(std::filesystem::exists(Dir.Path() / "x.png"));
}

TEST_F(LaunchedRender, GlOffscreenRunsDrawEveryFrameAtTheRequestedSize)
{
    // Overwrites any value already set, unlike GlViewport's SetUp, because this test is about the
    // offscreen driver itself.
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    FString Error;
    ASSERT_TRUE(Loop.PreInit(Options(""), FLaunchSettings(), Error)) << Error;
    QUARN_REQUIRE_GL_CONTEXT(Loop.GetGameViewport(), "no game viewport under the offscreen driver");
    EXPECT_EQ(GetGameViewport(Loop.GetWorld()), Loop.GetGameViewport());
    EXPECT_EQ(Loop.GetGameViewport()->GetSizeXY(), FIntPoint(160, 90));
    const FString Path = (Dir.Path() / "Saved" / "Screenshots" / "first.png").string();
    ASSERT_TRUE(FScreenshotRequest::RequestScreenshot(Path, true, false));
    Loop.Tick();
    FImage Shot;
    ASSERT_TRUE(ReadPng(Path, Shot));
    EXPECT_EQ(Shot.Width, 160);
    EXPECT_EQ(Shot.Height, 90);
    // After Exit the viewport is gone: the lookup returns null and a new screenshot request is
    // refused, as in a run without rendering.
    Loop.Exit();
    EXPECT_EQ(GetGameViewport(nullptr), nullptr);
    EXPECT_FALSE(FScreenshotRequest::RequestScreenshot(Path, true, false));
}
} // namespace
