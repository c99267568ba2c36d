// The example HUD's map, recorded into a canvas: when it draws at all, the image tile
// and its scale on non-square grids, the header, the floor it follows, the one cached
// render per build and floor, and the pawn's marker on a turned dungeon.

#include "HudDrawFixture.h"

#include "World/Texture.h"

namespace
{
class QuarnHudMap : public QuarnHudDraw
{
protected:
    // A dungeon of Floors floors on a 40 x 20 grid with the default 400 cells and
    // floors, and a plain pawn for the player.
    void SetUpMap(int32 Floors = 1)
    {
        MakeHud(false);
        MakeDungeon(3, 0, 0, false);
        Dungeon->Theme = nullptr; // cells and floors of 400
        Dungeon->Layout.GridSize = {40, 20};
        Dungeon->Layout.Floors = Floors;
        Pawn = Controller->GetPawn();
        Pawn->SetActorLocation(FVector(1000, 600, 100));
        Hud->BindToDungeon();
    }
    // DrawMap alone, outside a frame.
    const FCanvas& DrawMapOnly(const FVector2D& Position, float Side, bool bFullMap, float Alpha = 1.0f)
    {
        Canvas.Reset(1920, 1080);
        Hud->Canvas = &Canvas;
        Hud->DrawMap(Position, Side, bFullMap, Alpha);
        Hud->Canvas = nullptr;
        return Canvas;
    }
    static std::vector<const FCanvasItem*> Tiles(const FCanvas& C)
    {
        std::vector<const FCanvasItem*> Out;
        for (const FCanvasItem& Item : C.GetItems())
        {
            if (Item.Texture)
            {
                Out.push_back(&Item);
            }
        }
        return Out;
    }
    // The renderer's copy of the one image drawn, which stands for the cached texture
    // (one copy per texture object).
    std::shared_ptr<const FRenderTexture> Image(const FCanvas& C)
    {
        const std::vector<const FCanvasItem*> Drawn = Tiles(C);
        EXPECT_FALSE(Drawn.empty());
        return Drawn.empty() ? nullptr : Drawn.front()->Texture;
    }
    static const FCanvasItem* Arrow(const FCanvas& C)
    {
        for (const FCanvasItem& Item : C.GetItems())
        {
            if (Item.Kind == ECanvasItemKind::Triangles && Item.Triangles.size() == 1 &&
                Item.Triangles[0].V0.Color.Equals(FLinearColor(1, 0.97f, 0.85f, Item.Triangles[0].V0.Color.A), 1e-6f))
            {
                return &Item;
            }
        }
        return nullptr;
    }
    void ExpectArrow(const FCanvas& C, const FVector2D& Tip, const FVector2D& Left, const FVector2D& Right)
    {
        const FCanvasItem* Item = Arrow(C);
        ASSERT_NE(Item, nullptr);
        const FCanvasTriangle& T = Item->Triangles[0];
        EXPECT_TRUE(Near(T.V0.Position, Tip)) << T.V0.Position.X << ", " << T.V0.Position.Y;
        EXPECT_TRUE(Near(T.V1.Position, Left)) << T.V1.Position.X << ", " << T.V1.Position.Y;
        EXPECT_TRUE(Near(T.V2.Position, Right)) << T.V2.Position.X << ", " << T.V2.Position.Y;
    }

    APawn* Pawn = nullptr;
};
} // namespace

TEST_F(QuarnHudMap, NothingIsDrawnWithoutABuiltDungeonAPawnOrAlpha)
{
    SetUpMap();
    struct FCase
    {
        const char* Name;
        std::function<void()> Break;
        float Alpha;
    };
    const std::vector<FCase> Cases = {
        {"building", [&] { Dungeon->bBuilt = false; }, 1.0f},
        {"no pawn", [&] { Controller->UnPossess(); }, 1.0f},
        {"faded out", [] {}, 0.01f},
        {"no dungeon", [&] { Hud->BoundDungeon = nullptr; }, 1.0f},
    };
    for (const FCase& Case : Cases)
    {
        Case.Break();
        EXPECT_TRUE(DrawMapOnly(FVector2D(100, 100), 260, false, Case.Alpha).GetItems().empty()) << Case.Name;
        EXPECT_EQ(Hud->MapTextureBuild, -1) << Case.Name; // nothing rendered either
    }
}

