/*
 * Checks how one floor of a layout is turned into a pixel image, and which colour each key or lock
 * number gets. A test builds a small layout from rows of text, changes single fields where its
 * case needs that, calls RenderFloor, and compares either the whole image through ExpectImage or a
 * few chosen pixels. Images are stored row by row, so pixel (x, y) is at x + y * W, and cell (cx,
 * cy) begins at pixel (cx * ppc, cy * ppc) for ppc pixels per cell.
 */
#include "Layout/QuarnMapImage.h"

#include "LayoutFixture.h"

#include <gtest/gtest.h>

#include <climits>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace
{
using D = EQuarnDirection;
using R = EQuarnRoomRole;

// The key colours and their 8-bit sRGB words.
struct FKeyColorCase
{
    FLinearColor Linear;
    uint32 Word;
};
// The position in the table is the colour index. A word holds alpha, red, green and blue from the
// high byte down, after the sRGB curve: in entry 0, green 0.72 becomes 0xDD and blue 0.18 becomes
// 0x76.
const FKeyColorCase KeyTable[8] = {
    {{1.0f, 0.72f, 0.18f}, 0xFFFFDD76}, {{0.35f, 0.75f, 1.0f}, 0xFFA0E1FF}, {{1.0f, 0.3f, 0.35f}, 0xFFFF95A0},
    {{0.45f, 1.0f, 0.45f}, 0xFFB3FFB3}, {{0.85f, 0.45f, 1.0f}, 0xFFEEB3FF}, {{1.0f, 1.0f, 1.0f}, 0xFFFFFFFF},
    {{1.0f, 0.5f, 0.1f}, 0xFFFFBC59},   {{0.2f, 1.0f, 0.9f}, 0xFF7CFFF4},
};

TEST(KeyColors, EachLockNumberGetsItsTableColourAndWord)
{
    for (int32 K = 0; K < 8; ++K)
    {
        // The five numbers differ by multiples of 8 and must share one colour: for K = 3 they are
        // 3, 11, -5, 803 and -797. A plain remainder is not enough, since -5 % 8 is -5 in C++.
        for (int32 LockId : {K, K + 8, K - 8, K + 800, K - 800})
        {
            EXPECT_EQ(QuarnKeyColorIndex(LockId), K) << LockId;
            EXPECT_EQ(QuarnKeyColor(LockId), KeyTable[K].Linear) << LockId;
            EXPECT_EQ(QuarnKeyColor(LockId).A, 1.0f);
            EXPECT_EQ(QuarnKeyColorSRGB(LockId).ToPackedARGB(), KeyTable[K].Word) << LockId;
        }
    }
    EXPECT_EQ(QuarnKeyColorIndex(-1), 7);
    EXPECT_EQ(QuarnKeyColorIndex(-9), 7);
    EXPECT_EQ(QuarnKeyColorIndex(INT32_MIN), 0);
    EXPECT_EQ(QuarnKeyColorIndex(INT32_MAX), 7);
}

// Expected images as text, one character per pixel.
const std::map<char, uint32> Legend = {
    {'.', QuarnMapColor::Background}, {'c', QuarnMapColor::Corridor}, {'x', QuarnMapColor::Stairs},
    {'S', QuarnMapColor::StartRoom},  {'K', 0xFFB3FFB3 /* key colour 3 */},
    {'d', QuarnMapColor::Door},       {'L', 0xFFFF95A0 /* key colour 2 */},
};

// Compares a whole image with its text form. A failed ASSERT leaves only this function, which
// keeps the loop inside the pixel array, while the calling test goes on. Rows must not be empty,
// because the width is read from Rows[0].
void ExpectImage(const std::vector<uint32>& Pixels, int32 Width, int32 Height, const std::vector<std::string>& Rows)
{
    ASSERT_EQ(Height, static_cast<int32>(Rows.size()));
    ASSERT_EQ(Width, static_cast<int32>(Rows[0].size()));
    ASSERT_EQ(Pixels.size(), static_cast<std::size_t>(Width * Height));
    for (int32 Y = 0; Y < Height; ++Y)
    {
        for (int32 X = 0; X < Width; ++X)
        {
            EXPECT_EQ(Pixels[X + Y * Width], Legend.at(Rows[Y][X])) << "pixel (" << X << ", " << Y << ")";
        }
    }
}

// Start room 0, a corridor, key room 1 (key of lock 3); an open doorway from the
// room to the corridor and one locked with lock 2 from the corridor to room 1.
FQuarnLayout TwoRooms()
{
    // Digits are room cells, # is corridor and . is empty. A doorway is given by a cell and the
    // side it sits on: {1, 0} with PosX is the edge between (1, 0) and (2, 0).
    auto Sketch = FLayoutSketch::Floors({{"00#1", "0.#1"}});
    Sketch.Door(0, {1, 0}, D::PosX).Door(0, {2, 1}, D::PosX, 2);
    FQuarnLayout L = Sketch.Build();
    L.Rooms[0].Role = R::Start;
    L.Rooms[1].Role = R::Key;
    L.Rooms[1].KeyId = 3;
    return L;
}

struct FImageCase
{
    int32 PixelsPerCell;
    std::vector<std::string> Rows;
};

class RenderFloorImage : public ::testing::TestWithParam<FImageCase>
{
};

TEST_P(RenderFloorImage, CellsGapsAndDoorMarksFollowTheDrawingRules)
{
    const FQuarnLayout L = TwoRooms();
    std::vector<uint32> Pixels = {1, 2, 3}; // emptied first
    int32 W = -1;
    int32 H = -1;
    ASSERT_TRUE(L.RenderFloor(0, GetParam().PixelsPerCell, Pixels, W, H));
    ExpectImage(Pixels, W, H, GetParam().Rows);
}

// At 4 pixels a closed side keeps a one-pixel gap; the corridor cells are open to
// each other and to their doorways. Door marks: q = 1, one pixel across the edge,
// two along it. At 2 pixels there are no gaps.
INSTANTIATE_TEST_SUITE_P(Drawn, RenderFloorImage,
                         ::testing::Values(FImageCase{4,
                                                      {
                                                          "................",
                                                          ".SSSSSSSccc..KK.",
                                                          ".SSSSSSSdcc..KK.",
                                                          ".SSS....dcc..KK.",
                                                          ".SS......cccKKK.",
                                                          ".SS......cccKKK.",
                                                          ".SS......cccLKK.",
                                                          "............L...",
                                                      }},
                                           FImageCase{2,
                                                      {
                                                          "SSSSccKK",
                                                          "SSSSdcKK",
                                                          "SS..dcKK",
                                                          "SS..ccLK",
                                                      }}),
                         [](const auto& Info) { return "Ppc" + std::to_string(Info.param.PixelsPerCell); });

TEST(RenderFloor, ADoorMarkAtEightPixelsCoversTheEdgesMidpoint)
{
    // Doorway on the PosX side of cell (2, 3): q = 2, hq = 1, centre (24, 28).
    auto Sketch = FLayoutSketch::Floors({{"....", "....", "....", "..0#"}});
    Sketch.Door(0, {2, 3}, D::PosX);
    std::vector<uint32> Pixels;
    int32 W = 0;
    int32 H = 0;
    ASSERT_TRUE(Sketch.Layout.RenderFloor(0, 8, Pixels, W, H));
    ASSERT_EQ(W, 32);
    ASSERT_EQ(H, 32);
    for (int32 Y = 20; Y < 32; ++Y)
    {
        for (int32 X = 16; X < 32; ++X)
        {
            // The edge lies at x = 3 * 8 = 24 and the middle of row 3 at y = 3 * 8 + 4 = 28. The
            // mark is q = 2 pixels across and 2q = 4 along. Comparing with bMark both ways also
            // catches door pixels outside it.
            const bool bMark = X >= 23 && X <= 24 && Y >= 26 && Y <= 29;
            EXPECT_EQ(Pixels[X + Y * W] == QuarnMapColor::Door, bMark) << X << ", " << Y;
        }
    }
}

TEST(RenderFloor, RoomsAreColouredByRoleThenCriticalPath)
{
    struct FCase
    {
        uint8 Role;
        bool bCritical;
        int32 KeyId;
        uint32 Expected;
    };
    // A key room takes the colour of its KeyId: 0 gives table entry 0 and -1 wraps round to entry
    // 7. KeyId must not matter for other roles, as for the start room holding 4, and the critical
    // path only decides between the two colours of a normal room.
    const FCase Cases[] = {
        {uint8(R::Start), true, 4, QuarnMapColor::StartRoom},
        {uint8(R::Boss), true, -1, QuarnMapColor::BossRoom},
        {uint8(R::Treasure), false, -1, QuarnMapColor::TreasureRoom},
        {uint8(R::Key), true, 0, 0xFFFFDD76},
        {uint8(R::Key), false, -1, 0xFF7CFFF4},
        {uint8(R::Normal), true, -1, QuarnMapColor::CriticalRoom},
        {uint8(R::Normal), false, 2, QuarnMapColor::Room},
        {200, true, -1, QuarnMapColor::CriticalRoom}, // no role: as a normal room
    };
    for (const FCase& Case : Cases)
    {
        FQuarnLayout L = FLayoutSketch::Floors({{"0"}}).Build();
        L.Rooms[0].Role = static_cast<R>(Case.Role);
        L.Rooms[0].bCriticalPath = Case.bCritical;
        L.Rooms[0].KeyId = Case.KeyId;
        std::vector<uint32> Pixels;
        int32 W = 0;
        int32 H = 0;
        ASSERT_TRUE(L.RenderFloor(0, 4, Pixels, W, H));
        EXPECT_EQ(Pixels[2 + 2 * W], Case.Expected) << int(Case.Role);
        EXPECT_EQ(Pixels[0], QuarnMapColor::Background);
    }
}

TEST(RenderFloor, RoomCellsOfNoRoomLookLikeCorridorsWithoutARoomSet)
{
    FQuarnLayout L = FLayoutSketch::Floors({{"0000"}}).Build();
    L.CellOwners[1] = 7;  // no such room
    L.CellOwners[2] = -1;
    std::vector<uint32> Pixels;
    int32 W = 0;
    int32 H = 0;
    ASSERT_TRUE(L.RenderFloor(0, 1, Pixels, W, H));
    EXPECT_EQ(Pixels, (std::vector<uint32>{QuarnMapColor::Room, QuarnMapColor::Corridor, QuarnMapColor::Corridor,
                                           QuarnMapColor::Room}));
    // With a room set they are left out unless the set holds their owner.
    const std::set<int32> Rooms = {0, 7};
    // Owner 7 is in the set although no room has that number, so cell 1 stays a corridor, while
    // cell 2 with owner -1 turns to background.
    ASSERT_TRUE(L.RenderFloor(0, 1, Pixels, W, H, &Rooms));
    EXPECT_EQ(Pixels, (std::vector<uint32>{QuarnMapColor::Room, QuarnMapColor::Corridor, QuarnMapColor::Background,
                                           QuarnMapColor::Room}));
}

TEST(RenderFloor, ARoomSetLeavesOutOtherRoomsAndCorridorsButNotStairsOrDoors)
{
    // Room 0, then stairs climbing +X from (2, 0), entered from the corridor (1, 0).
    auto Sketch = FLayoutSketch::Floors({{"0.....", "......"}, {"......", "......"}});
    Sketch.Stairs(0, {2, 0}, D::PosX).Door(0, {0, 0}, D::PosX);
    const FQuarnLayout L = Sketch.Build();
    std::vector<uint32> Pixels;
    int32 W = 0;
    int32 H = 0;

    // An empty set differs from no set: without one all rooms and corridors are drawn, with an
    // empty one none are.
    const std::set<int32> NoRooms;
    ASSERT_TRUE(L.RenderFloor(0, 4, Pixels, W, H, &NoRooms));
    // The stairs fill cells (2, 0) and (3, 0), pixels 8 to 15. There is no gap at x = 8 although
    // the corridor beside it is left out, so open sides follow the layout and not what the set
    // lets through.
    ExpectImage(Pixels, W, H,
                {
                    "........................",
                    "........xxxxxxx.........",
                    "....d...xxxxxxx.........",
                    "....d...................",
                    "........................",
                    "........................",
                    "........................",
                    "........................",
                });

    // The room itself once the set holds it (Normal role, off the critical path).
    const std::set<int32> RoomZero = {0};
    ASSERT_TRUE(L.RenderFloor(0, 4, Pixels, W, H, &RoomZero));
    EXPECT_EQ(Pixels[1 + 1 * W], QuarnMapColor::Room);
    EXPECT_EQ(Pixels[5 + 1 * W], QuarnMapColor::Background); // the corridor (1, 0)
    ASSERT_TRUE(L.RenderFloor(0, 4, Pixels, W, H));
    EXPECT_EQ(Pixels[5 + 1 * W], QuarnMapColor::Corridor);
}

TEST(RenderFloor, PixelsPerCellIsClampedToOneToSixtyFour)
{
    const FQuarnLayout L = FLayoutSketch::Floors({{"0#.", "..."}}).Build();
    const std::pair<int32, int32> Cases[] = {{0, 1}, {-5, 1}, {INT32_MIN, 1}, {1, 1}, {64, 64}, {200, 64}, {INT32_MAX, 64}};
    for (const auto& [Asked, Used] : Cases)
    {
        std::vector<uint32> Pixels;
        int32 W = 0;
        int32 H = 0;
        ASSERT_TRUE(L.RenderFloor(0, Asked, Pixels, W, H)) << Asked;
        EXPECT_EQ(W, 3 * Used) << Asked;
        EXPECT_EQ(H, 2 * Used) << Asked;
        EXPECT_EQ(Pixels.size(), static_cast<std::size_t>(W * H));
    }
}

TEST(RenderFloor, NoGridGivesOneBackgroundPixelAndAFloorOutsideGivesABlankImage)
{
    FQuarnLayout Empty;
    std::vector<uint32> Pixels;
    int32 W = 0;
    int32 H = 0;
    ASSERT_TRUE(Empty.RenderFloor(0, 8, Pixels, W, H));
    EXPECT_EQ(W, 1);
    EXPECT_EQ(H, 1);
    EXPECT_EQ(Pixels, std::vector<uint32>{QuarnMapColor::Background});

    // Each side is treated by itself: the negative width falls back to one pixel, while the height
    // is still 2 * 2 = 4.
    Empty.GridSize = {-3, 2};
    ASSERT_TRUE(Empty.RenderFloor(0, 2, Pixels, W, H));
    EXPECT_EQ(W, 1);
    EXPECT_EQ(H, 4);

    const FQuarnLayout L = TwoRooms();
    // The layout has floor 0 only. Another floor number still succeeds with the full 16 by 8 size,
    // which tells it apart from a refused image.
    for (int32 Floor : {-1, 1, INT32_MAX, INT32_MIN})
    {
        ASSERT_TRUE(L.RenderFloor(Floor, 4, Pixels, W, H));
        EXPECT_EQ(W, 16);
        EXPECT_EQ(H, 8);
        EXPECT_EQ(Pixels, std::vector<uint32>(16 * 8, QuarnMapColor::Background)) << Floor;
    }
}

TEST(RenderFloor, BrokenLayoutsAreDrawnWithoutReadingOutOfBounds)
{
    std::vector<uint32> Pixels;
    int32 W = 0;
    int32 H = 0;

    // Cell arrays shorter than the grid: the missing cells count as empty.
    FQuarnLayout Short = TwoRooms();
    // Types remain for the first three cells and an owner only for the first. Pixel 5 then falls
    // in a room cell without an owner, pixel 13 in a cell without a type.
    Short.CellTypes.resize(3);
    Short.CellOwners.resize(1);
    ASSERT_TRUE(Short.RenderFloor(0, 4, Pixels, W, H));
    EXPECT_EQ(Pixels[1 + 1 * W], QuarnMapColor::StartRoom);
    EXPECT_EQ(Pixels[5 + 1 * W], QuarnMapColor::Corridor); // owner missing: no room
    EXPECT_EQ(Pixels[13 + 1 * W], QuarnMapColor::Background);

    // Bytes that are no cell type, doorways far outside the grid or with a side that
    // is no direction, a layout claiming more floors than it has cells for.
    FQuarnLayout Odd = TwoRooms();
    Odd.CellTypes[0] = 99;
    Odd.Floors = 1000;
    // INT32_MAX * 4 does not fit in 32 bits, so such a position has to be widened or rejected
    // before it is scaled to pixels.
    Odd.Doors.push_back({-1, 0, {INT32_MAX, INT32_MIN}, D::PosX});
    Odd.Doors.push_back({-1, 0, {INT32_MIN, INT32_MAX}, D::NegY, -1, -1, 5});
    Odd.Doors.push_back({-1, 0, {1, 1}, static_cast<D>(7)});
    Odd.Doors.push_back({-1, 999, {1, 1}, D::PosX});
    ASSERT_TRUE(Odd.RenderFloor(0, 4, Pixels, W, H));
    EXPECT_EQ(Pixels[1 + 1 * W], QuarnMapColor::Background);
    EXPECT_EQ(Pixels[5 + 5 * W], QuarnMapColor::Background); // no mark for the bad side
    // Floor 999 would start at cell 999 * 8 = 7992 of an array of 8, so its cells count as empty.
    // Doorways do not depend on the cells, and the mark still appears at x = 2 * 4, y = 4 + 2.
    ASSERT_TRUE(Odd.RenderFloor(999, 4, Pixels, W, H));
    EXPECT_EQ(Pixels[8 + 6 * W], QuarnMapColor::Door); // its doorway, on no cells
}

TEST(RenderFloor, ImagesTooLargeToHoldAreRefused)
{
    FQuarnLayout Huge;
    Huge.GridSize = {4096, 4096};
    Huge.Floors = 1;
    std::vector<uint32> Pixels = {1};
    int32 W = -1;
    int32 H = -1;
    // 4096 * 8 gives 32768 pixels a side, which is 2^30 pixels or 4 GiB of words. A refusal
    // empties the vector and zeroes both sizes, so no stale image is left with the caller.
    EXPECT_FALSE(Huge.RenderFloor(0, 8, Pixels, W, H));
    EXPECT_TRUE(Pixels.empty());
    EXPECT_EQ(W, 0);
    EXPECT_EQ(H, 0);
    Huge.GridSize = {INT32_MAX, 1};
    EXPECT_FALSE(Huge.RenderFloor(0, 64, Pixels, W, H));
    Huge.GridSize = {1, INT32_MAX};
    EXPECT_FALSE(Huge.RenderFloor(0, 1, Pixels, W, H));
}
} // namespace
