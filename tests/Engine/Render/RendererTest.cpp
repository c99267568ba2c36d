/*
 * Renders small scenes and canvases with a real GL context and checks pixels, statistics and
 * resource counts. The helpers at the top build meshes, materials, lights and cameras, and Project
 * and At connect a world position to the pixel where it must appear. FGlFixture makes a fresh
 * renderer for each test, and its Render call also checks the image size and the GL error state.
 * The suites cover scenes, canvases, screenshots and resource lifetime; the free tests at the end
 * create their own renderer to try start-up without a display, window mode and a driver without
 * GL.
 */
#include "Render/Renderer.h"

#include "RenderTestUtil.h"

#include <gtest/gtest.h>

#include <cstdlib>

// These suites need a GL context. They run with no display at all: SDL's offscreen
// video driver gives an OpenGL 3.3 core context through EGL on Mesa. Checks read
// single pixels at positions the camera maths predicts, never whole golden frames.

namespace
{
// Must run before the renderer is created, since SDL reads these variables when it starts its
// drivers. The 0 keeps values that are already set.
void UseOffscreenVideo()
{
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
}

constexpr int32 Width = 320;
constexpr int32 Height = 180;

// A 100 cm cube centred on its origin.
std::shared_ptr<FRenderMesh> MakeCube(float Half = 50.0f, int32 Slot = 0)
{
    // Makes a new mesh on each call, so two calls give two separate resources even for equal
    // sizes.
    auto Mesh = std::make_shared<FRenderMesh>();
    Mesh->AddBox(FVector::ZeroVector, FVector(Half), Slot);
    return Mesh;
}

// No emission, so the surface is black until some light reaches it.
FRenderMaterial Lit(const FLinearColor& Base)
{
    return FRenderMaterial{Base, FLinearColor::Black};
}

// Black base, so lights add nothing and the colour seen comes from emission alone. Tests about
// position or visibility use it to avoid needing a lamp.
FRenderMaterial Glowing(const FLinearColor& Emissive)
{
    return FRenderMaterial{FLinearColor::Black, Emissive};
}

// Supplies one material, at index 0. A mesh whose sections use another slot therefore finds no
// entry, which one test below relies on.
FRenderMeshDraw Draw(std::shared_ptr<const FRenderMesh> Mesh, const FVector& Location,
                     const FRenderMaterial& Material)
{
    FRenderMeshDraw D;
    D.Mesh = std::move(Mesh);
    D.Transform = FTransform(Location);
    D.Materials = {Material};
    return D;
}

FRenderPointLight PointLight(const FVector& Location, float Intensity, float Radius)
{
    FRenderPointLight Light;
    Light.Location = Location;
    Light.Intensity = Intensity;
    Light.AttenuationRadius = Radius;
    return Light;
}

// The camera at Location looking along +X with a 90-degree view.
FRenderScene SceneFrom(const FVector& Location, const FRotator& Rotation = FRotator::ZeroRotator)
{
    FRenderScene Scene;
    Scene.View.Location = Location;
    Scene.View.Rotation = Rotation;
    // With 90 degrees across, half the width matches the distance ahead: at a width of 320, a
    // point Y to the right and X ahead lands at column 160 + 160 * Y / X.
    Scene.View.FOVDegrees = 90.0f;
    return Scene;
}

// Gives the pixel position for a world point and fails the test if the point cannot be projected.
// W and H must be the size of the image that is sampled, or the position belongs to another
// picture.
FVector2D Project(const FRenderScene& Scene, const FVector& Point, int32 W = Width, int32 H = Height)
{
    FVector2D Screen(-1, -1);
    EXPECT_TRUE(FSceneViewMatrices(Scene.View, W, H).ProjectWorldToScreen(Point, Screen)) << Point.ToString();
    return Screen;
}

// Cuts the position down to whole numbers, which picks the pixel containing that point.
FColor At(const FImage& Image, const FVector2D& Screen)
{
    return Image.GetPixel(int32(Screen.X), int32(Screen.Y));
}

// Sum of three channels, from 0 to 765; alpha is left out because the background is opaque.
int32 Brightness(const FColor& C)
{
    return int32(C.R) + int32(C.G) + int32(C.B);
}

// True when the entire image is opaque black, so a single stray pixel is enough to fail it.
bool IsBackground(const FImage& Image)
{
    for (const FColor& C : Image.Pixels)
    {
        if (C != FColor(0, 0, 0, 255))
        {
            return false;
        }
    }
    return true;
}

// Holds what the GL suites share. A renderer is created per test, so statistics and GPU resources
// start afresh, and a machine without GL leaves through the macro in SetUp.
class FGlFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        UseOffscreenVideo();
        FRendererSettings Settings;
        Settings.Width = Width;
        Settings.Height = Height;
        FString Error;
        Renderer = FRenderer::Create(Settings, Fonts, Error);
        QUARN_REQUIRE_GL_CONTEXT(Renderer, Error);
    }

    // Draws the scene, and the canvas if there is one, into an image of the given size. The
    // statistics a test reads afterwards belong to this call.
    FImage Render(const FRenderScene& Scene, const FCanvas* Canvas = nullptr, int32 W = Width, int32 H = Height)
    {
        FImage Image;
        EXPECT_TRUE(Renderer->RenderToImage(Scene, Canvas, W, H, Image));
        EXPECT_EQ(Renderer->GetStats().GLError, 0u);
        EXPECT_EQ(Image.Width, W);
        EXPECT_EQ(Image.Height, H);
        return Image;
    }

    // Declared before the renderer that is created with it, so it is destroyed after it.
    FFontLibrary Fonts;
    std::unique_ptr<FRenderer> Renderer;
};

// Adds nothing to the fixture. The four subclasses give the tests separate suite names, so that
// they can be run by group.
class GlScene : public FGlFixture
{
};
class GlCanvas : public FGlFixture
{
};
class GlScreenshot : public FGlFixture
{
};
class GlResources : public FGlFixture
{
};
} // namespace

