#pragma once

// A played world for drawing the example HUD: a player whose pawn is an example
// character (which does not tick, so its fields stay as a test sets them) or a plain
// pawn, a dungeon with a hand-made layout marked built, and a canvas without fonts, so
// text is measured by the estimate (0.55 x size per character, 1.3 x size high).

#include "World/DungeonWorldFixture.h"

#include "Example/QuarnExampleCharacter.h"
#include "Example/QuarnExampleHUD.h"
#include "Props/QuarnTheme.h"
#include "Render/Canvas.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <cmath>
#include <vector>

struct FBounds
{
    FVector2D Min;
    FVector2D Max;
};

inline FBounds BoundsOf(const FCanvasItem& Item)
{
    FBounds B{{1e30f, 1e30f}, {-1e30f, -1e30f}};
    for (const FCanvasTriangle& T : Item.Triangles)
    {
        for (const FCanvasVertex* V : {&T.V0, &T.V1, &T.V2})
        {
            B.Min = FVector2D(std::min(B.Min.X, V->Position.X), std::min(B.Min.Y, V->Position.Y));
            B.Max = FVector2D(std::max(B.Max.X, V->Position.X), std::max(B.Max.Y, V->Position.Y));
        }
    }
    return B;
}

inline bool Near(const FVector2D& A, const FVector2D& B, float Tolerance = 2e-3f)
{
    return std::fabs(A.X - B.X) <= Tolerance && std::fabs(A.Y - B.Y) <= Tolerance;
}

// The drawn (not the shadow) text items with this string, in drawing order.
inline std::vector<const FCanvasItem*> TextsOf(const FCanvas& Canvas, const FString& Text)
{
    std::vector<const FCanvasItem*> Out;
    for (const FCanvasItem& Item : Canvas.GetItems())
    {
        const bool bShadow = Item.Color.R == 0.0f && Item.Color.G == 0.0f && Item.Color.B == 0.0f;
        if (Item.Kind == ECanvasItemKind::Text && Item.Text == Text && !bShadow)
        {
            Out.push_back(&Item);
        }
    }
    return Out;
}

// The one triangle item covering exactly this box, or null.
inline const FCanvasItem* RectAt(const FCanvas& Canvas, const FVector2D& Position, const FVector2D& Size)
{
    for (const FCanvasItem& Item : Canvas.GetItems())
    {
        if (Item.Kind != ECanvasItemKind::Triangles || Item.Triangles.empty())
        {
            continue;
        }
        const FBounds B = BoundsOf(Item);
        if (Near(B.Min, Position) && Near(B.Max, Position + Size))
        {
            return &Item;
        }
    }
    return nullptr;
}

MATCHER_P2(TextAt, X, Y, "")
{
    return arg != nullptr && Near(arg->Position, FVector2D(X, Y));
}

class QuarnHudDraw : public QuarnDungeonWorldTest
{
protected:
    void SetUp() override
    {
        QuarnDungeonWorldTest::SetUp();
        World = MakeWorld(EWorldType::Game);
        Controller = World->SpawnActor<APlayerController>(nullptr, FTransform());
    }
    void TearDown() override
    {
        for (UWorld* Each : Worlds)
        {
            Each->DestroyWorld();
        }
        Worlds.clear();
        for (UObject* Object : Owned)
        {
            Object->MarkPendingKill();
        }
        QuarnDungeonWorldTest::TearDown();
    }

    // The HUD of a player whose pawn is an example character (or a plain pawn). The
    // character does not tick, so its fields stay as a test sets them.
    AQuarnExampleHUD* MakeHud(bool bExampleCharacter = true)
    {
        if (bExampleCharacter)
        {
            Character = World->SpawnActor<AQuarnExampleCharacter>(nullptr, FTransform(FVector(-5000, 0, 0)));
            Character->SetActorTickEnabled(false);
            Controller->Possess(Character);
        }
        else
        {
            Character = nullptr;
            Controller->Possess(World->SpawnActor<ADefaultPawn>(nullptr, FTransform(FVector(-5000, 0, 0))));
        }
        Controller->ClientSetHUD(AQuarnExampleHUD::StaticClass());
        Hud = Cast<AQuarnExampleHUD>(Controller->GetHUD());
        EXPECT_NE(Hud, nullptr);
        return Hud;
    }

