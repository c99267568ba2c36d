/*
 * Checks the renderer's CPU-side data without needing a GL context: mesh building and validation,
 * instance buffers, textures, and the choice of point lights for a view. Meshes, instance buffers
 * and textures carry a revision that changes with their content, and several tests compare it
 * before and after an edit. The light tests build a scene, derive view matrices from it and look
 * at which scene indices are returned, and in what order.
 */
#include "Render/RenderResources.h"
#include "Render/RenderScene.h"

#include <gtest/gtest.h>

#include <limits>

namespace
{
// Cross product of two edges, so its direction follows the order of the three indices and not the
// normals stored in the vertices. It is not normalised. FirstIndex must leave three indices to
// read.
FVector TriangleNormal(const FRenderMesh& Mesh, size_t FirstIndex)
{
    const FVector& A = Mesh.Vertices[Mesh.Indices[FirstIndex]].Position;
    const FVector& B = Mesh.Vertices[Mesh.Indices[FirstIndex + 1]].Position;
    const FVector& C = Mesh.Vertices[Mesh.Indices[FirstIndex + 2]].Position;
    return FVector::CrossProduct(B - A, C - A);
}
} // namespace

// Back faces are culled, so a box wound the wrong way would show its inside.
TEST(RenderMesh, BoxFacesWindOutwardAlongTheirNormals)
{
    // The second extent has negative X and Z. It must give the same box as the first, with the
    // same bounds and with faces still turned outward.
    for (const FVector& Extent : {FVector(50, 20, 10), FVector(-50, 20, -10)})
    {
        FRenderMesh Mesh;
        const FVector Center(100, -200, 30);
        Mesh.AddBox(Center, Extent, 2);
        // Six faces with four corners each make 24 vertices, since corners are not shared between
        // faces with different normals. Two triangles per face make 36 indices.
        ASSERT_EQ(Mesh.Vertices.size(), 24u);
        ASSERT_EQ(Mesh.Indices.size(), 36u);
        ASSERT_EQ(Mesh.Sections.size(), 1u);
        EXPECT_EQ(Mesh.Sections[0].MaterialIndex, 2);
        EXPECT_EQ(Mesh.Sections[0].NumIndices, 36u);
        EXPECT_TRUE(Mesh.IsValid());
        for (size_t First = 0; First < Mesh.Indices.size(); First += 3)
        {
            const FVector Winding = TriangleNormal(Mesh, First);
            const FRenderVertex& Corner = Mesh.Vertices[Mesh.Indices[First]];
            // Near 1 means that the winding and the stored normal point the same way.
            EXPECT_GT(FVector::DotProduct(Winding.GetSafeNormal(), Corner.Normal), 0.999f);
            // Measured from the box's centre, because the box is far from the origin. A positive
            // result means the normal points out of the box.
            EXPECT_GT(FVector::DotProduct(Corner.Normal, Corner.Position - Center), 0.0f);
        }
        const FBox Bounds = Mesh.GetBounds();
        // Centre minus and plus the absolute extent: 100 - 50 = 50, -200 - 20 = -220, 30 - 10 =
        // 20.
        EXPECT_EQ(Bounds.Min, FVector(50, -220, 20));
        EXPECT_EQ(Bounds.Max, FVector(150, -180, 40));
    }
}

TEST(RenderMesh, QuadsFaceTheirNormalWhicheverWayTheCornersRun)
{
    FRenderMesh Mesh;
    const FVector A(0, 0, 0), B(100, 0, 0), C(100, 100, 0), D(0, 100, 0);
    // These corners naturally wind towards +Z: (100, 0, 0) x (100, 100, 0) has Z = 10000. The next
    // call passes the same corners with a downward normal, so AddQuad has to reverse the order of
    // the indices.
    Mesh.AddQuad(A, B, C, D, FVector(0, 0, 1), 0);
    Mesh.AddQuad(A, B, C, D, FVector(0, 0, -3), 0);
    ASSERT_EQ(Mesh.Indices.size(), 12u);
    EXPECT_GT(TriangleNormal(Mesh, 0).Z, 0.0f);
    EXPECT_GT(TriangleNormal(Mesh, 3).Z, 0.0f);
    EXPECT_LT(TriangleNormal(Mesh, 6).Z, 0.0f);
    EXPECT_LT(TriangleNormal(Mesh, 9).Z, 0.0f);
    // Vertex 4 is the first of the second quad. Its normal was given with length 3 and is stored
    // with length 1.
    EXPECT_EQ(Mesh.Vertices[4].Normal, FVector(0, 0, -1));
}

