/*
 * Builds small worlds in code, gathers them into a render scene, and checks what reaches the
 * renderer: meshes, instance lists, materials, lights, fog, exposure, lines and the view. Data
 * runs one way, from components through the gatherer into a scene that each gather fills afresh.
 * What has to survive between frames, such as render meshes and instance lists, lives in the
 * gatherer, so the tests on reuse gather repeatedly with the same one. The texture tests need no
 * world and drive their cache directly, comparing pointers, revisions and copy counts to tell
 * reuse from a new copy.
 */
#include "Game/RenderTextures.h"
#include "Game/WorldScene.h"
#include "World/LightComponent.h"
#include "World/SceneLighting.h"
#include "World/Texture.h"

#include "BridgeFixture.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
// The result of the view lookup is ignored on purpose: with no local player the view falls back to
// its default, and the gather still runs. The scene is new on each call, so anything equal between
// two calls was kept by Gatherer.
FRenderScene GatherFrom(FWorldSceneGatherer& Gatherer, const UWorld* World)
{
    FRenderView View;
    GetPlayerRenderView(World, View);
    FRenderScene Scene;
    Gatherer.Gather(World, View, Scene);
    return Scene;
}

// Reads the list left by the last gather, so call it after GatherFrom and while those components
// still exist. The names are copied and keep the gatherer's order, which lets a test compare
// contents and order in one check.
std::vector<FString> DrawnNames(const FWorldSceneGatherer& Gatherer)
{
    std::vector<FString> Names;
    for (const UPrimitiveComponent* Component : Gatherer.GetDrawnComponents())
    {
        Names.push_back(Component->GetName());
    }
    return Names;
}

TEST(WorldScene, OnlyRenderingMeshComponentsAreDrawnInActorOrder)
{
    FBridgeWorld W;
    W.AddMesh("Shown", FVector(100, 0, 0));
    // From here each entry differs from "Shown" in the one property that should keep it out, so a
    // failure names the rule that broke.
    W.AddMesh("HiddenInGame", FVector(200, 0, 0))->SetHiddenInGame(true);
    W.AddMesh("Invisible", FVector(300, 0, 0))->SetVisibility(false);
    W.AddMesh("OnHiddenActor", FVector(400, 0, 0))->GetOwner()->SetActorHiddenInGame(true);
    W.AddMesh("Unregistered", FVector(500, 0, 0), nullptr, false);
    W.AddMesh("NoMesh", FVector(600, 0, 0))->SetStaticMesh(nullptr);
    // A mesh asset with no parts is a different case from no asset at all: the pointer is valid,
    // but there is nothing to draw.
    UStaticMesh* Empty = NewObject<UStaticMesh>(nullptr, nullptr, FName("Empty"));
    W.AddMesh("EmptyMesh", FVector(700, 0, 0), Empty);
    // An instanced component without instances has a mesh but no place to draw it, so it is
    // skipped; "Tiles" differs only by its single instance.
    W.AddMesh<UInstancedStaticMeshComponent>("NoInstances", FVector(800, 0, 0));
    auto* Tiles = W.AddMesh<UInstancedStaticMeshComponent>("Tiles", FVector(900, 0, 0));
    Tiles->AddInstance(FTransform(FVector(0, 0, 0)));
    W.AddMesh("Last", FVector(1000, 0, 0));
    // Destroyed but not purged before the gather, so the gatherer has to leave it out by its
    // state.
    W.AddMesh("Destroyed", FVector(1100, 0, 0))->GetOwner()->Destroy();

    FWorldSceneGatherer Gatherer;
    const FRenderScene Scene = GatherFrom(Gatherer, W.World);
    EXPECT_EQ(DrawnNames(Gatherer), (std::vector<FString>{"Shown", "Tiles", "Last"}));
    ASSERT_EQ(Scene.Meshes.size(), 3u);
    // A null instance list marks a plain draw placed by Transform alone; an instanced component
    // carries a list even when it holds one instance.
    EXPECT_EQ(Scene.Meshes[0].Instances, nullptr);
    EXPECT_TRUE(Scene.Meshes[0].Transform.GetLocation().Equals(FVector(100, 0, 0)));
    ASSERT_NE(Scene.Meshes[1].Instances, nullptr);
    EXPECT_EQ(Scene.Meshes[1].Instances->Num(), 1);
    // One cube asset: one render mesh, shared by every draw of it.
    EXPECT_EQ(Scene.Meshes[0].Mesh, Scene.Meshes[2].Mesh);
    // A box has 6 faces with 4 vertices each, 24 in all, since faces do not share corners.
    EXPECT_EQ(Scene.Meshes[0].Mesh->Vertices.size(), 24u);
    // Three draws share one entry, and the empty mesh must not have added a second.
    EXPECT_EQ(Gatherer.GetNumCachedMeshes(), 1);
    Empty->MarkPendingKill();
}