TEST_F(QuarnHudMap, TheMinimapFitsAWideGridIntoItsCornerSquare)
{
    SetUpMap();
    Hud->PanelFade = 1.0f;
    Hud->ControlsFade = 1.0f;
    const FCanvas& C = Draw();
    // Side min(0.3 x 1080, 260) = 260 at (1920 - 260 - 36, 66); 40 cells: 6.5 per cell.
    const FVector2D P(1624, 66);
    const std::vector<const FCanvasItem*> Image = Tiles(C);
    ASSERT_EQ(Image.size(), 1u);
    EXPECT_EQ(Image[0]->Texture->GetSizeX(), 240);
    EXPECT_EQ(Image[0]->Texture->GetSizeY(), 120);
    const FBounds B = BoundsOf(*Image[0]);
    EXPECT_TRUE(Near(B.Min, P));
    EXPECT_TRUE(Near(B.Max, P + FVector2D(260, 130))); // the lower half stays empty
    EXPECT_TRUE(Image[0]->Triangles[0].V0.Color.Equals(FLinearColor(1, 1, 1, 0.95f), 1e-6f));
    EXPECT_EQ(Image[0]->BlendMode, ECanvasBlendMode::Translucent);

    EXPECT_NE(RectAt(C, P - FVector2D(12, 42), FVector2D(260 + 24, 130 + 54)), nullptr);
    EXPECT_THAT(TextsOf(C, "FLOOR  1 / 1"), ::testing::ElementsAre(TextAt(P.X, P.Y - 33)));
    // "full map" in Regular 11: 8 x 6.05, ending at the image's right edge; the cap 30 before.
    const float HintX = P.X + 260 - 48.4f;
    EXPECT_THAT(TextsOf(C, "full map"), ::testing::ElementsAre(TextAt(HintX, P.Y - 33)));
    EXPECT_NE(RectAt(C, FVector2D(HintX - 30, P.Y - 37), FVector2D(22, 22)), nullptr);

    // The pawn at (1000, 600): 2.5 and 1.5 cells in; facing +X; marker 8.
    const FVector2D Q = P + FVector2D(2.5f * 6.5f, 1.5f * 6.5f);
    ExpectArrow(C, Q + FVector2D(8, 0), Q + FVector2D(-4.8f, 5.6f), Q + FVector2D(-4.8f, -5.6f));
    const FCanvasItem* Halo = RectAt(C, Q - FVector2D(8.8f, 8.8f), FVector2D(17.6f, 17.6f));
    ASSERT_NE(Halo, nullptr);
    EXPECT_TRUE(Halo->Triangles[0].V0.Color.Equals(Hud->AccentColor.CopyWithNewOpacity(0.3f), 1e-6f));
}

TEST_F(QuarnHudMap, TheFullMapHidesTheMinimapOnceOpenAndSharesItsImage)
{
    SetUpMap();
    Hud->PanelFade = 1.0f;
    const std::shared_ptr<const FRenderTexture> Rendered = Image(Draw());
    ASSERT_NE(Rendered, nullptr);
    EXPECT_EQ(Hud->MapTextureBuild, Hud->BuildCount);
    EXPECT_EQ(Hud->MapTextureFloor, 0);

    // A quarter open (eased 0.125): both maps, one image. 1/16 s at 4 per second.
    Hud->ToggleMap();
    World->Tick(0.0625f);
    const FCanvas& Half = Draw();
    const std::vector<const FCanvasItem*> Both = Tiles(Half);
    ASSERT_EQ(Both.size(), 2u);
    EXPECT_EQ(Both[0]->Texture, Rendered);
    EXPECT_EQ(Both[1]->Texture, Rendered);
    EXPECT_NEAR(Both[0]->Triangles[0].V0.Color.A, 0.95f * 0.125f, 1e-5f); // full map
    EXPECT_NEAR(Both[1]->Triangles[0].V0.Color.A, 0.95f * 0.875f, 1e-5f); // minimap
    const FCanvasItem* Shade = RectAt(Half, FVector2D(0, 0), FVector2D(1920, 1080));
    ASSERT_NE(Shade, nullptr);
    EXPECT_TRUE(Shade->Triangles[0].V0.Color.Equals(FLinearColor(0, 0, 0, 0.45f * 0.125f), 1e-6f));

    // Open: side 0.7 x 1080 = 756 at (582, 172); 18.9 per cell; marker 12.
    for (int32 Frame = 0; Frame < 3; ++Frame)
    {
        World->Tick(0.1f);
        Draw();
    }
    EXPECT_FLOAT_EQ(Hud->MapFade, 1.0f);
    const FCanvas& Open = Draw();
    const std::vector<const FCanvasItem*> Full = Tiles(Open);
    ASSERT_EQ(Full.size(), 1u);
    const FBounds B = BoundsOf(*Full[0]);
    EXPECT_TRUE(Near(B.Min, FVector2D(582, 172)));
    EXPECT_TRUE(Near(B.Max, FVector2D(582 + 756, 172 + 378)));
    EXPECT_EQ(TextsOf(Open, "close").size(), 1u);
    EXPECT_TRUE(TextsOf(Open, "full map").empty());
    const FVector2D Q = FVector2D(582, 172) + FVector2D(2.5f * 18.9f, 1.5f * 18.9f);
    ExpectArrow(Open, Q + FVector2D(12, 0), Q + FVector2D(-7.2f, 8.4f), Q + FVector2D(-7.2f, -8.4f));

    // Closing brings the minimap back while the full map fades (0.8, eased 0.92).
    Hud->ToggleMap();
    World->Tick(0.05f);
    const std::vector<const FCanvasItem*> Closing = Tiles(Draw());
    ASSERT_EQ(Closing.size(), 2u);
    EXPECT_EQ(Closing[1]->Texture, Rendered); // toggling never rendered again
}

