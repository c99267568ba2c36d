// The harness's screenshot requests (file names, sizes, refused prefixes, a world
// nothing renders) and the scene look of its overview pictures.

#include "HarnessTestSupport.h"

#include "Core/CommandLine.h"
#include "Game/GameViewport.h"
#include "Object/SaveGame.h"
#include "World/LightComponent.h"
#include "World/SceneLighting.h"
#include "World/World.h"

#include <gmock/gmock.h>

#include <filesystem>

namespace
{
using ::testing::HasSubstr;
using ::testing::NotNull;

// Fixture for the screenshot requests. The saved folder and the high-resolution screenshot
// configuration belong to the whole process, so each test gets a folder in scratch space and a
// default configuration, and TearDown puts both back. Without that, a file name left by one test
// would still be there when the next one checks that the configuration is untouched.
class QuarnShotScreenshots : public FHarnessTest
{
protected:
    void SetUp() override
    {
        FHarnessTest::SetUp();
        // Read before the override: once SetSavedDir has run, the earlier folder can no longer be
        // asked for.
        SavedDirBefore = GetSavedDir();
        SetSavedDir((Scratch.Path() / "Saved").string());
        GetHighResScreenshotConfig() = FHighResScreenshotConfig();
    }
    void TearDown() override
    {
        GetHighResScreenshotConfig() = FHighResScreenshotConfig();
        // A check that fails midway may leave a request pending; dropping it here keeps it from
        // reaching the next test.
        FScreenshotRequest::Reset();
        SetSavedDir(SavedDirBefore);
        FHarnessTest::TearDown();
    }

    // Follows the folder set in SetUp. It only builds the path and creates nothing, so a test can
    // also use it to show that no folder appeared.
    FString Shots() const { return (Scratch.Path() / "Saved" / "Screenshots").string(); }