TEST_F(GlScene, InstancedBoxesLitByAPointLight)
{
    // Three cubes of one instanced draw, coloured per instance, facing the camera 350 cm
    // away; a white lamp stands 200 cm in front of the red one.
    FRenderScene Scene = SceneFrom({-400, 0, 0});
    auto Instances = std::make_shared<FRenderInstanceBuffer>();
    Instances->Add(FTransform(FVector(0, -200, 0)), FLinearColor(1, 0, 0));
    Instances->Add(FTransform(FVector(0, 0, 0)), FLinearColor(0, 1, 0));
    Instances->Add(FTransform(FVector(0, 200, 0)), FLinearColor(0, 0, 1));
    FRenderMeshDraw Boxes = Draw(MakeCube(), FVector::ZeroVector, Lit(FLinearColor(0.8f, 0.8f, 0.8f)));
    // With a buffer set, the mesh is drawn once per entry, and each entry's colour multiplies the
    // material's base grey.
    Boxes.Instances = Instances;
    Scene.Meshes.push_back(Boxes);
    Scene.PointLights.push_back(PointLight({-250, -200, 0}, 5000, 1000));

    const FImage Image = Render(Scene);
    // Sampled at the middle of the near face, at X = -50. From the camera at -400 that is 350 cm
    // away, so the red cube appears at column 160 - 160 * 200 / 350, about 68.
    const FColor Red = At(Image, Project(Scene, {-50, -200, 0}));
    const FColor Green = At(Image, Project(Scene, {-50, 0, 0}));
    const FColor Blue = At(Image, Project(Scene, {-50, 200, 0}));
    // Each face shows only its instance's colour.
    EXPECT_GT(Red.R, 150);
    EXPECT_EQ(Red.G, 0);
    EXPECT_EQ(Red.B, 0);
    EXPECT_GT(Green.G, 100);
    EXPECT_EQ(Green.R, 0);
    EXPECT_EQ(Green.B, 0);
    EXPECT_GT(Blue.B, 50);
    EXPECT_EQ(Blue.R, 0);
    EXPECT_EQ(Blue.G, 0);
    // Nearer the lamp and facing it more squarely is brighter.
    EXPECT_GT(Red.R, Green.G);
    // The lamp is 200 cm straight in front of the red face, about 283 cm from the green one at 45
    // degrees, and about 447 cm from the blue one at a flatter angle still.
    EXPECT_GT(Green.G, Blue.B);
    // Nothing but the cubes: the corners keep the background.
    EXPECT_EQ(Image.GetPixel(2, 2), FColor(0, 0, 0, 255));
    EXPECT_EQ(Image.GetPixel(Width - 3, Height - 3), FColor(0, 0, 0, 255));
    // Three copies come from a single scene entry, so this counts instances and not draws.
    EXPECT_EQ(Renderer->GetStats().InstancesDrawn, 3);
    EXPECT_EQ(Renderer->GetStats().PointLightsUsed, 1);

    // Without the lamp (and no other light) the cubes are black.
    Scene.PointLights[0].bHidden = true;
    // Black cubes on a black background cannot be told apart, so the whole image must be
    // background.
    const FImage Dark = Render(Scene);
    EXPECT_TRUE(IsBackground(Dark));

    // A lamp behind the cubes lights none of the faces the camera sees.
    Scene.PointLights[0] = PointLight({300, -200, 0}, 5000, 1000);
    // The visible faces point to -X while the lamp now stands at X = 300, so the light arrives
    // from behind them.
    EXPECT_EQ(Brightness(At(Render(Scene), Project(Scene, {-50, -200, 0}))), 0);
}

TEST_F(GlScene, EngineFrameShowsForwardAtTheCentreRightAndUp)
{
    // Small glowing cubes 500 cm ahead; each must light the pixel the projection
    // predicts and leave its mirror image dark.
    struct FCase
    {
        const char* Name;
        FVector Location;
    };
    const FCase Cases[] = {{"ahead", {500, 0, 0}}, {"right (+Y)", {500, 150, 0}}, {"up (+Z)", {500, 0, 120}},
                           {"left and down", {500, -200, -100}}};
    // For the cube on the right, the near face at X = 480 puts the centre at column 160 + 160 *
    // 150 / 480 = 210. Its mirror image would be at column 110, which has to stay dark.
    for (const FCase& C : Cases)
    {
        FRenderScene Scene = SceneFrom(FVector::ZeroVector);
        Scene.Meshes.push_back(Draw(MakeCube(20), C.Location, Glowing(FLinearColor::White)));
        const FImage Image = Render(Scene);
        const FVector2D Screen = Project(Scene, C.Location - FVector(20, 0, 0));
        EXPECT_GT(Brightness(At(Image, Screen)), 600) << C.Name;
        if (C.Location.Y != 0)
        {
            EXPECT_EQ(Brightness(At(Image, FVector2D(Width - Screen.X, Screen.Y))), 0) << C.Name;
        }
        // The mirror checks are made only for an axis with an offset; a centred cube is its own
        // mirror image.
        if (C.Location.Z != 0)
        {
            EXPECT_EQ(Brightness(At(Image, FVector2D(Screen.X, Height - Screen.Y))), 0) << C.Name;
        }
    }
    // Right is right and up is up in the picture itself: by hand, a point 150 right
    // and 120 up at 500 ahead lands 48 pixels right of and 38.4 above the centre.
    FRenderScene Scene = SceneFrom(FVector::ZeroVector);
    Scene.Meshes.push_back(Draw(MakeCube(20), {500, 150, 120}, Glowing(FLinearColor::White)));
    const FImage Image = Render(Scene);
    // The cube's near face is centred at about (210, 50) and reaches nearly 7 pixels each way, so
    // (208, 52) falls inside it.
    EXPECT_GT(Brightness(Image.GetPixel(Width / 2 + 48, Height / 2 - 38)), 600);
    EXPECT_EQ(Brightness(Image.GetPixel(Width / 2 - 48, Height / 2 + 38)), 0);
}