TEST(RenderMesh, SectionsMergeRunsOfOneSlot)
{
    FRenderMesh Mesh;
    const uint64 Revision = Mesh.GetRevision();
    Mesh.AddBox({0, 0, 0}, {1, 1, 1}, 0);
    EXPECT_NE(Mesh.GetRevision(), Revision);
    Mesh.AddBox({5, 0, 0}, {1, 1, 1}, 0);
    Mesh.AddBox({10, 0, 0}, {1, 1, 1}, 1);
    Mesh.AddQuad({0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0, 1}, 1);
    Mesh.AddBox({15, 0, 0}, {1, 1, 1}, 0);
    // A section is one unbroken run of indices with one material slot. Two boxes in slot 0 give 72
    // indices, and a box plus a quad in slot 1 give 36 + 6 = 42. The last box uses slot 0 again
    // but starts a third section at 72 + 42 = 114, since it does not touch the first run.
    ASSERT_EQ(Mesh.Sections.size(), 3u);
    EXPECT_EQ(Mesh.Sections[0].MaterialIndex, 0);
    EXPECT_EQ(Mesh.Sections[0].NumIndices, 72u);
    EXPECT_EQ(Mesh.Sections[1].MaterialIndex, 1);
    EXPECT_EQ(Mesh.Sections[1].FirstIndex, 72u);
    EXPECT_EQ(Mesh.Sections[1].NumIndices, 42u);
    EXPECT_EQ(Mesh.Sections[2].FirstIndex, 114u);
    EXPECT_TRUE(Mesh.IsValid());
}

TEST(RenderMesh, MeshesThatReachOutsideTheirArraysAreInvalid)
{
    FRenderMesh Good;
    Good.AddBox({0, 0, 0}, {1, 1, 1}, 0);

    FRenderMesh BadIndex = Good;
    // One past the end: the box has vertices 0 to 23.
    BadIndex.Indices[7] = 24;
    EXPECT_FALSE(BadIndex.IsValid());

    FRenderMesh PastTheEnd = Good;
    // The section still claims 36 indices, so starting at 3 it would end at 39 in an array of 36.
    PastTheEnd.Sections[0].FirstIndex = 3;
    EXPECT_FALSE(PastTheEnd.IsValid());

    FRenderMesh Huge = Good;
    // In 32 bits 0xFFFFFFF0 + 0x30 wraps round to 0x20, which is 32 and looks as if it fits within
    // 36. The end of the range must be worked out without that overflow.
    Huge.Sections[0].FirstIndex = 0xFFFFFFF0u;
    Huge.Sections[0].NumIndices = 0x30u;
    EXPECT_FALSE(Huge.IsValid());

    FRenderMesh PartTriangle = Good;
    // 35 indices are 11 triangles and two left over.
    PartTriangle.Sections[0].NumIndices = 35;
    EXPECT_FALSE(PartTriangle.IsValid());

    // An empty mesh is valid, but it has no bounds, so callers must look at bIsValid before using
    // the box.
    EXPECT_TRUE(FRenderMesh().IsValid());
    EXPECT_FALSE(FRenderMesh().GetBounds().bIsValid);
}

TEST(RenderInstanceBuffer, ChangesMoveTheRevision)
{
    FRenderInstanceBuffer Buffer;
    uint64 Revision = Buffer.GetRevision();
    // Add returns the index of the new instance, which is what Update takes later. The colour
    // defaults to white.
    EXPECT_EQ(Buffer.Add(FTransform(FVector(1, 2, 3))), 0);
    EXPECT_EQ(Buffer.Add(FTransform(FVector(4, 5, 6)), FLinearColor(1, 0, 0)), 1);
    EXPECT_GT(Buffer.GetRevision(), Revision);
    EXPECT_EQ(Buffer.GetInstances()[0].Color, FLinearColor::White);
    EXPECT_EQ(Buffer.GetInstances()[1].Color, FLinearColor(1, 0, 0));

    Revision = Buffer.GetRevision();
    // With two instances the valid indices are 0 and 1. A refused update must leave the revision
    // alone, so that nobody takes the buffer for changed.
    EXPECT_FALSE(Buffer.Update(2, FTransform::Identity, FLinearColor::Black));
    EXPECT_FALSE(Buffer.Update(-1, FTransform::Identity, FLinearColor::Black));
    EXPECT_EQ(Buffer.GetRevision(), Revision);
    EXPECT_TRUE(Buffer.Update(0, FTransform(FVector(9, 9, 9)), FLinearColor::Black));
    EXPECT_GT(Buffer.GetRevision(), Revision);
    EXPECT_EQ(Buffer.GetInstances()[0].Transform.Translation, FVector(9, 9, 9));

    Revision = Buffer.GetRevision();
    Buffer.Clear();
    EXPECT_EQ(Buffer.Num(), 0);
    // Clearing moves the revision on instead of resetting it, so a copy made from the old content
    // can still be seen to be out of date.
    EXPECT_GT(Buffer.GetRevision(), Revision);
}

