/*
 * Defines the root marker class from which native interface classes derive.
 */
#include "Object/Interface.h"

QUARN_IMPLEMENT_CLASS(UInterface, "CoreUObject");

void UInterface::RegisterReflection(TClassBuilder<UInterface>& Builder)
{
    Builder.InterfaceMarker();
}