TEST_F(GlScene, CullingKeepsOutsideFacesUnderMirroringTransforms)
{
    // A lamp between the camera and the cube lights the face the camera should see;
    // if the winding were taken the wrong way, the far face (lit from behind: dark)
    // would show instead.
    for (const FVector& Scale : {FVector(1, 1, 1), FVector(1, -1, 1), FVector(-2, 1, 1)})
    {
        FRenderScene Scene = SceneFrom({-400, 0, 0});
        FRenderMeshDraw Cube = Draw(MakeCube(), FVector::ZeroVector, Lit(FLinearColor::White));
        // One negative axis turns the winding of the triangles around. The renderer has to allow
        // for that when it culls, or the cube would show its inside.
        Cube.Transform.SetScale3D(Scale);
        Scene.Meshes.push_back(Cube);
        Scene.PointLights.push_back(PointLight({-250, 0, 0}, 3000, 800));
        const FImage Image = Render(Scene);
        // The near face moves with the size of the scale but not its sign: -50 for a scale of 1,
        // and -100 for a scale of -2.
        const float FrontX = -50.0f * std::fabs(Scale.X);
        EXPECT_GT(Brightness(At(Image, Project(Scene, {FrontX, 0, 0}))), 300) << Scale.ToString();
    }
}

TEST_F(GlScene, DirectionalAndSkyLight)
{
    // Looking down at 30 degrees at a white cube lit straight from above: the top face
    // is lit, the front face is not until the sky light adds its share everywhere.
    FRenderScene Scene = SceneFrom({-400, 0, 230}, FRotator(-30, 0, 0));
    // From X = -400 and Z = 230, looking 30 degrees down drops about 231 cm over 400 cm, so the
    // camera aims at the cube's centre.
    Scene.Meshes.push_back(Draw(MakeCube(), FVector::ZeroVector, Lit(FLinearColor::White)));
    FRenderDirectionalLight Sun;
    // This is the way the light travels, so pointing it down lights faces that look up.
    Sun.Direction = FVector(0, 0, -1);
    Sun.Intensity = 1.0f;
    Scene.DirectionalLights.push_back(Sun);
    const FVector2D Top = Project(Scene, {0, 0, 50});
    const FVector2D Front = Project(Scene, {-50, 0, -20});

    FImage Image = Render(Scene);
    EXPECT_GT(Brightness(At(Image, Top)), 450);
    // The front face is at right angles to the sun's direction, so its share of the light is zero.
    EXPECT_EQ(Brightness(At(Image, Front)), 0);

    Scene.SkyLight.Intensity = 0.3f;
    Scene.SkyLight.Color = FLinearColor(1, 1, 1);
    Image = Render(Scene);
    const FColor Ambient = At(Image, Front);
    EXPECT_GT(Brightness(Ambient), 150);
    EXPECT_EQ(Ambient.R, Ambient.G);
    EXPECT_EQ(Ambient.G, Ambient.B);
    EXPECT_GT(Brightness(At(Image, Top)), Brightness(Ambient));

    Scene.DirectionalLights[0].bHidden = true;
    Image = Render(Scene);
    // With the sun hidden, the top must match the front face exactly: the sky light gives both
    // faces the same amount whichever way they point.
    EXPECT_EQ(At(Image, Top), Ambient);
}

TEST_F(GlScene, FogAndExposure)
{
    FRenderScene Scene = SceneFrom({-1000, 0, 0});
    // A dim glow leaves room for the exposure step to brighten it without reaching full white.
    Scene.Meshes.push_back(Draw(MakeCube(), FVector::ZeroVector, Glowing(FLinearColor(0.2f, 0.2f, 0.2f))));
    const FVector2D Face = Project(Scene, {-50, 0, 0});

    const FColor Plain = At(Render(Scene), Face);
    EXPECT_GT(Plain.R, 40);
    Scene.ExposureBias = 2.0f;
    const FColor Brighter = At(Render(Scene), Face);
    EXPECT_GT(Brighter.R, Plain.R + 40);
    // Put back to zero so that the fog checks can be compared with Plain.
    Scene.ExposureBias = 0.0f;

    // Thick blue fog, 9.5 m away: the face and the background both show the fog colour.
    Scene.Fog.bEnabled = true;
    Scene.Fog.InscatteringColor = FLinearColor(0, 0, 1);
    Scene.Fog.Density = 1.0f;
    FImage Foggy = Render(Scene);
    const FColor Fogged = At(Foggy, Face);
    EXPECT_LE(Fogged.R, 1);
    EXPECT_GT(Fogged.B, 150);
    // Pixel (2, 2) is bare background. When the fog is thick enough, the distance no longer
    // matters and the two agree to within one step.
    EXPECT_NEAR(Fogged.B, Foggy.GetPixel(2, 2).B, 1);
    EXPECT_EQ(Foggy.GetPixel(2, 2).R, 0);

    // Thin fog only tints it.
    Scene.Fog.Density = 0.02f;
    const FColor Tinted = At(Render(Scene), Face);
    EXPECT_GT(Tinted.B, Plain.B);
    EXPECT_LT(Tinted.R, Plain.R);
    // Together with the line above, this puts the red channel between 20 and its value without
    // fog, so thin fog mixes with the face instead of replacing it.
    EXPECT_GT(Tinted.R, 20);

    Scene.Fog.bEnabled = false;
    // Switching the fog off must bring back the very same pixel, so nothing carries over from the
    // foggy frames.
    EXPECT_EQ(At(Render(Scene), Face), Plain);
}