TEST(WorldScene, ASkinnedMeshDrawsAsItsBoundsBox)
{
    FBridgeWorld W;
    AActor* Owner = W.World->SpawnActor<AActor>(AActor::StaticClass(), FTransform(FVector(0, 0, 100)));
    USkeletalMeshComponent* Body = NewObject<USkeletalMeshComponent>(Owner, nullptr, FName("Body"));
    Owner->SetRootComponent(Body);
    USkeletalMesh* Mesh = NewObject<USkeletalMesh>(nullptr, nullptr, FName("Explorer"));
    UMaterial* Cloth = NewObject<UMaterial>(nullptr, nullptr, FName("Cloth"));
    Cloth->BaseColor = FLinearColor(0.6f, 0.3f, 0.1f, 1);
    Mesh->Materials = {{FName("Body"), Cloth}};
    Body->SetSkeletalMesh(Mesh);
    // The component became the root after the actor was spawned, so its location is set here and
    // not left to the spawn transform.
    Body->SetWorldLocation(FVector(0, 0, 100));
    Body->RegisterComponent();
    // Registered and on the same actor, but without an asset it has no bounds to draw; only "Body"
    // may appear.
    USkeletalMeshComponent* NoAsset = NewObject<USkeletalMeshComponent>(Owner, nullptr, FName("NoAsset"));
    NoAsset->RegisterComponent();

    FWorldSceneGatherer Gatherer;
    const FRenderScene Scene = GatherFrom(Gatherer, W.World);
    EXPECT_EQ(DrawnNames(Gatherer), (std::vector<FString>{"Body"}));
    ASSERT_EQ(Scene.Meshes.size(), 1u);
    // The asset's default bounds: 80 x 80 x 180 standing on the component's origin.
    const FBox Bounds = Scene.Meshes[0].Mesh->GetBounds();
    // The box is in the component's own space. The transform adds the height of 100, so in the
    // world it spans z = 100 to 280.
    EXPECT_TRUE(Bounds.Min.Equals(FVector(-40, -40, 0)));
    EXPECT_TRUE(Bounds.Max.Equals(FVector(40, 40, 180)));
    EXPECT_TRUE(Scene.Meshes[0].Transform.GetLocation().Equals(FVector(0, 0, 100)));
    ASSERT_EQ(Scene.Meshes[0].Materials.size(), 1u);
    EXPECT_EQ(Scene.Meshes[0].Materials[0].BaseColor, Cloth->BaseColor);
    Mesh->MarkPendingKill();
    Cloth->MarkPendingKill();
}

