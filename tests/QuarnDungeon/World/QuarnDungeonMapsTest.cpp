// Map images, key colours and map-bounds registration: layout textures hold the map
// image's pixels as they are; the map plug-in's bounds class is looked up by path, so
// without the plug-in nothing happens, and with a stand-in for its class every floor
// gets a bounds actor with its area, priority and turned map texture.

#include "BuildTestSupport.h"
#include "DungeonWorldFixture.h"

#include "Layout/QuarnMapImage.h"
#include "Object/Content.h"
#include "World/Texture.h"

#include <algorithm>
#include <cmath>

// Stands in for the map plug-in's bounds class, at its class path. Registered on first
// use only (not when the program starts), so the plug-in counts as absent in every
// test that does not ask for it.
class ATrevikMapBounds : public AActor
{
    QUARN_CLASS(ATrevikMapBounds, AActor)
public:
    static void RegisterReflection(TClassBuilder<ATrevikMapBounds>& Builder)
    {
        Builder.Property("MapArea", &ATrevikMapBounds::MapArea);
        Builder.Property("Priority", &ATrevikMapBounds::Priority);
        Builder.Property("MapTexture", &ATrevikMapBounds::MapTexture);
    }
    ATrevikMapBounds()
    {
        MapArea = CreateDefaultSubobject<UBoxComponent>("MapArea");
        SetRootComponent(MapArea);
    }
    UBoxComponent* MapArea = nullptr;
    int32 Priority = 0;
    UTexture2D* MapTexture = nullptr;
};

UClass* ATrevikMapBounds::StaticClass()
{
    static UClass* const Class =
        ObjectDetail::RegisterNativeClass<ATrevikMapBounds>("ATrevikMapBounds", "TrevikRuntime");
    return Class;
}

namespace
{
const FString BoundsClassPath = "/Script/TrevikRuntime.TrevikMapBounds";

class QuarnDungeonMaps : public QuarnDungeonWorldTest
{
protected:
    void SetUp() override
    {
        QuarnDungeonWorldTest::SetUp();
        Theme = LoadObject<UQuarnTheme>(KitThemePath);
        ASSERT_NE(Theme, nullptr);
    }

    static std::vector<uint32> Render(const FQuarnLayout& L, int32 Floor, int32 Ppc, int32& W, int32& H,
                                      const std::set<int32>* Rooms = nullptr)
    {
        std::vector<uint32> Pixels;
        EXPECT_TRUE(L.RenderFloor(Floor, Ppc, Pixels, W, H, Rooms));
        return Pixels;
    }

    static std::vector<uint32> Words(const UTexture2D* Texture)
    {
        std::vector<uint32> Out;
        for (const FColor& C : Texture->GetPixels())
        {
            Out.push_back(C.ToPackedARGB());
        }
        return Out;
    }

    static std::vector<ATrevikMapBounds*> Bounds(const AQuarnDungeon* D)
    {
        std::vector<ATrevikMapBounds*> Out;
        for (AActor* Actor : D->SpawnedActors)
        {
            if (IsValid(Actor) && !Actor->IsPendingKillPending() && Actor->IsA(ATrevikMapBounds::StaticClass()))
            {
                Out.push_back(static_cast<ATrevikMapBounds*>(Actor));
            }
        }
        return Out;
    }

    UQuarnTheme* Theme = nullptr;
};

// Five cells by two, one floor: a room, a corridor and a locked doorway, so the image
// is not square and not symmetric.
FQuarnLayout MakeStrip()
{
    FQuarnLayout L = FLayoutSketch(std::vector<std::vector<std::string>>{{"00#..", "00##1"}})
                         .Door(0, {1, 0}, EQuarnDirection::PosX, 2)
                         .Build();
    L.LinkDoorsToRooms();
    L.StartRoom = 0;
    L.Rooms[0].Role = EQuarnRoomRole::Start;
    return L;
}
} // namespace

TEST_F(QuarnDungeonMaps, KeyColoursWrapByEight)
{
    EXPECT_EQ(AQuarnDungeon::GetKeyColor(0), FLinearColor(1.0f, 0.72f, 0.18f, 1.0f));
    EXPECT_EQ(AQuarnDungeon::GetKeyColor(7), FLinearColor(0.2f, 1.0f, 0.9f, 1.0f));
    EXPECT_EQ(AQuarnDungeon::GetKeyColor(8), AQuarnDungeon::GetKeyColor(0));
    EXPECT_EQ(AQuarnDungeon::GetKeyColor(-1), AQuarnDungeon::GetKeyColor(7));
    EXPECT_EQ(AQuarnDungeon::GetKeyColor(-9), AQuarnDungeon::GetKeyColor(7));
    EXPECT_EQ(AQuarnDungeon::GetKeyColor(13), FLinearColor(1.0f, 1.0f, 1.0f, 1.0f));
}