TEST_F(GlScene, ForegroundLinesDrawOverGeometry)
{
    FRenderScene Scene = SceneFrom(FVector::ZeroVector);
    Scene.Meshes.push_back(Draw(MakeCube(), {500, 0, 0}, Glowing(FLinearColor(1, 0, 0))));
    FRenderLine Line;
    // The line runs 700 cm ahead, behind the cube's near face at 450. It can show across the cube
    // only if it ignores depth, which is the setting a new line starts with.
    Line.Start = FVector(700, -300, 0);
    Line.End = FVector(700, 300, 0);
    Line.Color = FLinearColor(0, 1, 0);
    Line.Thickness = 10.0f;
    Scene.Lines.push_back(Line);
    const FVector2D Centre = Project(Scene, {450, 0, 0});
    // Lands near column 217, while the cube's edge is near 178, so the line is unobstructed here
    // in both cases.
    const FVector2D Beside = Project(Scene, {700, 250, 0});

    FImage Image = Render(Scene);
    EXPECT_EQ(At(Image, Centre), FColor(0, 255, 0, 255));
    EXPECT_EQ(At(Image, Beside), FColor(0, 255, 0, 255));

    // Now the line is tested against depth: the cube hides it in the centre, and it stays visible
    // beside the cube.
    Scene.Lines[0].bForeground = false;
    Image = Render(Scene);
    EXPECT_GT(At(Image, Centre).R, 150);
    EXPECT_EQ(At(Image, Centre).G, 0);
    EXPECT_EQ(At(Image, Beside), FColor(0, 255, 0, 255));

    // A line of no thickness is still a pixel wide.
    Scene.Meshes.clear();
    Scene.Lines[0].Thickness = 0.0f;
    Scene.Lines[0].Start = FVector(700, -300, 37);
    Scene.Lines[0].End = FVector(700, 300, 37);
    Image = Render(Scene);
    // Walks down the middle column and counts green rows. One or two are accepted, because a line
    // one pixel wide may touch two rows.
    const int32 Column = Width / 2;
    int32 Lit = 0;
    for (int32 Row = 0; Row < Height; ++Row)
    {
        Lit += Image.GetPixel(Column, Row).G > 0 ? 1 : 0;
    }
    EXPECT_GE(Lit, 1);
    EXPECT_LE(Lit, 2);
}

TEST_F(GlScene, HiddenEmptyAndBrokenDrawsShowNothing)
{
    FRenderScene Base = SceneFrom({-400, 0, 0});
    // A bright sky light makes sure that a mesh drawn by mistake would be seen; in the dark, a
    // black image would prove nothing.
    Base.SkyLight.Intensity = 1.0f;

    FRenderScene Hidden = Base;
    Hidden.Meshes.push_back(Draw(MakeCube(), FVector::ZeroVector, Lit(FLinearColor::White)));
    Hidden.Meshes.back().bHidden = true;
    EXPECT_TRUE(IsBackground(Render(Hidden)));

    FRenderScene NoInstances = Base;
    NoInstances.Meshes.push_back(Draw(MakeCube(), FVector::ZeroVector, Lit(FLinearColor::White)));
    // An empty buffer means zero copies, which differs from having no buffer at all, where the
    // mesh is drawn once.
    NoInstances.Meshes.back().Instances = std::make_shared<FRenderInstanceBuffer>();
    EXPECT_TRUE(IsBackground(Render(NoInstances)));

    auto Broken = MakeCube();
    // The cube has 24 vertices, so index 1000 points outside them. The renderer must leave out
    // such a mesh, and Render also checks that no GL error came of it.
    Broken->Indices[4] = 1000;
    FRenderScene BrokenMesh = Base;
    BrokenMesh.Meshes.push_back(Draw(Broken, FVector::ZeroVector, Lit(FLinearColor::White)));
    BrokenMesh.Meshes.push_back(FRenderMeshDraw()); // no mesh at all
    BrokenMesh.Meshes.push_back(Draw(std::make_shared<FRenderMesh>(), FVector::ZeroVector, Lit(FLinearColor::White)));
    EXPECT_TRUE(IsBackground(Render(BrokenMesh)));

    // A slot with no material entry draws with the default grey, lit by the sky.
    FRenderScene Default = Base;
    // The mesh asks for slot 3 while Draw fills only slot 0. The result has to be grey, so the red
    // material must not be borrowed for it.
    Default.Meshes.push_back(Draw(MakeCube(50, 3), FVector::ZeroVector, Lit(FLinearColor(1, 0, 0))));
    const FColor Grey = At(Render(Default), Project(Default, {-50, 0, 0}));
    EXPECT_GT(Grey.R, 100);
    EXPECT_EQ(Grey.R, Grey.G);
    EXPECT_EQ(Grey.G, Grey.B);
}

// The renderer reports one byte per scene mesh, 1 for drawn and 0 for skipped, in scene order. The
// cases differ in why they are skipped: behind the camera, hidden, or with all instances out of
// view.
TEST_F(GlScene, DrawsOutsideTheViewAreSkippedAndReported)
{
    FRenderScene Scene = SceneFrom(FVector::ZeroVector);
    Scene.Meshes.push_back(Draw(MakeCube(), {500, 0, 0}, Glowing(FLinearColor::White)));  // 0 in view
    Scene.Meshes.push_back(Draw(MakeCube(), {-500, 0, 0}, Glowing(FLinearColor::White))); // 1 behind
    Scene.Meshes.push_back(Draw(MakeCube(), {500, 0, 0}, Glowing(FLinearColor::White)));  // 2 hidden
    Scene.Meshes.back().bHidden = true;
    // 3: an instanced draw whose only instance in view is its last one.
    auto Instances = std::make_shared<FRenderInstanceBuffer>();
    Instances->Add(FTransform(FVector(-900, 0, 0)));
    // Also behind the camera at first, so draw 3 is skipped until the third instance is added
    // below.
    Instances->Add(FTransform(FVector(-400, 700, 0)));
    FRenderMeshDraw Spread = Draw(MakeCube(20), {0, 0, 0}, Glowing(FLinearColor::White));
    Spread.Instances = Instances;
    Scene.Meshes.push_back(Spread);
    // 4: the same instances far behind the camera, by the draw's own transform.
    Scene.Meshes.push_back(Spread);
    // The draw's transform applies on top of the instances' own, so even the instance at X = 600
    // ends up at -4400.
    Scene.Meshes.back().Transform = FTransform(FVector(-5000, 0, 0));

    Render(Scene);
    EXPECT_EQ(Renderer->GetDrawnMeshes(), (std::vector<uint8>{1, 0, 0, 0, 0}));
    EXPECT_EQ(Renderer->GetStats().MeshDrawCalls, 1);

    Instances->Add(FTransform(FVector(600, 100, 0)));
    Render(Scene);
    EXPECT_EQ(Renderer->GetDrawnMeshes(), (std::vector<uint8>{1, 0, 0, 1, 0}));
    // One plain cube plus three instances. Skipping works on whole draws: once one instance is in
    // view, the two behind the camera are submitted as well.
    EXPECT_EQ(Renderer->GetStats().InstancesDrawn, 4);

    Render(FRenderScene());
    // The report covers the latest render alone, so an empty scene leaves it empty.
    EXPECT_TRUE(Renderer->GetDrawnMeshes().empty());
}