// The hidden-in-game flags count only in a world that is being played; in a preview world both
// flagged meshes are drawn. Visibility is a separate switch and still removes the third.
TEST(WorldScene, OutsidePlayHiddenInGameStillDraws)
{
    FBridgeWorld W(EWorldType::Preview);
    W.AddMesh("HiddenInGame", FVector(100, 0, 0))->SetHiddenInGame(true);
    W.AddMesh("OnHiddenActor", FVector(200, 0, 0))->GetOwner()->SetActorHiddenInGame(true);
    W.AddMesh("Invisible", FVector(300, 0, 0))->SetVisibility(false);
    FWorldSceneGatherer Gatherer;
    // The returned scene is dropped because the check needs only the drawn list, which stays in
    // the gatherer.
    GatherFrom(Gatherer, W.World);
    EXPECT_EQ(DrawnNames(Gatherer), (std::vector<FString>{"HiddenInGame", "OnHiddenActor"}));
}

TEST(WorldScene, InstanceListsFollowTheComponentAndStayPutWhenUnchanged)
{
    FBridgeWorld W;
    auto* Tiles = W.AddMesh<UInstancedStaticMeshComponent>("Tiles", FVector(0, 0, 0));
    Tiles->AddInstance(FTransform(FVector(100, 0, 0)));
    Tiles->AddInstance(FTransform(FVector(200, 0, 0)));
    FWorldSceneGatherer Gatherer;
    FRenderScene Scene = GatherFrom(Gatherer, W.World);
    ASSERT_EQ(Scene.Meshes.size(), 1u);
    // Keeping the shared pointer lets the later steps tell an update in place from a replacement:
    // the gatherer changes this same object, so List shows the new contents after each gather.
    const std::shared_ptr<const FRenderInstanceBuffer> List = Scene.Meshes[0].Instances;
    ASSERT_EQ(List->Num(), 2);
    EXPECT_TRUE(List->GetInstances()[1].Transform.GetLocation().Equals(FVector(200, 0, 0)));
    // The baseline for both directions: an idle gather must leave the revision equal, and an
    // append must raise it.
    const uint64 Revision = List->GetRevision();

    // Nothing changed: the same list at the same revision, so nothing is uploaded again.
    Scene = GatherFrom(Gatherer, W.World);
    EXPECT_EQ(Scene.Meshes[0].Instances, List);
    EXPECT_EQ(List->GetRevision(), Revision);

    // Appended instances are appended.
    Tiles->AddInstances({FTransform(FVector(300, 0, 0)), FTransform(FVector(400, 0, 0))}, false);
    Scene = GatherFrom(Gatherer, W.World);
    EXPECT_EQ(Scene.Meshes[0].Instances, List);
    ASSERT_EQ(List->Num(), 4);
    EXPECT_GT(List->GetRevision(), Revision);
    EXPECT_TRUE(List->GetInstances()[3].Transform.GetLocation().Equals(FVector(400, 0, 0)));

    // A moved or removed instance rebuilds the list in the component's order.
    Tiles->UpdateInstanceTransform(0, FTransform(FVector(0, 50, 0)));
    Tiles->RemoveInstance(2);
    Scene = GatherFrom(Gatherer, W.World);
    ASSERT_EQ(List->Num(), 3);
    EXPECT_TRUE(List->GetInstances()[0].Transform.GetLocation().Equals(FVector(0, 50, 0)));
    EXPECT_TRUE(List->GetInstances()[2].Transform.GetLocation().Equals(FVector(400, 0, 0)));

    // A destroyed component's list is dropped.
    Tiles->GetOwner()->Destroy();
    PurgePendingKillObjects();
    Scene = GatherFrom(Gatherer, W.World);
    EXPECT_TRUE(Scene.Meshes.empty());
    // List still holds its own reference here, so the object lives on; the count shows that the
    // gatherer has let go of it.
    EXPECT_EQ(Gatherer.GetNumCachedInstanceLists(), 0);
}

