// The example HUD's map: one floor of the bound dungeon's layout as a nearest-sampled
// image (6 pixels per cell, every room shown), a header with the floor and a key hint,
// and the owning pawn's marker. The corner minimap and the full map share one cached
// image, rendered again only for a new build or when the pawn changes floor.

#include "Example/QuarnExampleHUD.h"

#include "Core/Format.h"
#include "Core/MathUtility.h"
#include "Game/RenderTextures.h"
#include "Render/Canvas.h"
#include "World/QuarnDungeon.h"
#include "World/SceneComponent.h"
#include "World/Texture.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr int32 MapPixelsPerCell = 6;
}

void AQuarnExampleHUD::DrawMap(const FVector2D& Position, float Side, bool bFullMap, float Alpha)
{
    AQuarnDungeon* Dungeon = BoundDungeon.Get();
    const APlayerController* Owner = GetOwningPlayerController();
    const APawn* Pawn = IsValid(Owner) ? Owner->GetPawn() : nullptr;
    if (!Canvas || !IsValid(Dungeon) || !Dungeon->IsBuilt() || !IsValid(Pawn) || !(Alpha > 0.01f))
    {
        return;
    }
    const FQuarnLayout& Layout = Dungeon->Layout;
    const float U = UIScale;

    // The floor of the cell below the pawn's centre, so a pawn on stairs counts for
    // the floor its feet are on.
    const FVector Location = Pawn->GetActorLocation();
    int32 CellX = 0;
    int32 CellY = 0;
    int32 Floor = 0;
    Dungeon->WorldToCell(Location - FVector(0.0f, 0.0f, 90.0f), CellX, CellY, Floor);
    Floor = FMath::Clamp(Floor, 0, std::max(Layout.Floors - 1, 0));

    if (!MapTexture || MapTextureBuild != BuildCount || MapTextureFloor != Floor)
    {
        // An empty grid or a failed creation leaves no image; the cache then never
        // matches, so the next frame tries again.
        MapTexture = Dungeon->CreateLayoutTexture(Floor, MapPixelsPerCell, false);
        MapTextureBuild = BuildCount;
        MapTextureFloor = Floor;
    }
    const int32 GridMax = std::max(Layout.GridSize.X, Layout.GridSize.Y);
    if (!MapTexture || GridMax <= 0)
    {
        return;
    }

    // A non-square grid fills the square from its top-left corner.
    const float K = Side / float(GridMax);
    const FVector2D ImageSize(K * float(Layout.GridSize.X), K * float(Layout.GridSize.Y));
    DrawPanel(Position - FVector2D(12.0f * U, 42.0f * U), ImageSize + FVector2D(24.0f * U, 54.0f * U), Alpha, true);

    const FFontDesc FloorFont = GetHudFont(11.0f, true);
    const FFontDesc HintFont = GetHudFont(11.0f, false);
    DrawLabel(Printf("FLOOR  %d / %d", Floor + 1, std::max(Layout.Floors, 1)),
              FVector2D(Position.X, Position.Y - 33.0f * U), FloorFont, MutedTextColor, Alpha);
    const FString Hint = bFullMap ? "close" : "full map";
    const float HintX = Position.X + ImageSize.X - MeasureText(Hint, HintFont).X;
    DrawLabel(Hint, FVector2D(HintX, Position.Y - 33.0f * U), HintFont, MutedTextColor, Alpha);
    DrawKeyCap("M", FVector2D(HintX - 30.0f * U, Position.Y - 37.0f * U), Alpha);

    if (std::shared_ptr<const FRenderTexture> Image = GetRenderTexture(MapTexture))
    {
        Canvas->DrawTile(Position, ImageSize, FLinearColor(1.0f, 1.0f, 1.0f, 0.95f * Alpha),
                         ECanvasBlendMode::Translucent, Image);
    }

    // The marker in the dungeon's own frame, so a turned dungeon still shows the pawn
    // heading the right way across its map. It is not clipped to the image.
    const USceneComponent* Root = Dungeon->GetRootComponent();
    const FVector Local = Root ? Root->GetComponentTransform().InverseTransformPosition(Location) : Location;
    const float CellSize = Dungeon->GetCellSize();
    const FVector2D Q = Position + FVector2D(Local.X / CellSize * K, Local.Y / CellSize * K);
    const float Theta = FMath::DegreesToRadians(Pawn->GetActorRotation().Yaw - Dungeon->GetActorRotation().Yaw);
    const FVector2D Forward(std::cos(Theta), std::sin(Theta));
    const FVector2D Across(-std::sin(Theta), std::cos(Theta));
    const float Mark = (bFullMap ? 12.0f : 8.0f) * U;

    DrawRoundedRect(Q - FVector2D(1.1f * Mark, 1.1f * Mark), FVector2D(2.2f * Mark, 2.2f * Mark), 1.1f * Mark,
                    GetAccent().CopyWithNewOpacity(0.3f * Alpha));
    const FLinearColor ArrowColor(1.0f, 0.97f, 0.85f, Alpha);
    const FVector2D Back = Q - Forward * (0.6f * Mark);
    FCanvasTriangle Arrow;
    Arrow.V0 = {Q + Forward * Mark, FVector2D(0.0f, 0.0f), ArrowColor};
    Arrow.V1 = {Back + Across * (0.7f * Mark), FVector2D(0.0f, 0.0f), ArrowColor};
    Arrow.V2 = {Back - Across * (0.7f * Mark), FVector2D(0.0f, 0.0f), ArrowColor};
    Canvas->DrawTriangles(std::span<const FCanvasTriangle>(&Arrow, 1), ECanvasBlendMode::Translucent);
}