    // A built dungeon whose layout is made by hand: Rooms rooms (the last a treasure
    // room when asked), the first Visited of them visited.
    AQuarnDungeon* MakeDungeon(int32 Rooms, int32 Visited, int32 Locks, bool bTreasure)
    {
        Dungeon = SpawnDungeon(World, [](AQuarnDungeon& D) {
            Quiet(D);
            D.Seed = 1234;
        });
        Dungeon->SetActorTickEnabled(false);
        Theme = NewObject<UQuarnTheme>();
        Theme->DisplayName = FText::FromString("Mine");
        Owned.push_back(Theme);
        Dungeon->Theme = Theme;
        FQuarnLayout& L = Dungeon->Layout;
        L.GridSize = {20, 20};
        L.Floors = 1;
        L.Rooms.resize(std::size_t(Rooms));
        for (int32 I = 0; I < Rooms; ++I)
        {
            L.Rooms[std::size_t(I)].Id = I;
        }
        if (bTreasure)
        {
            L.Rooms.back().Role = EQuarnRoomRole::Treasure;
        }
        for (int32 I = 0; I < Visited; ++I)
        {
            Dungeon->VisitedRooms.insert(I);
        }
        L.LockCount = Locks;
        L.Doors.resize(7);
        L.Stairs.resize(2);
        L.GenerationMs = 12.34f;
        Dungeon->bBuilt = true;
        return Dungeon;
    }

    // One frame at this many rows (16:9).
    const FCanvas& Draw(int32 Rows = 1080)
    {
        Canvas.Reset(Rows * 16 / 9, Rows);
        Hud->PostRender(Canvas);
        return Canvas;
    }
    // A frame drawn with every fade that a test does not drive already settled.
    const FCanvas& DrawSettled(int32 Rows = 1080)
    {
        Hud->PanelFade = 1.0f;
        return Draw(Rows);
    }
    // The bottom of the panel's body (the item whose top-left is exactly (24u, 24u)).
    float PanelBottom(const FCanvas& C) const
    {
        for (const FCanvasItem& Item : C.GetItems())
        {
            if (Item.Kind == ECanvasItemKind::Triangles && !Item.Triangles.empty() &&
                Near(BoundsOf(Item).Min, FVector2D(24, 24) * Hud->UIScale))
            {
                return BoundsOf(Item).Max.Y;
            }
        }
        return -1.0f;
    }
    std::vector<FString> ObjectiveTexts() const
    {
        // Objective lines are the Regular 14 texts below the heading.
        std::vector<FString> Out;
        const float U = Hud->UIScale;
        for (const FCanvasItem& Item : Canvas.GetItems())
        {
            const bool bShadow = Item.Color.R == 0.0f && Item.Color.G == 0.0f && Item.Color.B == 0.0f;
            if (Item.Kind == ECanvasItemKind::Text && !bShadow && Item.Position.Y > 150.0f * U &&
                Near(FVector2D(Item.Position.X, 0), FVector2D(68.0f * U, 0)))
            {
                Out.push_back(Item.Text);
            }
        }
        return Out;
    }

    UWorld* World = nullptr;
    APlayerController* Controller = nullptr;
    AQuarnExampleCharacter* Character = nullptr;
    AQuarnExampleHUD* Hud = nullptr;
    AQuarnDungeon* Dungeon = nullptr;
    UQuarnTheme* Theme = nullptr;
    FCanvas Canvas{1, 1};
    std::vector<UObject*> Owned;
};