TEST_F(QuarnDungeonMaps, LayoutTexturesHoldTheMapImageUnchanged)
{
    UWorld* World = MakeWorld(EWorldType::Preview);
    AQuarnDungeon* D = SpawnDungeon(World, Quiet);
    EXPECT_EQ(D->CreateLayoutTexture(0, 8, false), nullptr); // no layout: nothing rendered

    D->Layout = MakeTwoFloorLayout();
    for (const auto& [Floor, Ppc] : {std::pair{0, 8}, std::pair{1, 3}, std::pair{5, 200}, std::pair{0, -5}})
    {
        SCOPED_TRACE(testing::Message() << Floor << " " << Ppc);
        int32 W = 0;
        int32 H = 0;
        const std::vector<uint32> Expected = Render(D->Layout, Floor, Ppc, W, H);
        const UTexture2D* Texture = D->CreateLayoutTexture(Floor, Ppc, false);
        ASSERT_NE(Texture, nullptr);
        EXPECT_EQ(Texture->GetSizeX(), W);
        EXPECT_EQ(Texture->GetSizeY(), H);
        EXPECT_EQ(Texture->GetPixelFormat(), PF_B8G8R8A8);
        EXPECT_EQ(Words(Texture), Expected);
        EXPECT_TRUE(Texture->SRGB);
        EXPECT_EQ(Texture->Filter, TF_Nearest);
        EXPECT_GT(Texture->GetResourceRevision(), 0u);
    }
    // The start room at cell (0, 0), 8 pixels a cell: texel (4, 4) in its colour.
    const UTexture2D* Map = D->CreateLayoutTexture(0, 8, false);
    EXPECT_EQ(Map->GetPixels()[4 + 4 * 32], FColor::FromPackedARGB(QuarnMapColor::StartRoom));

    // Only visited rooms: the dungeon's own visited set.
    int32 W = 0;
    int32 H = 0;
    const std::set<int32> None;
    EXPECT_EQ(Words(D->CreateLayoutTexture(0, 8, true)), Render(D->Layout, 0, 8, W, H, &None));
    D->VisitedRooms = {0};
    EXPECT_EQ(Words(D->CreateLayoutTexture(0, 8, true)), Render(D->Layout, 0, 8, W, H, &D->VisitedRooms));
    EXPECT_NE(Words(D->CreateLayoutTexture(0, 8, true)), Words(D->CreateLayoutTexture(0, 8, false)));

    // A grid without columns gives none; an image the engine refuses (12800 wide) too.
    D->Layout.GridSize = {0, 4};
    EXPECT_EQ(D->CreateLayoutTexture(0, 8, false), nullptr);
    D->Layout = FLayoutSketch(std::vector<std::vector<std::string>>{{std::string(200, '.')}}).Build();
    EXPECT_NE(D->CreateLayoutTexture(0, 40, false), nullptr);
    EXPECT_EQ(D->CreateLayoutTexture(0, 64, false), nullptr);
}

// Runs before the stand-in is registered (gtest keeps file order; ctest runs each test
// in a process of its own).
TEST_F(QuarnDungeonMaps, WithoutTheMapPluginRegistrationDoesNothing)
{
    if (FindClass(BoundsClassPath))
    {
        GTEST_SKIP() << "the stand-in bounds class was registered by an earlier test in this process";
    }
    UWorld* World = MakeWorld(EWorldType::Game);
    AQuarnDungeon* D = SpawnDungeon(World, Quiet);
    PrepareApply(*D, Theme);
    D->ApplyLayout(MakeTwoFloorLayout()); // the end of the build registers
    ASSERT_TRUE(D->IsBuilt());
    const std::vector<AActor*> Before = D->SpawnedActors;
    const std::size_t ActorsBefore = World->GetActorsOfClass(AActor::StaticClass()).size();
    D->RegisterMapBounds();
    EXPECT_EQ(D->SpawnedActors, Before);
    EXPECT_EQ(World->GetActorsOfClass(AActor::StaticClass()).size(), ActorsBefore);
    EXPECT_EQ(FindClass(BoundsClassPath), nullptr); // nothing was loaded either
}