TEST(WorldScene, AMeshRebuiltWithOtherBoxesGetsANewRenderMesh)
{
    FBridgeWorld W;
    W.AddMesh("Shown", FVector(100, 0, 0));
    FWorldSceneGatherer Gatherer;
    // Holding Before keeps the old render mesh alive after its scene is gone. A new mesh therefore
    // cannot land at the same address, which makes the later inequality check reliable.
    const std::shared_ptr<const FRenderMesh> Before = GatherFrom(Gatherer, W.World).Meshes[0].Mesh;
    EXPECT_EQ(GatherFrom(Gatherer, W.World).Meshes[0].Mesh, Before);
    FMeshPart Lid;
    Lid.Min = FVector(-50, -50, 50);
    Lid.Max = FVector(50, 50, 60);
    // The index skips slot 1 on purpose. The material list has to reach the highest index used, so
    // index 2 gives three entries, 0 to 2.
    Lid.MaterialIndex = 2;
    W.Box->Parts.push_back(Lid);
    W.Box->Build();
    const FRenderScene Scene = GatherFrom(Gatherer, W.World);
    EXPECT_NE(Scene.Meshes[0].Mesh, Before);
    // Two boxes at 24 vertices each: the rebuilt mesh holds the old part and the lid.
    EXPECT_EQ(Scene.Meshes[0].Mesh->Vertices.size(), 48u);
    // Slot 2 is named by a box though the mesh lists no slots: it gets the default.
    ASSERT_EQ(Scene.Meshes[0].Materials.size(), 3u);
    EXPECT_EQ(Scene.Meshes[0].Materials[2].BaseColor, FLinearColor(0.5f, 0.5f, 0.5f, 1.0f));
}

TEST(WorldScene, MaterialsResolvePerSlot)
{
    UMaterial* Stone = NewObject<UMaterial>(nullptr, nullptr, FName("Stone"));
    Stone->BaseColor = FLinearColor(0.2f, 0.3f, 0.4f, 1.0f);
    UMaterial* Lamp = NewObject<UMaterial>(nullptr, nullptr, FName("Lamp"));
    // Only the emissive parameter is set, so the case below also shows that the base colour stays
    // at the default grey.
    Lamp->VectorParameters.push_back({FName("EmissiveColor"), FLinearColor(2, 1, 0, 1)});
    // The instances form a chain, Painted on Key on Stone. Key sets "Color" and Painted sets
    // "BaseColor", so Painted can see both names; its expected green shows that "BaseColor" wins
    // over the inherited red.
    UMaterialInstanceDynamic* Key = UMaterialInstanceDynamic::Create(Stone, nullptr);
    Key->SetVectorParameterValue(FName("Color"), FLinearColor(0.75f, 0, 0, 0.75f));
    UMaterialInstanceDynamic* Painted = UMaterialInstanceDynamic::Create(Key, nullptr);
    Painted->SetVectorParameterValue(FName("BaseColor"), FLinearColor(0, 1, 0, 1));

    struct FCase
    {
        const char* Name;
        const UMaterialInterface* Material;
        FLinearColor Base;
        FLinearColor Emissive;
    };
    const FCase Cases[] = {
        {"none", nullptr, FLinearColor(0.5f, 0.5f, 0.5f, 1), FLinearColor::Black},
        {"material colour", Stone, FLinearColor(0.2f, 0.3f, 0.4f, 1), FLinearColor::Black},
        {"emissive parameter", Lamp, FLinearColor(0.5f, 0.5f, 0.5f, 1), FLinearColor(2, 1, 0, 1)},
        {"instance colour", Key, FLinearColor(0.75f, 0, 0, 0.75f), FLinearColor::Black},
        {"base colour before colour", Painted, FLinearColor(0, 1, 0, 1), FLinearColor::Black},
    };
    for (const FCase& Case : Cases)
    {
        // Resolving is static and needs no world or gatherer, so the table tests the colour rules
        // apart from the slot rules below.
        const FRenderMaterial Out = FWorldSceneGatherer::ResolveMaterial(Case.Material);
        EXPECT_EQ(Out.BaseColor, Case.Base) << Case.Name;
        EXPECT_EQ(Out.EmissiveColor, Case.Emissive) << Case.Name;
    }

    // On a component: its override per slot, else the mesh's slot material.
    FBridgeWorld W;
    // Slot 0 has a material and no override, slot 1 has an override and no material. Each slot can
    // thus get its colour from one source only.
    W.Box->MaterialSlots = {{FName("Wall"), Stone}, {FName("Trim"), nullptr}};
    UStaticMeshComponent* Mesh = W.AddMesh("Shown", FVector(100, 0, 0));
    Mesh->SetMaterial(1, Key);
    FWorldSceneGatherer Gatherer;
    const FRenderScene Scene = GatherFrom(Gatherer, W.World);
    ASSERT_EQ(Scene.Meshes[0].Materials.size(), 2u);
    EXPECT_EQ(Scene.Meshes[0].Materials[0].BaseColor, Stone->BaseColor);
    EXPECT_EQ(Scene.Meshes[0].Materials[1].BaseColor, FLinearColor(0.75f, 0, 0, 0.75f));
    for (UObject* Object : std::initializer_list<UObject*>{Stone, Lamp, Key, Painted})
    {
        Object->MarkPendingKill();
    }
}

