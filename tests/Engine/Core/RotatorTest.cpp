#include "Core/Quat.h"
#include "Core/Rotator.h"
#include "Core/Transform.h"

#include "CorePrinters.h"

#include <gtest/gtest.h>

namespace
{
struct FTurnCase
{
    FRotator R;
    FVector In;
    FVector Out;
};

// Worked by hand from the frame's senses: yaw turns X toward Y, pitch lifts X toward
// Z, roll turns Z toward Y; roll applies first, then pitch, then yaw.
const FTurnCase TurnCases[] = {
    // A chest lid opened to pitch 100 lifts its front edge 62 cm out to 62 sin 100 up.
    {FRotator(100, 0, 0), FVector(62, 0, 0), FVector(-10.7661870f, 0, 61.0580807f)},
    {FRotator(0, 90, 0), FVector(1, 0, 0), FVector(0, 1, 0)},
    {FRotator(0, 90, 0), FVector(0, 1, 0), FVector(-1, 0, 0)},
    {FRotator(90, 0, 0), FVector(1, 0, 0), FVector(0, 0, 1)},
    {FRotator(90, 0, 0), FVector(0, 0, 1), FVector(-1, 0, 0)},
    {FRotator(0, 0, 90), FVector(0, 0, 1), FVector(0, 1, 0)},
    {FRotator(0, 0, 90), FVector(0, 1, 0), FVector(0, 0, -1)},
    {FRotator(30, 60, 0), FVector(1, 0, 0), FVector(0.4330127f, 0.75f, 0.5f)},
    // Roll first (Z to Y), then yaw 90 (Y to -X).
    {FRotator(0, 90, 90), FVector(0, 0, 1), FVector(-1, 0, 0)},
    {FRotator(0, 90, 90), FVector(0, 1, 0), FVector(0, 0, -1)},
    // Pitch 90 after roll 90: Z goes to Y first, pitch leaves Y alone.
    {FRotator(90, 0, 90), FVector(0, 0, 1), FVector(0, 1, 0)},
    {FRotator(-38, 140, 0), FVector(1, 0, 0), FVector(-0.6036513f, 0.5065235f, -0.6156615f)},
};
} // namespace

TEST(Rotator, TurnsPointsInTheFramesSenses)
{
    for (const FTurnCase& C : TurnCases)
    {
        SCOPED_TRACE(C.R.ToCompactString() + " on " + C.In.ToString());
        EXPECT_VECTOR_NEAR(C.R.RotateVector(C.In), C.Out, 2e-5f);
        EXPECT_VECTOR_NEAR(C.R.Quaternion().RotateVector(C.In), C.Out, 2e-5f);
        EXPECT_VECTOR_NEAR(FTransform(C.R, FVector()).TransformPosition(C.In), C.Out, 2e-5f);
        EXPECT_VECTOR_NEAR(C.R.UnrotateVector(C.Out), C.In, 2e-5f);
    }
}

TEST(Rotator, QuarterTurnsAreExactThroughTheAngles)
{
    EXPECT_EQ(FRotator(0, 90, 0).RotateVector(FVector(400, 0, 0)), FVector(0, 400, 0));
    EXPECT_EQ(FRotator(0, 180, 0).RotateVector(FVector(400, 200, 0)), FVector(-400, -200, 0));
    EXPECT_EQ(FRotator(0, -90, 0).Vector(), FVector(0, -1, 0));
}

TEST(Rotator, ForwardVector)
{
    EXPECT_VECTOR_NEAR(FRotator(0, 50, 0).Vector(), FVector(0.6427876f, 0.7660444f, 0), 1e-6f);
    EXPECT_VECTOR_NEAR(FRotator(-30, 50, 0).Vector(), FVector(0.5566704f, 0.6634139f, -0.5f), 1e-6f);
    // Roll does not move the forward vector.
    EXPECT_VECTOR_NEAR(FRotator(-30, 50, 77).Vector(), FRotator(-30, 50, 0).Vector(), 1e-6f);
}

TEST(Rotator, NormalisingAndComparing)
{
    EXPECT_EQ(FRotator(190, -190, 540).GetNormalized(), FRotator(-170, 170, 180));
    EXPECT_EQ(FRotator(-90, 370, 720).Clamp(), FRotator(270, 10, 0));
    EXPECT_TRUE(FRotator(360, -720, 0.00005f).IsNearlyZero());
    EXPECT_FALSE(FRotator(0, 0.001f, 0).IsNearlyZero());
    EXPECT_TRUE(FRotator(0, 359.99999f, 0).Equals(FRotator(0, -0.00001f, 0)));
    EXPECT_TRUE(FRotator(10, 180, 0).Equals(FRotator(10, -180, 0)));
    EXPECT_FALSE(FRotator(10, 20, 0).Equals(FRotator(10, 21, 0)));
}

TEST(Rotator, CompactStringNormalisesOnlyForTheZeroTest)
{
    struct FCase
    {
        FRotator R;
        const char* Text;
    };
    const FCase Cases[] = {
        {FRotator(0, 0, 0), "R(0)"},
        {FRotator(360, 0, -360), "R(0)"},
        {FRotator(0.00005f, 0, 0), "R(0)"},
        {FRotator(0, 90, 0), "R(Y=90.00)"},
        {FRotator(10, -20.5f, 0.001f), "R(P=10.00, Y=-20.50, R=0.00)"},
        // Printed as stored, not normalised.
        {FRotator(0, 720.5f, 0), "R(Y=720.50)"},
        {FRotator(1e-9f, 0, 5), "R(R=5.00)"},
        {FRotator(-90, 0, 180), "R(P=-90.00, R=180.00)"},
    };
    for (const FCase& C : Cases)
    {
        EXPECT_EQ(C.R.ToCompactString(), C.Text);
    }
}

TEST(Rotator, QuaternionRoundTripKeepsTheRotation)
{
    const FRotator Cases[] = {
        {10, 20, 30}, {-45, 170, -100}, {89.9f, 0, 10}, {0, -90, 0}, {-38, 140, 0}, {0, 180, 0},
        // Straight up or down: the angles change (roll goes into yaw), the rotation not.
        {90, 30, 0}, {90, 30, 20}, {-90, -75, 40},
    };
    for (const FRotator& R : Cases)
    {
        SCOPED_TRACE(R.ToCompactString());
        const FQuat Q = R.Quaternion();
        const FRotator Back = Q.Rotator();
        EXPECT_TRUE(Back.Quaternion().Equals(Q, 1e-5f)) << Back.ToCompactString();
        for (const FVector& V : {FVector(1, 0, 0), FVector(0, 1, 0), FVector(0, 0, 1)})
        {
            EXPECT_VECTOR_NEAR(Back.RotateVector(V), R.RotateVector(V), 1e-4f);
        }
        if (std::fabs(R.Pitch) < 89.0f)
        {
            EXPECT_TRUE(Back.Equals(R, 1e-3f)) << Back.ToCompactString();
        }
    }
    EXPECT_TRUE(FRotator(90, 30, 0).Quaternion().Rotator().Equals(FRotator(90, 30, 0), 1e-3f));
}