    FString SavedDirBefore;
};

// ---------------------------------------------------------------------------------
// File names and sizes

struct FShotNameCase
{
    // Handed whole to StartGame, and used as the trace label that tells which row failed.
    const char* CommandLine;
    const char* Name;
    const char* File; // under <saved>/Screenshots/
    // The size expected in the engine's configuration. It is recorded there although the shot
    // itself is refused.
    int32 Width;
    int32 Height;
};

// No picture can be checked here, so the test reads what TakeShot left in the global
// configuration. Each row gets its own game, because the prefix is read when the harness starts.
TEST_F(QuarnShotScreenshots, AShotIsNamedPrefixThenNameAndSizedFromTheWidthOption)
{
    // Worked heights: 1281 x 9 / 16 = 720.56 gives 720, and 15 x 9 / 16 = 8.44 gives 8. For
    // 2000000000 the product is 18000000000, past the 32-bit limit of 2147483647, though the
    // quotient 1125000000 fits again; the multiplication therefore has to be done in a wider type.
    const FShotNameCase Cases[] = {
        {"", "hud_map", "hud_map.png", 1920, 1080},
        {"-ShotPrefix=nightly_", "hud_map", "nightly_hud_map.png", 1920, 1080},
        // A prefix with a "/" is a subfolder; the name follows it directly.
        {"-ShotPrefix=run1/", "m02_crypt_overview", "run1/m02_crypt_overview.png", 1920, 1080},
        {"-ShotPrefix=run1/a_", "door", "run1/a_door.png", 1920, 1080},
        // Dots that are not a ".." folder are plain characters.
        {"-ShotPrefix=..x", "door", "..xdoor.png", 1920, 1080},
        {"-ShotPrefix=a..b/", "door", "a..b/door.png", 1920, 1080},
        // Height = width x 9 / 16, truncated.
        {"-ShotWidth=1000", "w", "w.png", 1000, 562},
        {"-ShotWidth=1281", "w", "w.png", 1281, 720},
        {"-ShotWidth=15", "w", "w.png", 15, 8},
        // Not a number: the default size.
        {"-ShotWidth=wide", "w", "w.png", 1920, 1080},
        // A width too large for 32-bit arithmetic still gets its 16:9 height (the
        // engine then refuses the size).
        {"-ShotWidth=2000000000", "w", "w.png", 2000000000, 1125000000},
        // The same name again: the same file, no counter.
        {"-ShotPrefix=p_", "same", "p_same.png", 1920, 1080},
        {"-ShotPrefix=p_", "same", "p_same.png", 1920, 1080},
    };
    for (const FShotNameCase& Case : Cases)
    {
        SCOPED_TRACE(Case.CommandLine);
        UQuarnShotSubsystem* Harness = StartGame(Case.CommandLine);
        ASSERT_THAT(Harness, NotNull());
        // Made after StartGame and anew for each row, so that the count of one message below
        // covers this shot alone.
        FLogCapture Log;
        // Nothing renders this world: the engine refuses, the harness goes on.
        EXPECT_FALSE(Harness->TakeShot(Case.Name));

        const FHighResScreenshotConfig& Config = GetHighResScreenshotConfig();
        // Prefix and name are joined without a separator: "run1/" and "m02_crypt_overview" end up
        // as Screenshots/run1/m02_crypt_overview.png.
        const FString Expected = Shots() + "/" + Case.File;
        EXPECT_EQ(Config.Filename, Expected);
        EXPECT_EQ(Config.ResolutionX, Case.Width);
        EXPECT_EQ(Config.ResolutionY, Case.Height);
        EXPECT_FLOAT_EQ(Config.ResolutionMultiplier, 1.0f);
        EXPECT_FALSE(Config.bMaskEnabled);
        EXPECT_FALSE(Config.bCaptureHDR);
        // Exactly one line: the refusal has to name both the reason and the full path, and nothing
        // else may be logged.
        ASSERT_EQ(Log.Messages.size(), 1u);
        EXPECT_THAT(Log.Messages[0], HasSubstr("-nullrender"));
        EXPECT_THAT(Log.Messages[0], HasSubstr(Expected));
        EXPECT_FALSE(FScreenshotRequest::IsScreenshotRequested());
        EndGame();
    }
    // Checked after all rows, including those whose prefix names a subfolder: a refused shot
    // creates no folder.
    EXPECT_FALSE(std::filesystem::exists(Shots()));
}

// One harness, two command lines. The width follows the change, the prefix does not, so the second
// file is b.png and not later_b.png.
TEST_F(QuarnShotScreenshots, TheWidthOptionIsReadForEveryShot)
{
    UQuarnShotSubsystem* Harness = StartGame("-ShotWidth=640");
    ASSERT_THAT(Harness, NotNull());
    FLogCapture Log;
    // The result is ignored because nothing renders here either; the configuration is filled in
    // before the refusal.
    Harness->TakeShot("a");
    EXPECT_EQ(GetHighResScreenshotConfig().ResolutionX, 640);
    // Replaces the whole command line under the running harness. 320 x 9 / 16 gives the height 180
    // checked below.
    FCommandLine::Set("-ShotWidth=320 -ShotPrefix=later_");
    Harness->TakeShot("b");
    EXPECT_EQ(GetHighResScreenshotConfig().ResolutionX, 320);
    EXPECT_EQ(GetHighResScreenshotConfig().ResolutionY, 180);
    // The prefix, though, is the one read when the harness started.
    EXPECT_EQ(GetHighResScreenshotConfig().Filename, Shots() + "/b.png");
}

// The counterpart of the accepted "..x" and "a..b/" rows above: here ".." stands as a folder of
// its own, or the prefix starts at a root.
TEST_F(QuarnShotScreenshots, APrefixThatClimbsOutOfTheFolderIsRefusedWithALogLine)
{
    // "a/../" would resolve back to the screenshot folder and is refused all the same, so the rule
    // looks at the folder names in the prefix, not at where the path ends. A backslash counts as a
    // separator like "/".
    const char* const Refused[] = {
        "-ShotPrefix=../", "-ShotPrefix=../escape_", "-ShotPrefix=run/../../x", "-ShotPrefix=a/../",
        "-ShotPrefix=/tmp/", "-ShotPrefix=/", "-ShotPrefix=..\\up_", "-ShotPrefix=\\abs", "-ShotPrefix=./../x",
    };
    for (const char* CommandLine : Refused)
    {
        SCOPED_TRACE(CommandLine);
        UQuarnShotSubsystem* Harness = StartGame(CommandLine);
        ASSERT_THAT(Harness, NotNull());
        FLogCapture Log;
        EXPECT_FALSE(Harness->TakeShot("hud_map"));
        // Refused before the engine is asked: its configuration is untouched.
        EXPECT_EQ(GetHighResScreenshotConfig().Filename, "");
        // A single line also shows that the engine was not reached: it would have added its own
        // message about -nullrender.
        ASSERT_EQ(Log.Messages.size(), 1u);
        EXPECT_THAT(Log.Messages[0], HasSubstr("Shot refused"));
        EXPECT_THAT(Log.Messages[0], HasSubstr("-ShotPrefix=\"" + Harness->ShotPrefix + "\""));
        EXPECT_THAT(Log.Messages[0], HasSubstr("hud_map not taken"));
        EndGame();
    }
}

// ---------------------------------------------------------------------------------
// Overview lighting and exposure

class QuarnShotLighting : public FHarnessTest
{
protected:
    // Two fogs and two sky lights with different values, so that a test can tell whose values come
    // back. B is spawned after A, and the restore test relies on B being the last one met.
    UQuarnShotSubsystem* StartScene()
    {
        UQuarnShotSubsystem* Harness = StartGame("");
        FogA = World->SpawnActor<AExponentialHeightFog>(AExponentialHeightFog::StaticClass(), FTransform());
        FogB = World->SpawnActor<AExponentialHeightFog>(AExponentialHeightFog::StaticClass(), FTransform());
        FogA->GetComponent()->SetFogDensity(0.02f);
        FogA->GetComponent()->SetFogInscatteringColor(FLinearColor(0.1f, 0.2f, 0.3f, 1.0f));
        FogB->GetComponent()->SetFogDensity(0.05f);
        FogB->GetComponent()->SetFogInscatteringColor(FLinearColor(0.4f, 0.5f, 0.6f, 1.0f));
        SkyA = World->SpawnActor<ASkyLight>(ASkyLight::StaticClass(), FTransform());
        SkyB = World->SpawnActor<ASkyLight>(ASkyLight::StaticClass(), FTransform());
        SkyA->GetLightComponent()->SetIntensity(1.5f);
        SkyB->GetLightComponent()->SetIntensity(2.5f);
        return Harness;
    }