TEST(WorldScene, LightsFogSkyAndExposureComeFromTheWorld)
{
    FBridgeWorld W;
    APointLight* Lamp = W.World->SpawnActor<APointLight>(APointLight::StaticClass(), FVector(10, 20, 30), FRotator());
    // Three different channel values, so a swapped channel or a missing sRGB decode shows up in
    // the checks below.
    Lamp->PointLightComponent->LightColor = FColor(255, 128, 64, 255);
    Lamp->PointLightComponent->SetIntensity(800.0f);
    Lamp->PointLightComponent->SetAttenuationRadius(650.0f);
    Lamp->PointLightComponent->MaxDrawDistance = 3000.0f;
    Lamp->PointLightComponent->MaxDistanceFadeRange = 500.0f;
    // Three lights follow that must not be gathered, each for its own reason: not visible, zero
    // intensity, and not affecting the world. The count of one point light covers them together.
    APointLight* Off = W.World->SpawnActor<APointLight>(APointLight::StaticClass(), FVector(), FRotator());
    Off->PointLightComponent->SetVisibility(false);
    APointLight* Dark = W.World->SpawnActor<APointLight>(APointLight::StaticClass(), FVector(), FRotator());
    Dark->PointLightComponent->SetIntensity(0.0f);
    APointLight* NotLighting = W.World->SpawnActor<APointLight>(APointLight::StaticClass(), FVector(), FRotator());
    NotLighting->PointLightComponent->SetAffectsWorld(false);

    // The expected direction is (cos p cos y, cos p sin y, sin p). With p = -38 and y = 140 that
    // is 0.78801 x -0.76604 = -0.60365, 0.78801 x 0.64279 = 0.50652, and -0.61566.
    ADirectionalLight* Sun =
        W.World->SpawnActor<ADirectionalLight>(ADirectionalLight::StaticClass(), FVector(), FRotator(-38, 140, 0));
    Sun->DirectionalLightComponent->SetIntensity(0.9f);
    ASkyLight* SkyA = W.World->SpawnActor<ASkyLight>(ASkyLight::StaticClass(), FVector(), FRotator());
    SkyA->LightComponent->SetIntensity(0.04f);
    ASkyLight* SkyB = W.World->SpawnActor<ASkyLight>(ASkyLight::StaticClass(), FVector(), FRotator());
    SkyB->LightComponent->LightColor = FColor(0, 0, 255, 255);
    SkyB->LightComponent->SetIntensity(0.5f);
    AExponentialHeightFog* Fog = W.World->SpawnActor<AExponentialHeightFog>(AExponentialHeightFog::StaticClass(),
                                                                            FVector(), FRotator());
    Fog->GetComponent()->SetFogDensity(0.001f);
    Fog->GetComponent()->SetFogInscatteringColor(FLinearColor(0.002f, 0.002f, 0.003f, 1));
    AExponentialHeightFog* SecondFog = W.World->SpawnActor<AExponentialHeightFog>(
        AExponentialHeightFog::StaticClass(), FVector(), FRotator());
    // Far denser than the first fog, so summing the two or taking the last would clearly miss the
    // expected 0.001.
    SecondFog->GetComponent()->SetFogDensity(0.5f);
    APostProcessVolume* Volume = W.World->SpawnActor<APostProcessVolume>(APostProcessVolume::StaticClass(), FVector(),
                                                                         FRotator());
    // The bias counts only with its override flag set; the next volume has a bias of -4 without
    // the flag and must change nothing.
    Volume->Settings.bOverride_AutoExposureBias = true;
    Volume->Settings.AutoExposureBias = 1.5f;
    APostProcessVolume* NoOverride = W.World->SpawnActor<APostProcessVolume>(APostProcessVolume::StaticClass(),
                                                                             FVector(), FRotator());
    NoOverride->Settings.AutoExposureBias = -4.0f;

    FWorldSceneGatherer Gatherer;
    const FRenderScene Scene = GatherFrom(Gatherer, W.World);
    ASSERT_EQ(Scene.PointLights.size(), 1u);
    const FRenderPointLight& Point = Scene.PointLights[0];
    EXPECT_TRUE(Point.Location.Equals(FVector(10, 20, 30)));
    // Stored as sRGB bytes, handed over linear: 128 decodes to 0.21586, 64 to 0.05127.
    EXPECT_NEAR(Point.Color.R, 1.0f, 1e-5f);
    EXPECT_NEAR(Point.Color.G, 0.21586f, 1e-4f);
    EXPECT_NEAR(Point.Color.B, 0.05127f, 1e-4f);
    EXPECT_EQ(Point.Intensity, 800.0f);
    EXPECT_EQ(Point.AttenuationRadius, 650.0f);
    EXPECT_EQ(Point.MaxDrawDistance, 3000.0f);
    EXPECT_EQ(Point.MaxDrawDistanceFadeRange, 500.0f);

    ASSERT_EQ(Scene.DirectionalLights.size(), 1u);
    // The forward vector of pitch -38, yaw 140.
    EXPECT_TRUE(Scene.DirectionalLights[0].Direction.Equals(FVector(-0.60365f, 0.50652f, -0.61566f), 1e-4f));
    EXPECT_EQ(Scene.DirectionalLights[0].Intensity, 0.9f);

    // Sky lights add up: white x 0.04 + blue x 0.5.
    EXPECT_EQ(Scene.SkyLight.Intensity, 1.0f);
    // Each light's intensity is folded into the colour, which is why the combined intensity is 1.
    // Red is 1 x 0.04 + 0 x 0.5 = 0.04, and blue is 1 x 0.04 + 1 x 0.5 = 0.54.
    EXPECT_NEAR(Scene.SkyLight.Color.R, 0.04f, 1e-6f);
    EXPECT_NEAR(Scene.SkyLight.Color.B, 0.54f, 1e-6f);

    // The first fog counts.
    EXPECT_TRUE(Scene.Fog.bEnabled);
    EXPECT_EQ(Scene.Fog.Density, 0.001f);
    EXPECT_EQ(Scene.Fog.InscatteringColor, FLinearColor(0.002f, 0.002f, 0.003f, 1));
    EXPECT_EQ(Scene.ExposureBias, 1.5f);

    // Hidden, the overview's light and fog go; a disabled volume no longer counts.
    Sun->DirectionalLightComponent->SetVisibility(false, true);
    Fog->GetComponent()->SetVisibility(false);
    // The second fog has to go as well, or it could count once the first is hidden.
    SecondFog->Destroy();
    Volume->bEnabled = false;
    const FRenderScene After = GatherFrom(Gatherer, W.World);
    EXPECT_TRUE(After.DirectionalLights.empty());
    EXPECT_FALSE(After.Fog.bEnabled);
    // The volume left over has no override flag, so the bias falls back to 0 and not to its -4.
    EXPECT_EQ(After.ExposureBias, 0.0f);
}

