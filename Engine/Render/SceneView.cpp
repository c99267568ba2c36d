/*
 * Turns a camera and a frame size into the matrices and tangents of one frame, then answers point
 * and sphere queries from them. The constructor does the setup and cleans the input. The queries
 * skip the matrices and work in camera space through WorldToCamera, so they must keep the same
 * axes, tangents and near distance as the projection.
 */
#include "Render/SceneView.h"

#include <algorithm>
#include <cmath>

// The product applies B first and A second, so projection times view takes a world point through
// the view matrix first.
FRenderMatrix operator*(const FRenderMatrix& A, const FRenderMatrix& B)
{
    FRenderMatrix Out;
    for (int32 Column = 0; Column < 4; ++Column)
    {
        for (int32 Row = 0; Row < 4; ++Row)
        {
            float Sum = 0.0f;
            for (int32 K = 0; K < 4; ++K)
            {
                Sum += A.M[K * 4 + Row] * B.M[Column * 4 + K];
            }
            Out.M[Column * 4 + Row] = Sum;
        }
    }
    return Out;
}

FVector FRenderMatrix::TransformPoint(const FVector& P, float& OutW) const
{
    const float X = M[0] * P.X + M[4] * P.Y + M[8] * P.Z + M[12];
    const float Y = M[1] * P.X + M[5] * P.Y + M[9] * P.Z + M[13];
    const float Z = M[2] * P.X + M[6] * P.Y + M[10] * P.Z + M[14];
    OutW = M[3] * P.X + M[7] * P.Y + M[11] * P.Z + M[15];
    return FVector(X, Y, Z);
}

FSceneViewMatrices::FSceneViewMatrices(const FRenderView& View, int32 InWidth, int32 InHeight)
    : Location(View.Location), Width(std::max(InWidth, 1)), Height(std::max(InHeight, 1))
{
    View.Rotation.GetAxes(Forward, Right, Up);

    float FOV = View.FOVDegrees;
    // The finite test has to come first, because std::clamp would hand a NaN straight back.
    FOV = std::isfinite(FOV) ? std::clamp(FOV, 1.0f, 170.0f) : 90.0f;
    Near = std::isfinite(View.NearClip) && View.NearClip >= 0.01f ? View.NearClip : 10.0f;
    TanHalfX = float(std::tan(double(FOV) * 0.5 * 3.14159265358979323846 / 180.0));
    // At 1280 x 720 and 90 degrees, TanHalfX is 1 and TanHalfY is 0.5625.
    TanHalfY = TanHalfX * float(Height) / float(Width);

    // World to GL eye space: right -> +X, up -> +Y, forward -> -Z.
    FRenderMatrix& V = ViewMatrix;
    const FVector Rows[3] = {Right, Up, -Forward};
    for (int32 Row = 0; Row < 3; ++Row)
    {
        V.M[0 * 4 + Row] = Rows[Row].X;
        V.M[1 * 4 + Row] = Rows[Row].Y;
        V.M[2 * 4 + Row] = Rows[Row].Z;
        V.M[3 * 4 + Row] = -FVector::DotProduct(Rows[Row], Location);
    }
    V.M[3] = V.M[7] = V.M[11] = 0.0f;
    V.M[15] = 1.0f;

    // Perspective with the far plane at infinity: depth runs from -1 at the near plane
    // toward 1 far away.
    FRenderMatrix& P = ProjectionMatrix;
    for (float& Element : P.M)
    {
        Element = 0.0f;
    }
    P.M[0] = 1.0f / TanHalfX;
    P.M[5] = 1.0f / TanHalfY;
    P.M[10] = -1.0f;
    P.M[11] = -1.0f;
    // At distance d ahead, clip z is d - 2 * Near and w is d, giving a depth of 1 - 2 * Near / d.
    // With Near at 10, d = 10 gives -1, 20 gives 0 and 1000 gives 0.98.
    P.M[14] = -2.0f * Near;

    ViewProjectionMatrix = ProjectionMatrix * ViewMatrix;
}

FVector FSceneViewMatrices::WorldToCamera(const FVector& WorldPoint) const
{
    const FVector D = WorldPoint - Location;
    return FVector(FVector::DotProduct(D, Forward), FVector::DotProduct(D, Right), FVector::DotProduct(D, Up));
}

bool FSceneViewMatrices::ProjectWorldToScreen(const FVector& WorldPoint, FVector2D& OutScreen) const
{
    const FVector Camera = WorldToCamera(WorldPoint);
    // Written as a negation so that a NaN depth fails too; past it, the divisions below have a
    // positive Camera.X.
    if (!(Camera.X > Near))
    {
        return false;
    }
    const float NdcX = Camera.Y / (Camera.X * TanHalfX);
    const float NdcY = Camera.Z / (Camera.X * TanHalfY);
    OutScreen = FVector2D((NdcX + 1.0f) * 0.5f * float(Width), (1.0f - NdcY) * 0.5f * float(Height));
    return true;
}

bool FSceneViewMatrices::IsSphereVisible(const FVector& Center, float Radius) const
{
    const FVector C = WorldToCamera(Center);
    if (C.X + Radius < Near)
    {
        return false;
    }
    // Side planes through the eye; their inward normals in (ahead, right, up) space.
    const float InvX = 1.0f / std::sqrt(1.0f + TanHalfX * TanHalfX);
    const float InvY = 1.0f / std::sqrt(1.0f + TanHalfY * TanHalfY);
    // Signed distances to the side planes, positive inside. With TanHalfX at 1, a centre 100 ahead
    // and 150 right has DistRight of about -35.4: radius 40 passes, radius 30 doesn't. Near a
    // corner, a sphere wholly outside can still pass.
    const float DistLeft = (C.X * TanHalfX + C.Y) * InvX;
    const float DistRight = (C.X * TanHalfX - C.Y) * InvX;
    const float DistBottom = (C.X * TanHalfY + C.Z) * InvY;
    const float DistTop = (C.X * TanHalfY - C.Z) * InvY;
    return DistLeft >= -Radius && DistRight >= -Radius && DistBottom >= -Radius && DistTop >= -Radius;
}