// Sizes must be at least 1 and at most MaxSize, otherwise creation returns null. SetPixels takes
// exactly width times height texels and refuses fewer or more.
TEST(RenderTexture, TransientTexturesHaveSensibleSizes)
{
    EXPECT_EQ(FRenderTexture::CreateTransient(0, 4), nullptr);
    EXPECT_EQ(FRenderTexture::CreateTransient(4, -1), nullptr);
    EXPECT_EQ(FRenderTexture::CreateTransient(FRenderTexture::MaxSize + 1, 1), nullptr);
    ASSERT_NE(FRenderTexture::CreateTransient(FRenderTexture::MaxSize, 1), nullptr);

    const std::shared_ptr<FRenderTexture> Texture = FRenderTexture::CreateTransient(3, 2);
    ASSERT_NE(Texture, nullptr);
    EXPECT_EQ(Texture->GetSizeX(), 3);
    EXPECT_EQ(Texture->GetSizeY(), 2);
    ASSERT_EQ(Texture->GetPixels().size(), 6u);
    // Index 5 is the last texel of 3 x 2; a new texture starts out as transparent black.
    EXPECT_EQ(Texture->GetPixels()[5], FColor(0, 0, 0, 0));

    // A map image's packed words (0xAARRGGBB) land as BGRA texels.
    EXPECT_FALSE(Texture->SetPixels(std::vector<uint32>(5, 0xFF0A0C10u)));
    EXPECT_TRUE(Texture->SetPixels(std::vector<uint32>{0xFF0A0C10u, 0xFF3C404Au, 0, 0, 0, 0xFFB4A0E6u}));
    // 0xFF0A0C10 splits into alpha 255, red 0x0A = 10, green 0x0C = 12 and blue 0x10 = 16.
    EXPECT_EQ(Texture->GetPixels()[0], FColor(10, 12, 16, 255));
    EXPECT_EQ(Texture->GetPixels()[5], FColor(180, 160, 230, 255));
    EXPECT_FALSE(Texture->SetPixels(std::vector<FColor>(7)));

    const uint64 Revision = Texture->GetRevision();
    Texture->UpdateResource();
    // The new revision is what marks the texels as changed.
    EXPECT_NE(Texture->GetRevision(), Revision);
}

TEST(RenderScene, LightDistanceFade)
{
    // One row of the table: a light's draw distance and fade range, the distance to the viewer,
    // and the factor expected between 0 and 1.
    struct FCase
    {
        float MaxDrawDistance;
        float FadeRange;
        float Distance;
        float Fade;
    };
    const FCase Cases[] = {
        {0, 1500, 1e6f, 1},      // no draw distance
        {7000, 1500, 5000, 1},   // before the fade
        {7000, 1500, 5500, 1},   // where it starts
        {7000, 1500, 6250, 0.5f},
        {7000, 1500, 7000, 0},
        {7000, 1500, 9000, 0},
        {7000, 0, 6999, 1},      // no range: a step
        {7000, 0, 7000, 0},
        {7000, -5, 100, 1},
    };
    for (const FCase& C : Cases)
    {
        // Inside the range the factor is the distance left divided by the range: (7000 - 6250) /
        // 1500 = 0.5. It is 1 up to 7000 - 1500 = 5500 and 0 from 7000 on. A range of zero or less
        // must not be divided by, and acts as a sharp cut.
        EXPECT_NEAR(GetLightDistanceFade(C.MaxDrawDistance, C.FadeRange, C.Distance), C.Fade, 1e-6f)
            << C.MaxDrawDistance << " " << C.FadeRange << " " << C.Distance;
    }
}