TEST(WorldScene, DebugLinesOfRenderingLineBatches)
{
    FBridgeWorld W;
    AActor* Owner = W.World->SpawnActor<AActor>();
    ULineBatchComponent* Lines = NewObject<ULineBatchComponent>(Owner, nullptr, FName("Lines"));
    Lines->RegisterComponent();
    // The depth group decides the foreground flag: the world group gives false, the foreground
    // group true.
    Lines->DrawLine(FVector(0, 0, 0), FVector(100, 0, 0), FLinearColor(1, 0, 0, 1), SDPG_World, 2.0f);
    Lines->DrawLine(FVector(0, 0, 0), FVector(0, 100, 0), FLinearColor(0, 1, 0, 1), SDPG_Foreground);
    ULineBatchComponent* Hidden = NewObject<ULineBatchComponent>(Owner, nullptr, FName("Hidden"));
    Hidden->RegisterComponent();
    Hidden->DrawLine(FVector(0, 0, 0), FVector(0, 0, 100), FLinearColor(0, 0, 1, 1), SDPG_World);
    // This batch holds a line too, so a count of two shows that a hidden component's lines are
    // left out.
    Hidden->SetHiddenInGame(true);

    FWorldSceneGatherer Gatherer;
    const FRenderScene Scene = GatherFrom(Gatherer, W.World);
    ASSERT_EQ(Scene.Lines.size(), 2u);
    EXPECT_TRUE(Scene.Lines[0].End.Equals(FVector(100, 0, 0)));
    EXPECT_EQ(Scene.Lines[0].Thickness, 2.0f);
    EXPECT_FALSE(Scene.Lines[0].bForeground);
    EXPECT_EQ(Scene.Lines[1].Color, FLinearColor(0, 1, 0, 1));
    EXPECT_TRUE(Scene.Lines[1].bForeground);
    // Line batches feed only the line list and must not turn up as mesh draws.
    EXPECT_TRUE(Scene.Meshes.empty());
}