TEST_F(QuarnDungeonMaps, WithTheMapPluginEveryFloorGetsItsBounds)
{
    ASSERT_EQ(ATrevikMapBounds::StaticClass()->GetPathName(), BoundsClassPath);
    UWorld* World = MakeWorld(EWorldType::Game);
    // At (100, 200, 300) turned a quarter: local (x, y, z) stands at (100 - y, 200 + x,
    // 300 + z).
    AQuarnDungeon* D = SpawnDungeon(World, Quiet);
    D->SetActorLocationAndRotation(FVector(100, 200, 300), FRotator(0, 90, 0));
    PrepareApply(*D, Theme);
    D->ApplyLayout(MakeTwoFloorLayout()); // 4 x 4 cells of 300, two floors of 350
    ASSERT_TRUE(D->IsBuilt());

    const std::vector<ATrevikMapBounds*> Floors = Bounds(D);
    ASSERT_EQ(Floors.size(), 2u);
    for (int32 I = 0; I < 2; ++I)
    {
        SCOPED_TRACE(I);
        const ATrevikMapBounds* B = Floors[static_cast<std::size_t>(I)];
        EXPECT_EQ(B->GetOwner(), D);
        EXPECT_TRUE(B->ActorHasTag(AQuarnDungeon::SpawnedTag));
        // The middle of the grid, half a floor up; not turned with the dungeon.
        EXPECT_TRUE(B->GetActorLocation().Equals(FVector(-500, 800, 300 + (I + 0.5f) * 350), 0.01f));
        EXPECT_TRUE(B->GetActorRotation().Equals(FRotator::ZeroRotator, 0.01f));
        EXPECT_EQ(B->Priority, 100 + I);
        EXPECT_TRUE(B->MapArea->GetUnscaledBoxExtent().Equals(FVector(600, 600, 175), 0.01f));
        ASSERT_NE(B->MapTexture, nullptr);
        EXPECT_EQ(B->MapTexture->Filter, TF_Nearest);
        EXPECT_TRUE(B->MapTexture->SRGB);
    }

    // A second registration replaces the first; the old entries stay in the list.
    const std::size_t Listed = D->SpawnedActors.size();
    D->RegisterMapBounds();
    EXPECT_TRUE(Floors[0]->IsPendingKillPending());
    EXPECT_TRUE(Floors[1]->IsPendingKillPending());
    EXPECT_EQ(D->SpawnedActors.size(), Listed + 2);
    EXPECT_EQ(Bounds(D).size(), 2u);

    // Turned: texel (tx, ty) of the H x W texture is the image's pixel (px, py) with
    // tx = py and ty = W - 1 - px. A 5 x 2 grid at 8 pixels a cell makes it 16 x 40.
    D->Layout = MakeStrip();
    D->RegisterMapBounds();
    const std::vector<ATrevikMapBounds*> Strip = Bounds(D);
    ASSERT_EQ(Strip.size(), 1u);
    int32 W = 0;
    int32 H = 0;
    const std::vector<uint32> Image = Render(D->Layout, 0, 8, W, H);
    ASSERT_EQ(W, 40);
    ASSERT_EQ(H, 16);
    const UTexture2D* Texture = Strip[0]->MapTexture;
    ASSERT_NE(Texture, nullptr);
    ASSERT_EQ(Texture->GetSizeX(), 16);
    ASSERT_EQ(Texture->GetSizeY(), 40);
    const std::vector<uint32> Texels = Words(Texture);
    for (int32 PY = 0; PY < H; ++PY)
    {
        for (int32 PX = 0; PX < W; ++PX)
        {
            const uint32 Texel = Texels[static_cast<std::size_t>(PY + (W - 1 - PX) * 16)];
            ASSERT_EQ(Texel, Image[static_cast<std::size_t>(PX + PY * W)]) << PX << "," << PY;
        }
    }
    // The door mark (lock 2) of the doorway on (1, 0) PosX is on the image's right of
    // cell (1, 0), so near the top of the turned texture: image pixel (16, 4), texel
    // (4, 23).
    EXPECT_EQ(Texels[4 + 23 * 16], QuarnKeyColorSRGB(2).ToPackedARGB());

    // Turned off, nothing is registered.
    D->bRegisterWithTrevik = false;
    D->RegisterMapBounds();
    EXPECT_FALSE(Strip[0]->IsPendingKillPending());
    EXPECT_EQ(Bounds(D).size(), 1u);
}