// Each light gets one reason to be kept or dropped, and the trailing numbers are the scene
// indices. Lights 0, 2 and 9 survive; index 2 does because its sphere reaches from -500 to 450, in
// front of the camera, while index 1 ends at -2050.
TEST(RenderScene, GathersTheLightsThatCanReachTheView)
{
    // Comparisons with NaN are false, so a plain test for "zero or less" would let such a light
    // through.
    constexpr float NaN = std::numeric_limits<float>::quiet_NaN();
    FRenderScene Scene; // camera at the origin looking along +X
    const auto Light = [](const FVector& Location, float Intensity = 5000, float Radius = 950) {
        FRenderPointLight L;
        L.Location = Location;
        L.Intensity = Intensity;
        L.AttenuationRadius = Radius;
        return L;
    };
    Scene.PointLights.push_back(Light({1000, 0, 0}));           // 0 visible
    Scene.PointLights.push_back(Light({-3000, 0, 0}));          // 1 behind
    Scene.PointLights.push_back(Light({-500, 0, 0}));           // 2 behind, but its sphere reaches ahead
    Scene.PointLights.push_back(Light({1000, 0, 0}, 0));        // 3 dark
    Scene.PointLights.push_back(Light({1000, 0, 0}, NaN));      // 4 broken
    Scene.PointLights.push_back(Light({1000, 0, 0}, 100, 0));   // 5 no radius
    Scene.PointLights.push_back(Light({NaN, 0, 0}));            // 6 nowhere
    Scene.PointLights.push_back(Light({1000, 0, 0}));           // 7 hidden
    Scene.PointLights.back().bHidden = true;
    Scene.PointLights.push_back(Light({8000, 0, 0}));           // 8 beyond its draw distance
    Scene.PointLights.back().MaxDrawDistance = 7000;
    Scene.PointLights.back().MaxDrawDistanceFadeRange = 1500;
    Scene.PointLights.push_back(Light({6250, 0, 0}));           // 9 half faded
    Scene.PointLights.back().MaxDrawDistance = 7000;
    Scene.PointLights.back().MaxDrawDistanceFadeRange = 1500;

    const FSceneViewMatrices View(Scene.View, 1280, 720);
    const std::vector<FVisiblePointLight> Lights = GatherVisiblePointLights(Scene, View);
    ASSERT_EQ(Lights.size(), 3u);
    EXPECT_EQ(Lights[0].SceneIndex, 0);
    EXPECT_EQ(Lights[1].SceneIndex, 2);
    EXPECT_EQ(Lights[2].SceneIndex, 9);
    EXPECT_FLOAT_EQ(Lights[0].Intensity, 5000);
    // The distance fade is already multiplied in: 5000 x 0.5 = 2500.
    EXPECT_FLOAT_EQ(Lights[2].Intensity, 2500);
    EXPECT_EQ(Lights[0].Radius, 950);
}

TEST(RenderScene, KeepsTheNearestLightsInSceneOrderWhenThereAreTooMany)
{
    FRenderScene Scene;
    // Distances 5000, 4000, 3000, ...: the later lights are nearer. Two share a distance.
    for (int32 Index = 0; Index < 6; ++Index)
    {
        FRenderPointLight Light;
        // Gives X = 5000, 4000, 3000, 2000, 1000 and 0, so light 5 sits at the camera itself.
        Light.Location = FVector(5000.0f - 1000.0f * float(Index), 0, 0);
        Light.AttenuationRadius = 100;
        Scene.PointLights.push_back(Light);
    }
    Scene.PointLights.push_back(Scene.PointLights[4]); // index 6, as near as index 4

    const FSceneViewMatrices View(Scene.View, 1280, 720);
    // The limit picks lights by distance, but the result comes back in scene order: 4, 5, 6,
    // although 5 is the nearest.
    const std::vector<FVisiblePointLight> Three = GatherVisiblePointLights(Scene, View, 3);
    ASSERT_EQ(Three.size(), 3u);
    EXPECT_EQ(Three[0].SceneIndex, 4);
    EXPECT_EQ(Three[1].SceneIndex, 5);
    EXPECT_EQ(Three[2].SceneIndex, 6);
    // Light 5 is nearest; 4 and 6 tie for second place and the earlier one wins.
    const std::vector<FVisiblePointLight> Two = GatherVisiblePointLights(Scene, View, 2);
    ASSERT_EQ(Two.size(), 2u);
    EXPECT_EQ(Two[0].SceneIndex, 4);
    EXPECT_EQ(Two[1].SceneIndex, 5);
    EXPECT_TRUE(GatherVisiblePointLights(Scene, View, 0).empty());
    // Without an explicit limit the default one has room for all seven.
    EXPECT_EQ(GatherVisiblePointLights(Scene, View).size(), 7u);
}