TEST_F(QuarnHudMap, TheMapFollowsThePawnsFeetAndRendersOncePerFloor)
{
    SetUpMap(2);
    struct FCase
    {
        float Z;
        int32 Floor;
        const char* Why;
    };
    // WorldToCell counts up to a quarter floor below a floor's level as that floor; the
    // map asks 90 below the pawn.
    for (const FCase& Case : {FCase{100, 0, "on the ground floor"}, FCase{300, 0, "its centre is on floor 1, its feet not"},
                              FCase{500, 1, "upstairs"}, FCase{9000, 1, "above the grid"},
                              FCase{-3000, 0, "below the grid"}})
    {
        Pawn->SetActorLocation(FVector(1000, 600, Case.Z));
        const FCanvas& C = DrawMapOnly(FVector2D(100, 100), 260, false);
        EXPECT_EQ(Hud->MapTextureFloor, Case.Floor) << Case.Why;
        EXPECT_EQ(TextsOf(C, Case.Floor == 0 ? "FLOOR  1 / 2" : "FLOOR  2 / 2").size(), 1u) << Case.Why;
    }

    // One render per floor change, none while it stays.
    Pawn->SetActorLocation(FVector(1000, 600, 100));
    const std::shared_ptr<const FRenderTexture> Ground = Image(DrawMapOnly(FVector2D(100, 100), 260, false));
    EXPECT_EQ(Image(DrawMapOnly(FVector2D(100, 100), 260, true)), Ground);
    Pawn->SetActorLocation(FVector(1000, 600, 500));
    const std::shared_ptr<const FRenderTexture> Upstairs = Image(DrawMapOnly(FVector2D(100, 100), 260, false));
    EXPECT_NE(Upstairs, Ground);
    EXPECT_EQ(Hud->MapTextureFloor, 1);

    // A new build renders again on the same floor.
    Dungeon->OnDungeonBuilt.Broadcast(Dungeon);
    EXPECT_NE(Image(DrawMapOnly(FVector2D(100, 100), 260, false)), Upstairs);
    EXPECT_EQ(Hud->MapTextureBuild, Hud->BuildCount);
}

TEST_F(QuarnHudMap, AnEmptyGridDrawsNothingAndIsRetriedNextFrame)
{
    SetUpMap();
    Dungeon->Layout.GridSize = {0, 20};
    EXPECT_TRUE(DrawMapOnly(FVector2D(100, 100), 260, false).GetItems().empty());
    EXPECT_EQ(Hud->MapTextureBuild, Hud->BuildCount); // tried for this build

    Dungeon->Layout.GridSize = {40, 20};
    EXPECT_EQ(Tiles(DrawMapOnly(FVector2D(100, 100), 260, false)).size(), 1u); // same build
}

TEST_F(QuarnHudMap, TheArrowPointsAlongThePawnRelativeToATurnedDungeon)
{
    SetUpMap();
    Dungeon->SetActorRotation(FRotator(0, 90, 0));
    // In the dungeon's frame the pawn stands at (1000, 600), as before.
    Pawn->SetActorLocation(Dungeon->GetActorTransform().TransformPosition(FVector(1000, 600, 100)));
    const FVector2D Q = FVector2D(100, 100) + FVector2D(2.5f * 6.5f, 1.5f * 6.5f);
    struct FCase
    {
        float Yaw;
        FVector2D Forward;
    };
    for (const FCase& Case : {FCase{90, {1, 0}}, FCase{180, {0, 1}}, FCase{0, {0, -1}}, FCase{-45, {-0.70710678f, -0.70710678f}}})
    {
        Pawn->SetActorRotation(FRotator(0, Case.Yaw, 0));
        const FVector2D F = Case.Forward;
        const FVector2D S(-F.Y, F.X);
        const FCanvas& C = DrawMapOnly(FVector2D(100, 100), 260, false);
        SCOPED_TRACE(Case.Yaw);
        ExpectArrow(C, Q + F * 8.0f, Q - F * 4.8f + S * 5.6f, Q - F * 4.8f - S * 5.6f);
    }
}