    // Walks the world anew on every call. The size of the result is how the tests see whether the
    // overview light was created, reused or never made.
    std::vector<ADirectionalLight*> DirectionalLights() const
    {
        std::vector<ADirectionalLight*> Lights;
        for (TActorIterator<ADirectionalLight> It(World); It; ++It)
        {
            Lights.push_back(*It);
        }
        return Lights;
    }

    // Compares channel by channel, so a failure names the channel that is off, and allows for
    // float rounding.
    static void ExpectFog(const AExponentialHeightFog* Fog, const FLinearColor& Color, float Density)
    {
        const UExponentialHeightFogComponent* C = Fog->GetComponent();
        EXPECT_FLOAT_EQ(C->FogInscatteringColor.R, Color.R);
        EXPECT_FLOAT_EQ(C->FogInscatteringColor.G, Color.G);
        EXPECT_FLOAT_EQ(C->FogInscatteringColor.B, Color.B);
        EXPECT_FLOAT_EQ(C->FogInscatteringColor.A, Color.A);
        EXPECT_FLOAT_EQ(C->FogDensity, Density);
    }

    // Filled by StartScene only; tests that call StartGame directly leave these four null and
    // spawn what they need.
    AExponentialHeightFog* FogA = nullptr;
    AExponentialHeightFog* FogB = nullptr;
    ASkyLight* SkyA = nullptr;
    ASkyLight* SkyB = nullptr;
};

// Three stages on one scene: on, off, then on and off again after a change. They depend on each
// other, since the values restored later are those saved by the first call.
TEST_F(QuarnShotLighting, OverviewLightingDimsTheSceneAndRestoresTheLastSavedValues)
{
    UQuarnShotSubsystem* Harness = StartScene();
    ASSERT_THAT(Harness, NotNull());

    Harness->SetOverviewLighting(true);
    const FLinearColor Dim(0.002f, 0.002f, 0.003f, 1.0f);
    for (const AExponentialHeightFog* Fog : {FogA, FogB})
    {
        ExpectFog(Fog, Dim, 0.001f);
    }
    EXPECT_FLOAT_EQ(SkyA->GetLightComponent()->Intensity, 0.04f);
    EXPECT_FLOAT_EQ(SkyB->GetLightComponent()->Intensity, 0.04f);

    // The overview light: at the origin, turned (-38, 140, 0), movable, 0.9 bright, its
    // warm colour stored as sRGB bytes of linear (1, 0.7, 0.45).
    std::vector<ADirectionalLight*> Lights = DirectionalLights();
    ASSERT_EQ(Lights.size(), 1u);
    const ADirectionalLight* Light = Lights[0];
    const UDirectionalLightComponent* Component = Light->DirectionalLightComponent;
    EXPECT_EQ(Light->GetActorLocation(), FVector::ZeroVector);
    EXPECT_NEAR(Light->GetActorRotation().Pitch, -38.0f, 1e-3f);
    EXPECT_NEAR(Light->GetActorRotation().Yaw, 140.0f, 1e-3f);
    EXPECT_NEAR(Light->GetActorRotation().Roll, 0.0f, 1e-3f);
    EXPECT_EQ(Component->GetMobility(), EComponentMobility::Movable);
    EXPECT_FLOAT_EQ(Component->Intensity, 0.9f);
    // By the sRGB curve 0.7 becomes 0.854, times 255 is 217.9, stored as 218; 0.45 becomes 0.701
    // and is stored as 179.
    EXPECT_EQ(Component->LightColor, FColor(255, 218, 179, 255));
    EXPECT_TRUE(Component->IsVisible());

    // Off: every fog and sky light gets the values of the last one met when saving.
    Harness->SetOverviewLighting(false);
    // FogA began at density 0.02 and ends at 0.05, FogB's value: one set of values is kept for all
    // fogs, not one for each.
    for (const AExponentialHeightFog* Fog : {FogA, FogB})
    {
        ExpectFog(Fog, FLinearColor(0.4f, 0.5f, 0.6f, 1.0f), 0.05f);
    }
    EXPECT_FLOAT_EQ(SkyA->GetLightComponent()->Intensity, 2.5f);
    EXPECT_FLOAT_EQ(SkyB->GetLightComponent()->Intensity, 2.5f);
    // The light is hidden, not destroyed, which is why Component can still be read here.
    EXPECT_FALSE(Component->IsVisible());

    // Saved once: a later change of the scene is not saved again, and the light is
    // reused.
    FogA->GetComponent()->SetFogDensity(0.5f);
    Harness->SetOverviewLighting(true);
    Harness->SetOverviewLighting(false);
    // The density of 0.5 set just before is lost: FogA goes back to 0.05.
    ExpectFog(FogA, FLinearColor(0.4f, 0.5f, 0.6f, 1.0f), 0.05f);
    EXPECT_EQ(DirectionalLights().size(), 1u);
}

TEST_F(QuarnShotLighting, TurningItOffFirstLeavesTheSceneAsItWas)
{
    UQuarnShotSubsystem* Harness = StartGame("");
    ASSERT_THAT(Harness, NotNull());
    AExponentialHeightFog* Fog = World->SpawnActor<AExponentialHeightFog>(AExponentialHeightFog::StaticClass(), FTransform());
    ASkyLight* Sky = World->SpawnActor<ASkyLight>(ASkyLight::StaticClass(), FTransform());
    Fog->GetComponent()->SetFogDensity(0.03f);
    Fog->GetComponent()->SetFogInscatteringColor(FLinearColor(0.3f, 0.2f, 0.1f, 1.0f));
    Sky->GetLightComponent()->SetIntensity(0.7f);

    Harness->SetOverviewLighting(false);
    ExpectFog(Fog, FLinearColor(0.3f, 0.2f, 0.1f, 1.0f), 0.03f);
    EXPECT_FLOAT_EQ(Sky->GetLightComponent()->Intensity, 0.7f);
    // Switching off does not create the overview light; only switching on does.
    EXPECT_TRUE(DirectionalLights().empty());
    // That first call saved the scene, so on and off come back to it.
    EXPECT_TRUE(Harness->bLightingSaved);
    // With a single fog and a single sky light, the last one met is the only one, so each gets its
    // own values back.
    Harness->SetOverviewLighting(true);
    Harness->SetOverviewLighting(false);
    ExpectFog(Fog, FLinearColor(0.3f, 0.2f, 0.1f, 1.0f), 0.03f);
    EXPECT_FLOAT_EQ(Sky->GetLightComponent()->Intensity, 0.7f);
}

TEST_F(QuarnShotLighting, WithoutFogOrSkyOnlyTheOverviewLightChanges)
{
    UQuarnShotSubsystem* Harness = StartGame("");
    ASSERT_THAT(Harness, NotNull());
    Harness->SetOverviewLighting(true);
    // An assertion, because the next line indexes the first light.
    ASSERT_EQ(DirectionalLights().size(), 1u);
    EXPECT_TRUE(DirectionalLights()[0]->DirectionalLightComponent->IsVisible());
    // Nothing was there to save: the saved values keep their defaults.
    EXPECT_FLOAT_EQ(Harness->SavedFogDensity, 0.0f);
    EXPECT_FLOAT_EQ(Harness->SavedSkyIntensity, 0.0f);
    Harness->SetOverviewLighting(false);
    EXPECT_FALSE(DirectionalLights()[0]->DirectionalLightComponent->IsVisible());
}

// The bias is set, not added: the volume that starts at -3 ends at 1.5, not at -1.5.
TEST_F(QuarnShotLighting, TheExposureBiasOverridesEveryVolumeAndStaysOn)
{
    UQuarnShotSubsystem* Harness = StartGame("");
    ASSERT_THAT(Harness, NotNull());
    APostProcessVolume* A = World->SpawnActor<APostProcessVolume>(APostProcessVolume::StaticClass(), FTransform());
    APostProcessVolume* B = World->SpawnActor<APostProcessVolume>(APostProcessVolume::StaticClass(), FTransform());
    B->Settings.AutoExposureBias = -3.0f;
    Harness->SetPostProcessOverride(1.5f);
    for (const APostProcessVolume* Volume : {A, B})
    {
        EXPECT_TRUE(Volume->Settings.bOverride_AutoExposureBias);
        EXPECT_FLOAT_EQ(Volume->Settings.AutoExposureBias, 1.5f);
    }
    // Zero is a bias like any other. The override flag stays on, and the second volume does not
    // return to its own -3.
    Harness->SetPostProcessOverride(0.0f);
    for (const APostProcessVolume* Volume : {A, B})
    {
        EXPECT_TRUE(Volume->Settings.bOverride_AutoExposureBias);
        EXPECT_FLOAT_EQ(Volume->Settings.AutoExposureBias, 0.0f);
    }
}
} // namespace
