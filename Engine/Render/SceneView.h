#pragma once

#include "Core/CoreTypes.h"
#include "Core/Rotator.h"
#include "Core/Vector.h"
#include "Core/Vector2D.h"

// The camera of a frame, in the engine frame: left-handed, X forward, Y right, Z up,
// centimetres. The field of view is horizontal, as the game's cameras give it; the
// vertical one follows from the frame's aspect ratio.
struct FRenderView
{
    FVector Location = FVector::ZeroVector;
    FRotator Rotation = FRotator::ZeroRotator;
    float FOVDegrees = 90.0f;
    float NearClip = 10.0f;
};

// A column-major 4 x 4 float matrix, as GL takes it: element (row r, column c) at
// M[c * 4 + r].
struct FRenderMatrix
{
    float M[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

    friend FRenderMatrix operator*(const FRenderMatrix& A, const FRenderMatrix& B);
    // (X, Y, Z, 1) through the matrix; OutW receives the fourth coordinate.
    FVector TransformPoint(const FVector& P, float& OutW) const;
};

// The view and projection of one frame. Only here does the engine frame meet GL's: the
// view matrix maps the camera's forward axis to GL's -Z, its right axis to +X and its up
// axis to +Y (which mirrors handedness, so the renderer takes clockwise triangles as
// front faces). The projection has its far plane at infinity.
class FSceneViewMatrices
{
public:
    // Width and height in pixels (at least 1 each); a field of view outside 1..170
    // degrees is clamped, a non-finite one taken as 90; a near clip below 0.01 or
    // non-finite is taken as 10.
    FSceneViewMatrices(const FRenderView& View, int32 Width, int32 Height);

    const FRenderMatrix& GetViewMatrix() const { return ViewMatrix; }
    const FRenderMatrix& GetProjectionMatrix() const { return ProjectionMatrix; }
    const FRenderMatrix& GetViewProjectionMatrix() const { return ViewProjectionMatrix; }

    // Screen position in pixels from the top-left corner (X right, Y down) of a world
    // point; false for a point on or behind the near plane. Points outside the frame
    // give positions outside 0..Width, 0..Height.
    bool ProjectWorldToScreen(const FVector& WorldPoint, FVector2D& OutScreen) const;

    // The point in the camera's own frame: X ahead, Y right, Z up.
    FVector WorldToCamera(const FVector& WorldPoint) const;

    // Whether a sphere can touch the visible volume (near plane and the four sides).
    bool IsSphereVisible(const FVector& Center, float Radius) const;

    const FVector& GetViewLocation() const { return Location; }
    int32 GetWidth() const { return Width; }
    int32 GetHeight() const { return Height; }
    // Tangents of the half angles of the view.
    float GetTanHalfFOVX() const { return TanHalfX; }
    float GetTanHalfFOVY() const { return TanHalfY; }
    float GetNearClip() const { return Near; }

private:
    FVector Location;
    FVector Forward;
    FVector Right;
    FVector Up;
    int32 Width = 1;
    int32 Height = 1;
    float TanHalfX = 1.0f;
    float TanHalfY = 1.0f;
    float Near = 10.0f;
    FRenderMatrix ViewMatrix;
    FRenderMatrix ProjectionMatrix;
    FRenderMatrix ViewProjectionMatrix;
};