TEST_F(GlScene, LightsBeyondTheLimitAreLeftOut)
{
    FRenderScene Scene = SceneFrom({-400, 0, 0});
    Scene.Meshes.push_back(Draw(MakeCube(), FVector::ZeroVector, Lit(FLinearColor::White)));
    for (int32 Index = 0; Index < 100; ++Index)
    {
        // Places the lamps between X = -100 and -199, in front of the face at -50 and all near
        // enough to matter, so it is the limit that cuts their number and not their reach.
        Scene.PointLights.push_back(PointLight({-100.0f - float(Index), float(Index % 10) * 10, 0}, 50, 500));
    }
    const FImage Image = Render(Scene);
    EXPECT_EQ(Renderer->GetStats().PointLightsUsed, MaxFramePointLights);
    // The lamps that are kept still light the cube; going over the limit does not switch lighting
    // off.
    EXPECT_GT(Brightness(At(Image, Project(Scene, {-50, 0, 0}))), 100);
}

// Places each primitive on its own part of a 200 x 100 canvas, renders it over an empty scene and
// samples pixels inside and just outside the shapes.
TEST_F(GlCanvas, PrimitivesLandOnTheirPixels)
{
    constexpr int32 W = 200;
    constexpr int32 H = 100;
    FCanvas Canvas(W, H, &Fonts);
    Canvas.DrawTile({10, 10}, {20, 20}, FLinearColor(1, 0, 0, 1), ECanvasBlendMode::Opaque);
    // No blend mode is given here, and the result checked below shows that the default lets the
    // background through.
    Canvas.DrawTile({40, 10}, {20, 20}, FLinearColor(1, 1, 1, 0.5f));
    // Linear 0.5 shows as its sRGB encoding, 188.
    Canvas.DrawTile({70, 10}, {20, 20}, FLinearColor(0.5f, 0.5f, 0.5f, 1), ECanvasBlendMode::Opaque);

    auto Quads = FRenderTexture::CreateTransient(2, 2);
    Quads->Filter = ETextureFilter::Nearest;
    Quads->SetPixels(
        std::vector<FColor>{FColor(255, 0, 0), FColor(0, 255, 0), FColor(0, 0, 255), FColor(255, 255, 255)});
    // Enlarges 2 x 2 texels to 40 x 40 pixels, so each texel covers a 20 x 20 block. The samples
    // below hit one block each and prove that row 0 is at the top.
    Canvas.DrawTile({100, 10}, {40, 40}, FLinearColor::White, ECanvasBlendMode::Translucent, Quads);

    // The same texel as sRGB data shows as stored; as linear data it is encoded.
    auto GreySRGB = FRenderTexture::CreateTransient(1, 1);
    GreySRGB->SetPixels(std::vector<FColor>{FColor(128, 128, 128)});
    auto GreyLinear = FRenderTexture::CreateTransient(1, 1);
    GreyLinear->SetPixels(std::vector<FColor>{FColor(128, 128, 128)});
    // Marks the stored 128 as linear light, about 0.5, so it comes out encoded as 188. The sRGB
    // twin comes out as 128 again.
    GreyLinear->bSRGB = false;
    Canvas.DrawTile({150, 10}, {10, 10}, FLinearColor::White, ECanvasBlendMode::Opaque, GreySRGB);
    Canvas.DrawTile({170, 10}, {10, 10}, FLinearColor::White, ECanvasBlendMode::Opaque, GreyLinear);

    Canvas.DrawRoundedRect({10, 50}, {40, 40}, 12, FLinearColor::White);
    Canvas.DrawLine({60, 95}, {190, 95}, 2, FLinearColor(0, 1, 0, 1));
    // Later items cover earlier ones.
    Canvas.DrawTile({60, 55}, {30, 30}, FLinearColor(1, 0, 0, 1), ECanvasBlendMode::Opaque);
    // Overlaps the red tile from x = 75 to 90. Pixel (80, 70) lies in the overlap and must be
    // blue, while (65, 70) stays red.
    Canvas.DrawTile({75, 55}, {30, 30}, FLinearColor(0, 0, 1, 1));

    const FImage Image = Render(FRenderScene(), &Canvas, W, H);
    EXPECT_EQ(Image.GetPixel(15, 15), FColor(255, 0, 0, 255));
    EXPECT_EQ(Image.GetPixel(35, 15), FColor(0, 0, 0, 255));
    // Half-transparent white over black gives 128, so blending works on the encoded values;
    // blending in linear light would give 188.
    EXPECT_NEAR(Image.GetPixel(45, 15).R, 128, 1);
    // Translucent drawing must not make the finished picture transparent.
    EXPECT_EQ(Image.GetPixel(45, 15).A, 255);
    EXPECT_NEAR(Image.GetPixel(75, 15).G, 188, 1);

    EXPECT_EQ(Image.GetPixel(110, 20), FColor(255, 0, 0, 255));
    EXPECT_EQ(Image.GetPixel(130, 20), FColor(0, 255, 0, 255));
    EXPECT_EQ(Image.GetPixel(110, 40), FColor(0, 0, 255, 255));
    EXPECT_EQ(Image.GetPixel(130, 40), FColor(255, 255, 255, 255));
    EXPECT_EQ(Image.GetPixel(155, 15), FColor(128, 128, 128, 255));
    EXPECT_NEAR(Image.GetPixel(175, 15).R, 188, 1);

    // The centre of this pixel is about 16 pixels from the middle of the corner's arc, beyond the
    // radius of 12.
    EXPECT_EQ(Image.GetPixel(10, 50), FColor(0, 0, 0, 255)); // outside the rounded corner
    EXPECT_EQ(Image.GetPixel(30, 70), FColor(255, 255, 255, 255));
    EXPECT_EQ(Image.GetPixel(10, 70), FColor(255, 255, 255, 255)); // straight edge
    EXPECT_EQ(Image.GetPixel(100, 95), FColor(0, 255, 0, 255));
    EXPECT_EQ(Image.GetPixel(100, 91), FColor(0, 0, 0, 255));
    EXPECT_EQ(Image.GetPixel(65, 70), FColor(255, 0, 0, 255));
    EXPECT_EQ(Image.GetPixel(80, 70), FColor(0, 0, 255, 255));
}

