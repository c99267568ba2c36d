#include "Render/SceneView.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
FRenderView MakeView(const FVector& Location, const FRotator& Rotation, float FOV = 90.0f)
{
    FRenderView View;
    View.Location = Location;
    View.Rotation = Rotation;
    View.FOVDegrees = FOV;
    return View;
}
} // namespace

// Expected positions by hand: with a 90-degree horizontal view at 1280 x 720,
// tan(45) = 1 across and 720 / 1280 = 0.5625 up; x = (right / ahead + 1) / 2 * 1280,
// y = (1 - up / (ahead * 0.5625)) / 2 * 720.
TEST(SceneView, EngineFrameLandsOnScreenAsTheGameSeesIt)
{
    struct FCase
    {
        const char* Name;
        FVector Camera;
        FRotator Rotation;
        FVector Point;
        FVector2D Expected;
    };
    const FCase Cases[] = {
        {"ahead is the centre", {0, 0, 0}, {0, 0, 0}, {1000, 0, 0}, {640, 360}},
        {"+Y is to the right", {0, 0, 0}, {0, 0, 0}, {1000, 100, 0}, {704, 360}},
        {"+Z is up", {0, 0, 0}, {0, 0, 0}, {1000, 0, 100}, {640, 296}},
        {"edge of the horizontal view", {0, 0, 0}, {0, 0, 0}, {1000, 1000, 0}, {1280, 360}},
        {"camera away from the origin", {100, 200, 300}, {0, 0, 0}, {1100, 100, 300}, {576, 360}},
        {"yaw 90 looks along +Y, right is -X", {0, 0, 0}, {0, 90, 0}, {-100, 1000, 0}, {704, 360}},
        {"yaw 180 looks along -X, right is -Y", {0, 0, 0}, {0, 180, 0}, {-1000, -100, 0}, {704, 360}},
        {"pitch -90 looks down, up is +X", {0, 0, 0}, {-90, 0, 0}, {100, 0, -1000}, {640, 296}},
        {"roll 90 (right side down) shows +Z on the left", {0, 0, 0}, {0, 0, 90}, {1000, 0, 100}, {576, 360}},
    };
    for (const FCase& C : Cases)
    {
        const FSceneViewMatrices View(MakeView(C.Camera, C.Rotation), 1280, 720);
        FVector2D Screen;
        ASSERT_TRUE(View.ProjectWorldToScreen(C.Point, Screen)) << C.Name;
        EXPECT_NEAR(Screen.X, C.Expected.X, 0.01f) << C.Name;
        EXPECT_NEAR(Screen.Y, C.Expected.Y, 0.01f) << C.Name;
    }
}

TEST(SceneView, FieldOfViewIsHorizontal)
{
    // 60 degrees across: tan(30) * 1000 = 577.35 to the right reaches the right edge
    // whatever the aspect ratio.
    for (const int32 Height : {720, 1280, 90})
    {
        const FSceneViewMatrices View(MakeView({0, 0, 0}, {0, 0, 0}, 60.0f), 1280, Height);
        FVector2D Screen;
        ASSERT_TRUE(View.ProjectWorldToScreen({1000, 577.35027f, 0}, Screen));
        EXPECT_NEAR(Screen.X, 1280.0f, 0.05f) << Height;
        EXPECT_NEAR(Screen.Y, float(Height) / 2, 0.01f) << Height;
    }
}

TEST(SceneView, PointsOnOrBehindTheNearPlaneDoNotProject)
{
    const FSceneViewMatrices View(MakeView({0, 0, 0}, {0, 0, 0}), 1280, 720);
    FVector2D Screen(-1, -1);
    EXPECT_FALSE(View.ProjectWorldToScreen({-100, 0, 0}, Screen));
    EXPECT_FALSE(View.ProjectWorldToScreen({10, 0, 0}, Screen)); // the near plane is at 10
    EXPECT_FALSE(View.ProjectWorldToScreen({0, 50, 0}, Screen));
    EXPECT_EQ(Screen, FVector2D(-1, -1));
    EXPECT_TRUE(View.ProjectWorldToScreen({10.5f, 0, 0}, Screen));
}

