#include "Core/MathUtility.h"

void FMath::SinCosDegrees(float Degrees, float& OutSin, float& OutCos)
{
    if (!std::isfinite(Degrees))
    {
        OutSin = OutCos = std::numeric_limits<float>::quiet_NaN();
        return;
    }
    // fmod is exact, and so is the subtraction of the nearest quarter turn (both values
    // are multiples of the angle's unit in the last place below 512 degrees).
    const float Wrapped = std::fmod(Degrees, 360.0f);
    const int32 Quarter = static_cast<int32>(std::lround(Wrapped / 90.0f));
    const float Rest = Wrapped - 90.0f * static_cast<float>(Quarter);
    const double Radians = static_cast<double>(Rest) * (PiDouble / 180.0);
    const float S = static_cast<float>(std::sin(Radians));
    const float C = static_cast<float>(std::cos(Radians));
    switch (((Quarter % 4) + 4) % 4)
    {
    case 0:
        OutSin = S;
        OutCos = C;
        break;
    case 1:
        OutSin = C;
        OutCos = -S;
        break;
    case 2:
        OutSin = -S;
        OutCos = -C;
        break;
    default:
        OutSin = -C;
        OutCos = S;
        break;
    }
}