TEST_F(GlCanvas, CanvasDrawsOverTheScene)
{
    FRenderScene Scene = SceneFrom(FVector::ZeroVector);
    Scene.Meshes.push_back(Draw(MakeCube(200), {500, 0, 0}, Glowing(FLinearColor(1, 0, 0))));
    FCanvas Canvas(Width, Height, &Fonts);
    // Half-transparent black over the full frame, so each pixel beneath should lose half its
    // value.
    Canvas.DrawTile({0, 0}, {float(Width), float(Height)}, FLinearColor(0, 0, 0, 0.5f));
    const FImage Under = Render(Scene);
    const FImage Over = Render(Scene, &Canvas);
    const FColor Before = Under.GetPixel(Width / 2, Height / 2);
    const FColor After = Over.GetPixel(Width / 2, Height / 2);
    EXPECT_GT(Before.R, 200);
    // Exactly half of the stored byte, within rounding, because the canvas blends over the encoded
    // picture.
    EXPECT_NEAR(After.R, Before.R / 2, 1);
}

TEST_F(GlCanvas, TextDrawsInsideItsMeasuredBox)
{
    constexpr int32 W = 240;
    constexpr int32 H = 90;
    // Counts the pixels that pass Test and returns their bounding box through the references. If
    // none pass, the minimums stay at 1 << 20 and the maximums at -1, which fails the range checks
    // below.
    const auto LitPixels = [](const FImage& Image, int32& MinX, int32& MinY, int32& MaxX, int32& MaxY,
                              bool (*Test)(const FColor&)) {
        int32 Count = 0;
        MinX = MinY = 1 << 20;
        MaxX = MaxY = -1;
        for (int32 Y = 0; Y < Image.Height; ++Y)
        {
            for (int32 X = 0; X < Image.Width; ++X)
            {
                if (Test(Image.GetPixel(X, Y)))
                {
                    ++Count;
                    MinX = std::min(MinX, X);
                    MinY = std::min(MinY, Y);
                    MaxX = std::max(MaxX, X);
                    MaxY = std::max(MaxY, Y);
                }
            }
        }
        return Count;
    };
    const FFontDesc Regular{EFontTypeface::Regular, 20};
    const FFontDesc Bold{EFontTypeface::Bold, 20};
    const char* Text = "Quarn Mg";
    const FVector2D Size = Fonts.MeasureText(Text, Regular);

    FCanvas Canvas(W, H, &Fonts);
    // Starts at a fractional x of 20.3 and puts a red shadow 40 pixels lower, far enough for the
    // two not to overlap.
    Canvas.DrawText(Text, {20.3f, 10}, Regular, FLinearColor::White, FLinearColor(1, 0, 0, 1), {0, 40});
    const FImage Image = Render(FRenderScene(), &Canvas, W, H);
    int32 MinX, MinY, MaxX, MaxY;
    // White text has green in it and the red shadow has none, so the green channel tells them
    // apart.
    const int32 White = LitPixels(Image, MinX, MinY, MaxX, MaxY, [](const FColor& C) { return C.G > 0; });
    EXPECT_GT(White, 60);
    EXPECT_GE(MinX, 19);
    EXPECT_LE(MaxX, int32(20 + Size.X) + 1);
    EXPECT_GE(MinY, 10);
    EXPECT_LE(MaxY, int32(10 + Size.Y) + 1);
    // The shadow sits 40 pixels lower, in its own colour.
    int32 ShadowMinX, ShadowMinY, ShadowMaxX, ShadowMaxY;
    const int32 Red = LitPixels(Image, ShadowMinX, ShadowMinY, ShadowMaxX, ShadowMaxY,
                                [](const FColor& C) { return C.R > 0 && C.G == 0; });
    // Equal counts and an exact offset of 40 mean that the shadow uses the same glyph shapes at
    // the same horizontal position.
    EXPECT_EQ(Red, White);
    EXPECT_EQ(ShadowMinY, MinY + 40);
    EXPECT_EQ(ShadowMinX, MinX);
    EXPECT_GE(Renderer->GetStats().GlyphPages, 1);

    FCanvas BoldCanvas(W, H, &Fonts);
    BoldCanvas.DrawText(Text, {20, 10}, Bold, FLinearColor::White);
    int32 BMinX, BMinY, BMaxX, BMaxY;
    const int32 BoldCount =
        LitPixels(Render(FRenderScene(), &BoldCanvas, W, H), BMinX, BMinY, BMaxX, BMaxY,
                  [](const FColor& C) { return C.G > 0; });
    // Bold strokes cover more pixels, and the line of text ends further to the right.
    EXPECT_GT(BoldCount, White);
    EXPECT_GT(BMaxX, MaxX);
}