// The GL matrices must put a point where ProjectWorldToScreen says, with depth inside
// the clip range, or the picture and the game's projections disagree.
TEST(SceneView, MatricesAgreeWithTheProjection)
{
    const FRenderView Camera = MakeView({-300, 120, 250}, {-25, 30, 10}, 72.0f);
    const FSceneViewMatrices View(Camera, 640, 360);
    const FVector Points[] = {{500, 300, 0}, {200, 100, 400}, {0, 600, -100}, {2000, 1500, 30}, {30000, 20000, 0}};
    for (const FVector& Point : Points)
    {
        FVector2D Expected;
        ASSERT_TRUE(View.ProjectWorldToScreen(Point, Expected)) << Point.ToString();
        float W = 0;
        const FVector Clip = View.GetViewProjectionMatrix().TransformPoint(Point, W);
        ASSERT_GT(W, 0.0f);
        EXPECT_NEAR((Clip.X / W + 1) * 0.5f * 640, Expected.X, 0.05f) << Point.ToString();
        EXPECT_NEAR((1 - Clip.Y / W) * 0.5f * 360, Expected.Y, 0.05f) << Point.ToString();
        EXPECT_GT(Clip.Z / W, -1.0f);
        EXPECT_LT(Clip.Z / W, 1.0f);
    }
    // Depth grows with distance.
    float W1 = 0;
    float W2 = 0;
    const FVector Near = View.GetViewProjectionMatrix().TransformPoint({0, 120, 250}, W1);
    const FVector Far = View.GetViewProjectionMatrix().TransformPoint({5000, 120, 250}, W2);
    EXPECT_LT(Near.Z / W1, Far.Z / W2);
}

// Meshes wind so that CrossProduct(B - A, C - A) points out of the front face; the view
// mirrors handedness, so such a face seen from the front runs clockwise in GL's
// normalised device coordinates (Y up), which the renderer takes as front facing.
TEST(SceneView, FrontFacesRunClockwiseInDeviceCoordinates)
{
    const FVector A(0, 0, 0);
    const FVector B(0, 100, 0);
    const FVector C(0, 0, 100);
    const FVector Normal = FVector::CrossProduct(B - A, C - A);
    ASSERT_GT(Normal.X, 0.0f);
    for (const FRotator& Rotation : {FRotator(0, 180, 0), FRotator(-20, 160, 5), FRotator(15, -150, -30)})
    {
        // Stand in front of the face (on +X) and look at it.
        const FVector Eye = Rotation.Vector() * -600.0f;
        ASSERT_GT(Eye.X, 0.0f);
        const FSceneViewMatrices View(MakeView(Eye, Rotation), 800, 600);
        const auto Ndc = [&](const FVector& P) {
            float W = 0;
            const FVector Clip = View.GetViewProjectionMatrix().TransformPoint(P, W);
            return FVector2D(Clip.X / W, Clip.Y / W);
        };
        const FVector2D P0 = Ndc(A);
        const FVector2D P1 = Ndc(B);
        const FVector2D P2 = Ndc(C);
        const float SignedArea = (P1.X - P0.X) * (P2.Y - P0.Y) - (P1.Y - P0.Y) * (P2.X - P0.X);
        EXPECT_LT(SignedArea, 0.0f) << Rotation.ToCompactString();
    }
}

TEST(SceneView, BadCameraValuesFallBackToUsableOnes)
{
    constexpr float NaN = std::numeric_limits<float>::quiet_NaN();
    FRenderView View = MakeView({0, 0, 0}, {0, 0, 0}, NaN);
    View.NearClip = -5.0f;
    const FSceneViewMatrices Fallback(View, 0, -3);
    EXPECT_EQ(Fallback.GetWidth(), 1);
    EXPECT_EQ(Fallback.GetHeight(), 1);
    EXPECT_NEAR(Fallback.GetTanHalfFOVX(), 1.0f, 1e-6f);
    EXPECT_FLOAT_EQ(Fallback.GetNearClip(), 10.0f);

    const FSceneViewMatrices Narrow(MakeView({0, 0, 0}, {0, 0, 0}, 0.0f), 100, 100);
    EXPECT_NEAR(Narrow.GetTanHalfFOVX(), std::tan(0.5 * 3.14159265358979 / 180), 1e-6);
    const FSceneViewMatrices Wide(MakeView({0, 0, 0}, {0, 0, 0}, 400.0f), 100, 100);
    EXPECT_NEAR(Wide.GetTanHalfFOVX(), std::tan(85 * 3.14159265358979 / 180), 1e-3);
}

TEST(SceneView, SphereVisibility)
{
    const FSceneViewMatrices View(MakeView({0, 0, 0}, {0, 0, 0}), 1280, 720);
    struct FCase
    {
        FVector Center;
        float Radius;
        bool bVisible;
    };
    const FCase Cases[] = {
        {{1000, 0, 0}, 10, true},
        {{-500, 0, 0}, 100, false},   // behind
        {{-500, 0, 0}, 600, true},    // behind, but reaches past the near plane
        {{1000, 1300, 0}, 100, false}, // right of the right edge (x = y plane)
        {{1000, 1100, 0}, 100, true},  // 100 / sqrt 2 from the edge
        {{1000, 0, 800}, 100, false},  // above the top (z = 0.5625 x)
        {{1000, 0, 600}, 100, true},
    };
    for (const FCase& C : Cases)
    {
        EXPECT_EQ(View.IsSphereVisible(C.Center, C.Radius), C.bVisible) << C.Center.ToString() << " r " << C.Radius;
    }
}
