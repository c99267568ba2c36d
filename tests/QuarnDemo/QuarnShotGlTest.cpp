// One real harness shot: a glowing cube framed by the harness camera, rendered
// offscreen, written as PNG and read back. Skips without a GL context unless
// QUARN_REQUIRE_GL is set.

#include "HarnessTestSupport.h"
#include "RenderTestUtil.h"

#include "Game/GameViewport.h"
#include "Object/SaveGame.h"
#include "Render/Image.h"
#include "World/PrimitiveComponent.h"
#include "World/StaticMesh.h"

#include <gmock/gmock.h>

#include <cstdlib>
#include <filesystem>

namespace
{
class GlQuarnShot : public FHarnessTest
{
protected:
    void SetUp() override
    {
        FHarnessTest::SetUp();
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        setenv("SDL_AUDIODRIVER", "dummy", 0);
        SavedDirBefore = GetSavedDir();
        SetSavedDir((Scratch.Path() / "Saved").string());
        GetHighResScreenshotConfig() = FHighResScreenshotConfig();

        Harness = StartGame("-ShotPrefix=glrun/ -ShotWidth=320", true);
        ASSERT_NE(Harness, nullptr);

        // A cube 1 m across that glows red whatever the lighting.
        Glow = NewObject<UMaterial>(nullptr, nullptr, FName("ShotGlow"));
        Glow->BaseColor = FLinearColor::Black;
        Glow->VectorParameters.push_back({FName("EmissiveColor"), FLinearColor(1, 0, 0, 1)});
        Cube = NewObject<UStaticMesh>(nullptr, nullptr, FName("ShotCube"));
        FMeshPart Part;
        Part.Min = FVector(-50, -50, -50);
        Part.Max = FVector(50, 50, 50);
        Cube->Parts.push_back(Part);
        Cube->MaterialSlots = {{FName("Body"), Glow}};
        Cube->Build();
        AActor* Holder = World->SpawnActor<AActor>(AActor::StaticClass(), FTransform(CubeAt));
        UStaticMeshComponent* Mesh = NewObject<UStaticMeshComponent>(Holder, nullptr, FName("ShotCubeMesh"));
        Mesh->SetStaticMesh(Cube);
        Mesh->SetCollisionEnabled(ECollisionEnabled::NoCollision);
        Holder->SetRootComponent(Mesh);
        Mesh->SetWorldLocation(CubeAt);
        Mesh->RegisterComponent();

        // A small frame: the shot has a size of its own.
        FRendererSettings Settings;
        Settings.Width = 200;
        Settings.Height = 100;
        FString Error;
        Viewport = FGameViewport::Create(World, Settings, Error);
        QUARN_REQUIRE_GL_CONTEXT(Viewport, Error);
    }
    void TearDown() override
    {
        Viewport.reset();
        FScreenshotRequest::Reset();
        GetHighResScreenshotConfig() = FHighResScreenshotConfig();
        SetSavedDir(SavedDirBefore);
        FHarnessTest::TearDown();
        for (UObject* Object : {static_cast<UObject*>(Glow), static_cast<UObject*>(Cube)})
        {
            if (Object)
            {
                Object->MarkPendingKill();
            }
        }
        PurgePendingKillObjects();
    }

    const FVector CubeAt = FVector(2000.0f, -1000.0f, 300.0f);
    FString SavedDirBefore;
    UQuarnShotSubsystem* Harness = nullptr;
    UMaterial* Glow = nullptr;
    UStaticMesh* Cube = nullptr;
    std::unique_ptr<FGameViewport> Viewport;
};

TEST_F(GlQuarnShot, AShotOfTheFramedCubeLandsAsAPngAfterTheNextFrame)
{
    // The overview framing looks straight at its target.
    Harness->PlaceCameraAround(-46.0f, 1200.0f, CubeAt);
    const std::filesystem::path Folder = Scratch.Path() / "Saved" / "Screenshots" / "glrun";
    const std::filesystem::path File = Folder / "cube.png";
    ASSERT_TRUE(Harness->TakeShot("cube"));
    // Asked again under the same name: one file, no counter.
    ASSERT_TRUE(Harness->TakeShot("cube"));
    EXPECT_FALSE(std::filesystem::exists(File)) << "written before a frame was drawn";

    Viewport->Draw();
    ASSERT_TRUE(std::filesystem::exists(File));
    FImage Image;
    ASSERT_TRUE(ReadPng(File.string(), Image));
    EXPECT_EQ(Image.Width, 320);
    EXPECT_EQ(Image.Height, 180);
    const FColor Middle = Image.GetPixel(160, 90);
    EXPECT_GT(Middle.R, 150) << ::testing::PrintToString(Middle);
    EXPECT_LT(Middle.G, 40);
    EXPECT_LT(Middle.B, 40);
    // A 1 m cube 12 m away at 72 degrees covers the middle only.
    EXPECT_LT(Image.GetPixel(5, 5).R, 40);

    int32 Files = 0;
    for (const auto& Entry : std::filesystem::directory_iterator(Folder))
    {
        (void)Entry;
        ++Files;
    }
    EXPECT_EQ(Files, 1);

    // Back on the player: the pawn stands at the origin, far from the cube's line of
    // sight from above, so the next shot no longer centres on it.
    Harness->RestorePlayerView();
    ASSERT_TRUE(Harness->TakeShot("player"));
    Viewport->Draw();
    FImage Player;
    ASSERT_TRUE(ReadPng((Folder / "player.png").string(), Player));
    EXPECT_LT(Player.GetPixel(160, 90).R, 150);
}
} // namespace