TEST_F(GlScreenshot, WrittenPngReadsBackAsTheFrame)
{
    FRenderScene Scene = SceneFrom({-400, 0, 0});
    Scene.Meshes.push_back(Draw(MakeCube(), FVector::ZeroVector, Lit(FLinearColor(0.3f, 0.6f, 0.9f))));
    Scene.PointLights.push_back(PointLight({-250, 50, 60}, 5000, 1000));
    // The canvas has the size of the shot, so its coordinates match the shot's pixels one to one.
    FCanvas Canvas(160, 90, &Fonts);
    Canvas.DrawText("shot", {4, 4}, FFontDesc{EFontTypeface::Bold, 12}, FLinearColor::White);

    FImage Shot;
    ASSERT_TRUE(Renderer->RenderToImage(Scene, &Canvas, 160, 90, Shot));
    const FScopedTempDir Dir;
    const FString Path = Dir.Get() + "/shot.png";
    ASSERT_TRUE(WritePng(Path, Shot));
    FImage Read;
    ASSERT_TRUE(ReadPng(Path, Read));
    EXPECT_EQ(Read.Width, 160);
    EXPECT_EQ(Read.Height, 90);
    // PNG is lossless, so the comparison is exact.
    EXPECT_EQ(Read.Pixels, Shot.Pixels);
    EXPECT_GT(Brightness(At(Read, Project(Scene, {-50, 0, 0}, 160, 90))), 200);

    // The same scene at the same size draws the same pixels again.
    FImage Again;
    ASSERT_TRUE(Renderer->RenderToImage(Scene, &Canvas, 160, 90, Again));
    // Drawing must be repeatable on one renderer: nothing left from the first shot may change the
    // second.
    EXPECT_EQ(Again.Pixels, Shot.Pixels);

    FImage Unused;
    // A zero width or a height of 9000 is turned down with a false result instead of producing an
    // image.
    EXPECT_FALSE(Renderer->RenderToImage(Scene, nullptr, 0, 90, Unused));
    EXPECT_FALSE(Renderer->RenderToImage(Scene, nullptr, 160, 9000, Unused));
}

TEST_F(GlScreenshot, FramesAndShotsUseSeparateTargets)
{
    FImage Frame;
    // Reading before a first RenderFrame fails, although the frame size is already known.
    EXPECT_FALSE(Renderer->ReadFrame(Frame));
    EXPECT_EQ(Renderer->GetFrameSize(), FIntPoint(Width, Height));

    FRenderScene Scene = SceneFrom(FVector::ZeroVector);
    Scene.Meshes.push_back(Draw(MakeCube(40), {500, 0, 0}, Glowing(FLinearColor(0, 1, 0))));
    Renderer->RenderFrame(Scene, nullptr);
    ASSERT_TRUE(Renderer->ReadFrame(Frame));
    EXPECT_EQ(Frame.Width, Width);
    EXPECT_EQ(Frame.Height, Height);
    EXPECT_GT(Frame.GetPixel(Width / 2, Height / 2).G, 200);

    // A shot at another size of another scene leaves the frame alone.
    FRenderScene Other = SceneFrom(FVector::ZeroVector);
    FImage Shot;
    // Draws an empty scene at 64 x 36. If it shared the frame's target, the green cube would be
    // gone from the next ReadFrame.
    ASSERT_TRUE(Renderer->RenderToImage(Other, nullptr, 64, 36, Shot));
    FImage After;
    ASSERT_TRUE(Renderer->ReadFrame(After));
    EXPECT_EQ(After.Pixels, Frame.Pixels);

    Renderer->SetFrameSize(100, 50);
    EXPECT_EQ(Renderer->GetFrameSize(), FIntPoint(100, 50));
    // A new frame is drawn after the resize, before its content and size are read.
    Renderer->RenderFrame(Scene, nullptr);
    ASSERT_TRUE(Renderer->ReadFrame(After));
    EXPECT_EQ(After.Width, 100);
    EXPECT_EQ(After.Height, 50);
}

// Follows a mesh, an instance buffer and a texture through their life on the GPU. Edits must
// appear in the next render without adding copies, and the copies must go once the last shared
// pointer is dropped.
TEST_F(GlResources, ChangesReachTheGpuAndDroppedResourcesAreFreed)
{
    FRenderScene Scene = SceneFrom(FVector::ZeroVector);
    auto Instances = std::make_shared<FRenderInstanceBuffer>();
    Instances->Add(FTransform(FVector(500, -150, 0)));
    FRenderMeshDraw Cube = Draw(MakeCube(30), FVector::ZeroVector, Glowing(FLinearColor::White));
    Cube.Instances = Instances;
    Scene.Meshes.push_back(Cube);
    auto Texture = FRenderTexture::CreateTransient(1, 1);
    Texture->SetPixels(std::vector<FColor>{FColor(255, 0, 0)});
    FCanvas Canvas(Width, Height, &Fonts);
    Canvas.DrawTile({0, 0}, {10, 10}, FLinearColor::White, ECanvasBlendMode::Opaque, Texture);

    // The two sample points are the near faces of the cube before and after its move, at X = 500 -
    // 30 = 470.
    const FVector2D Left = Project(Scene, {470, -150, 0});
    const FVector2D Right = Project(Scene, {470, 150, 0});
    FImage Image = Render(Scene, &Canvas);
    EXPECT_GT(Brightness(At(Image, Left)), 600);
    EXPECT_EQ(Brightness(At(Image, Right)), 0);
    EXPECT_EQ(Image.GetPixel(5, 5), FColor(255, 0, 0, 255));

    // Moved instances and changed texels show in the next frame.
    Instances->Update(0, FTransform(FVector(500, 150, 0)), FLinearColor::White);
    Texture->SetPixels(std::vector<FColor>{FColor(0, 0, 255)});
    // Announces the new texels by changing the revision; the instance buffer's Update does this by
    // itself.
    Texture->UpdateResource();
    Image = Render(Scene, &Canvas);
    EXPECT_EQ(Brightness(At(Image, Left)), 0);
    EXPECT_GT(Brightness(At(Image, Right)), 600);
    EXPECT_EQ(Image.GetPixel(5, 5), FColor(0, 0, 255, 255));
    // So does a mesh that grew.
    auto Mesh = std::const_pointer_cast<FRenderMesh>(Scene.Meshes[0].Mesh);
    // The box sits at Y = -300 in the mesh, and the instance shifts it by 150, so it appears at Y
    // = -150, on the left sample point again.
    Mesh->AddBox(FVector(0, -300, 0), FVector(30), 0);
    Image = Render(Scene, &Canvas);
    EXPECT_GT(Brightness(At(Image, Left)), 600);

    FRenderStats Stats = Renderer->GetStats();
    // Still one of each after the edits, so changed content replaced the old copy instead of
    // adding another.
    EXPECT_EQ(Stats.ResidentMeshes, 1);
    EXPECT_EQ(Stats.ResidentInstanceBuffers, 1);
    EXPECT_EQ(Stats.ResidentTextures, 1);

    // Once nobody holds them, the GPU copies go.
    Scene.Meshes.clear();
    // The canvas holds the texture through its recorded tile, so it has to be emptied too.
    Canvas.Reset(Width, Height);
    Mesh.reset();
    Instances.reset();
    Texture.reset();
    // This local draw shares ownership of the mesh and the instances; without clearing it, neither
    // would be released.
    Cube = FRenderMeshDraw();
    // The renderer gets one more frame in which to notice that the owners are gone.
    Render(Scene, &Canvas);
    Stats = Renderer->GetStats();
    EXPECT_EQ(Stats.ResidentMeshes, 0);
    EXPECT_EQ(Stats.ResidentInstanceBuffers, 0);
    EXPECT_EQ(Stats.ResidentTextures, 0);
}