TEST(WorldScene, TheViewIsTheLocalPlayersCamera)
{
    FBridgeWorld W;
    W.LookFrom(FVector(100, 200, 300), FRotator(-20, 50, 0), 72.0f);
    FRenderView View;
    ASSERT_TRUE(GetPlayerRenderView(W.World, View));
    EXPECT_TRUE(View.Location.Equals(FVector(100, 200, 300), 1e-3f));
    EXPECT_NEAR(View.Rotation.Pitch, -20.0f, 1e-3f);
    EXPECT_NEAR(View.Rotation.Yaw, 50.0f, 1e-3f);
    EXPECT_EQ(View.FOVDegrees, 72.0f);

    // A remote player's controller is no view; without a local one the view is the default.
    W.Player->bIsLocalPlayer = false;
    EXPECT_EQ(FindLocalPlayerController(W.World), nullptr);
    EXPECT_FALSE(GetPlayerRenderView(W.World, View));
    EXPECT_TRUE(View.Location.Equals(FVector::ZeroVector));
    EXPECT_EQ(View.FOVDegrees, 90.0f);
    // A null world is accepted and reported as no view.
    EXPECT_FALSE(GetPlayerRenderView(nullptr, View));
}

TEST(RenderTextures, CopiedOncePerRevision)
{
    // No world is set up in this test, so the engine classes are registered here before a texture
    // is created.
    RegisterEngineWorldClasses();
    FRenderTextureCache Cache;
    UTexture2D* Texture = UTexture2D::CreateTransient(2, 1);
    ASSERT_NE(Texture, nullptr);
    // The words are read as alpha, red, green, blue from the top byte down: 0xFF112233 is opaque
    // (0x11, 0x22, 0x33), and 0x80FF0000 is red with alpha 0x80.
    ASSERT_TRUE(Texture->SetPixels({0xFF112233u, 0x80FF0000u}));
    Texture->Filter = TF_Nearest;
    Texture->SRGB = false;
    Texture->UpdateResource();

    const std::shared_ptr<const FRenderTexture> First = Cache.Get(Texture);
    ASSERT_NE(First, nullptr);
    EXPECT_EQ(First->GetSizeX(), 2);
    EXPECT_EQ(First->GetSizeY(), 1);
    EXPECT_EQ(First->GetPixels()[0], FColor(0x11, 0x22, 0x33, 0xFF));
    EXPECT_EQ(First->GetPixels()[1], FColor(0xFF, 0x00, 0x00, 0x80));
    EXPECT_EQ(First->Filter, ETextureFilter::Nearest);
    EXPECT_FALSE(First->bSRGB);
    const uint64 Revision = First->GetRevision();

    // Unchanged: the same copy at the same revision, frame after frame.
    EXPECT_EQ(Cache.Get(Texture), First);
    EXPECT_EQ(Cache.Get(Texture), First);
    EXPECT_EQ(First->GetRevision(), Revision);
    EXPECT_EQ(Cache.GetCopyCount(), 1);

    // Texels changed without UpdateResource are not seen; after it they are.
    Texture->GetPixels()[0] = FColor(1, 2, 3, 4);
    EXPECT_EQ(Cache.Get(Texture)->GetPixels()[0], FColor(0x11, 0x22, 0x33, 0xFF));
    Texture->UpdateResource();
    // The copy is refreshed in place: First is still the cached object and now shows the new
    // texels. Holders need not fetch a new pointer, but must compare the revision to notice the
    // change.
    EXPECT_EQ(Cache.Get(Texture), First);
    EXPECT_EQ(First->GetPixels()[0], FColor(1, 2, 3, 4));
    EXPECT_GT(First->GetRevision(), Revision);
    EXPECT_EQ(Cache.GetCopyCount(), 2);

    // A texture never updated is copied too (black and transparent).
    UTexture2D* Fresh = UTexture2D::CreateTransient(1, 1);
    ASSERT_NE(Cache.Get(Fresh), nullptr);
    // The second request for the same texture makes no further copy, so the count goes from 2 to 3
    // and not to 4.
    EXPECT_EQ(Cache.Get(Fresh)->GetPixels()[0], FColor(0, 0, 0, 0));
    EXPECT_EQ(Cache.GetCopyCount(), 3);

    // Gone textures give nothing and leave the cache at the next prune.
    EXPECT_EQ(Cache.Get(nullptr), nullptr);
    Texture->MarkPendingKill();
    // A texture marked for kill gives nothing at once, before any purge. The prune then removes
    // its entry and leaves the one for Fresh.
    EXPECT_EQ(Cache.Get(Texture), nullptr);
    Cache.Prune();
    EXPECT_EQ(Cache.Num(), 1);
    Fresh->MarkPendingKill();
    // Here the object is purged before the prune, so the cache must also drop an entry whose
    // texture is already gone.
    PurgePendingKillObjects();
    Cache.Prune();
    EXPECT_EQ(Cache.Num(), 0);
}

TEST(RenderTextures, TexelsThatNoLongerFillTheTextureShowNothing)
{
    RegisterEngineWorldClasses();
    FRenderTextureCache Cache;
    UTexture2D* Texture = UTexture2D::CreateTransient(4, 4);
    ASSERT_NE(Cache.Get(Texture), nullptr);
    // A 4 x 4 texture needs 16 texels and now has 3. UpdateResource makes the cache look again;
    // without it the earlier copy would still be handed out.
    Texture->GetPixels().resize(3);
    Texture->UpdateResource();
    EXPECT_EQ(Cache.Get(Texture), nullptr);
    // The failed request removes the earlier copy itself, as no prune has run.
    EXPECT_EQ(Cache.Num(), 0);
    Texture->MarkPendingKill();
    PurgePendingKillObjects();
}
} // namespace
