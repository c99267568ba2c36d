/*
 * Writes small generated images as PNG files, reads them back and compares size and pixels, then
 * feeds the reader and writer bad input. The pattern gives neighbouring pixels different values,
 * so swapped rows, columns or channels show up. Files live in a temporary directory that is
 * removed when the test ends.
 */
#include "Render/Image.h"

#include "RenderTestUtil.h"

#include <gtest/gtest.h>

namespace
{
FImage MakePattern(int32 Width, int32 Height, bool bTranslucent)
{
    FImage Image;
    Image.Init(Width, Height);
    for (int32 Y = 0; Y < Height; ++Y)
    {
        for (int32 X = 0; X < Width; ++X)
        {
            // Alpha wraps at 256: at X = 6, Y = 4 it is 268, stored as 12.
            const uint8 A = bTranslucent ? uint8((X * 40 + Y * 7) & 0xFF) : 255;
            Image.Pixels[size_t(Y * Width + X)] = FColor(uint8(X * 31), uint8(Y * 47), uint8(X ^ Y), A);
        }
    }
    return Image;
}
} // namespace

TEST(Image, PngRoundTripsEveryPixel)
{
    const FScopedTempDir Dir;
    // An empty path means the directory could not be made, and the files would then land in the
    // root folder.
    ASSERT_FALSE(Dir.Get().empty());
    for (const bool bTranslucent : {false, true})
    {
        const FImage Written = MakePattern(7, 5, bTranslucent);
        const FString Path = Dir.Get() + (bTranslucent ? "/rgba.png" : "/rgb.png");
        ASSERT_TRUE(WritePng(Path, Written));
        FImage Read;
        ASSERT_TRUE(ReadPng(Path, Read));
        EXPECT_EQ(Read.Width, 7);
        EXPECT_EQ(Read.Height, 5);
        EXPECT_EQ(Read.Pixels, Written.Pixels) << (bTranslucent ? "RGBA" : "RGB");
    }
    // Row 0 is the top: the file's first row holds the image's first row.
    FImage Read;
    ASSERT_TRUE(ReadPng(Dir.Get() + "/rgb.png", Read));
    EXPECT_EQ(Read.GetPixel(6, 0), FColor(186, 0, 6, 255));
    EXPECT_EQ(Read.GetPixel(0, 4), FColor(0, 188, 4, 255));

    // Writing again replaces the file.
    ASSERT_TRUE(WritePng(Dir.Get() + "/rgb.png", MakePattern(2, 3, false)));
    ASSERT_TRUE(ReadPng(Dir.Get() + "/rgb.png", Read));
    EXPECT_EQ(Read.Width, 2);
    EXPECT_EQ(Read.Height, 3);
}

TEST(Image, BadFilesAndEmptyImagesAreRefused)
{
    const FScopedTempDir Dir;
    FImage Image = MakePattern(3, 3, false);
    EXPECT_FALSE(WritePng(Dir.Get() + "/missing/dir/shot.png", Image));
    EXPECT_FALSE(WritePng(Dir.Get(), Image)); // a directory
    EXPECT_FALSE(WritePng(Dir.Get() + "/empty.png", FImage()));
    FImage Broken = Image;
    // Leaves 8 pixels for a 3 x 3 image, a mismatch the writer must refuse.
    Broken.Pixels.pop_back();
    EXPECT_FALSE(WritePng(Dir.Get() + "/broken.png", Broken));

    // Starts out filled, so the check below proves that a failed read clears it.
    FImage Read = Image;
    EXPECT_FALSE(ReadPng(Dir.Get() + "/nothing.png", Read));
    EXPECT_TRUE(Read.IsEmpty());
    ASSERT_TRUE(FFileHelper::SaveStringToFile("not a picture", Dir.Get() + "/text.png"));
    EXPECT_FALSE(ReadPng(Dir.Get() + "/text.png", Read));
    EXPECT_TRUE(Read.IsEmpty());

    EXPECT_EQ(Image.GetPixel(-1, 0), FColor(0, 0, 0, 0));
    // Rows run from 0 to 2, so row 3 is outside and yields transparent black.
    EXPECT_EQ(Image.GetPixel(0, 3), FColor(0, 0, 0, 0));
}