TEST(GlDisplay, RendersWithNoDisplayAtAll)
{
    // Removes both display variables, so the context cannot come from an X11 or Wayland display.
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    UseOffscreenVideo();
    FFontLibrary Fonts;
    FRendererSettings Settings;
    Settings.Width = 64;
    Settings.Height = 36;
    FString Error;
    const std::unique_ptr<FRenderer> Renderer = FRenderer::Create(Settings, Fonts, Error);
    QUARN_REQUIRE_GL_CONTEXT(Renderer, Error);
    EXPECT_FALSE(Renderer->GetDeviceName().empty());
    // Mode was left unset, so this also pins down the default: no window.
    EXPECT_EQ(Renderer->GetMode(), ERenderWindowMode::Offscreen);

    FRenderScene Scene = SceneFrom(FVector::ZeroVector);
    Scene.Meshes.push_back(Draw(MakeCube(), {400, 0, 0}, Glowing(FLinearColor(1, 1, 0))));
    Renderer->RenderFrame(Scene, nullptr);
    FImage Frame;
    ASSERT_TRUE(Renderer->ReadFrame(Frame));
    const FColor Centre = Frame.GetPixel(32, 18);
    EXPECT_GT(Centre.R, 200);
    EXPECT_GT(Centre.G, 200);
    // Yellow has no blue, so this channel stays at zero.
    EXPECT_EQ(Centre.B, 0);
}

TEST(GlWindow, WindowModeCopiesTheFrameToTheWindow)
{
    UseOffscreenVideo();
    FFontLibrary Fonts;
    FRendererSettings Settings;
    // Asks for a window, which exists as an SDL object even under the offscreen driver.
    Settings.Mode = ERenderWindowMode::Window;
    Settings.Width = 96;
    Settings.Height = 54;
    FString Error;
    const std::unique_ptr<FRenderer> Renderer = FRenderer::Create(Settings, Fonts, Error);
    QUARN_REQUIRE_GL_CONTEXT(Renderer, Error);
    EXPECT_NE(Renderer->GetWindow(), nullptr);
    EXPECT_EQ(Renderer->GetFrameSize(), FIntPoint(96, 54));

    FRenderScene Scene = SceneFrom(FVector::ZeroVector);
    Scene.Meshes.push_back(Draw(MakeCube(), {400, 0, 0}, Glowing(FLinearColor(0, 0, 1))));
    FCanvas Canvas(96, 54, &Fonts);
    Canvas.DrawTile({0, 0}, {8, 8}, FLinearColor(1, 0, 0, 1), ECanvasBlendMode::Opaque);
    // Several frames in a row, each checked for GL errors, so the copy to the window is exercised
    // more than once.
    for (int32 Frame = 0; Frame < 3; ++Frame)
    {
        Renderer->RenderFrame(Scene, &Canvas);
        EXPECT_EQ(Renderer->GetStats().GLError, 0u);
    }
    FImage Frame;
    // The frame can still be read after it was copied to the window, with the canvas tile in its
    // corner and the cube in its middle.
    ASSERT_TRUE(Renderer->ReadFrame(Frame));
    EXPECT_GT(Frame.GetPixel(48, 27).B, 200);
    EXPECT_EQ(Frame.GetPixel(2, 2), FColor(255, 0, 0, 255));
}

TEST(GlStartup, NoGLMeansAClearError)
{
    // The dummy video driver has no GL at all.
    const char* Previous = std::getenv("SDL_VIDEODRIVER");
    // Copied into a string, because the pointer from getenv may become invalid once setenv changes
    // the variable.
    const FString Saved = Previous ? Previous : "";
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    FFontLibrary Fonts;
    FString Error;
    const std::unique_ptr<FRenderer> Renderer = FRenderer::Create(FRendererSettings(), Fonts, Error);
    // Failure is reported through a null pointer and a filled error text.
    EXPECT_EQ(Renderer, nullptr);
    EXPECT_FALSE(Error.empty());
    if (Previous)
    {
        // The old state has to come back. UseOffscreenVideo keeps an existing value, so a leftover
        // "dummy" would deprive later tests of GL.
        setenv("SDL_VIDEODRIVER", Saved.c_str(), 1);
    }
    else
    {
        unsetenv("SDL_VIDEODRIVER");
    }
}
