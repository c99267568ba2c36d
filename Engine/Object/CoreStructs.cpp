#include "Object/CoreStructs.h"

QUARN_DEFINE_STRUCT(FIntPoint)
{
    Builder.Property("X", &FIntPoint::X);
    Builder.Property("Y", &FIntPoint::Y);
}
