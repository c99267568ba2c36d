#pragma once

#include "Core/Color.h"
#include "Core/CoreTypes.h"

#include <vector>

// A picture read back from the renderer or from a PNG file: 8-bit colours (FColor,
// stored B, G, R, A), row major, row 0 at the top.
struct FImage
{
    int32 Width = 0;
    int32 Height = 0;
    std::vector<FColor> Pixels;

    void Init(int32 InWidth, int32 InHeight, const FColor& Fill = FColor(0, 0, 0, 255));
    bool IsEmpty() const { return Width <= 0 || Height <= 0; }
    // The pixel at (X, Y); black and transparent outside the image.
    FColor GetPixel(int32 X, int32 Y) const;
};

// Writes the image as PNG, replacing the file atomically (a temporary beside it is
// renamed over it). Opaque images are stored as RGB, others as RGBA. False for an
// empty image or a file that cannot be written.
bool WritePng(const FString& Path, const FImage& Image);

// Reads a PNG (any channel count; grey and RGB read as opaque). False, with the image
// emptied, for a missing or unreadable file.
bool ReadPng(const FString& Path, FImage& OutImage);
