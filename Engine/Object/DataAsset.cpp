/*
 * Defines the reflected classes for data assets, both under "Engine".
 */
#include "Object/DataAsset.h"

#include "Object/Class.h"

QUARN_IMPLEMENT_CLASS(UDataAsset, "Engine");
QUARN_IMPLEMENT_CLASS(UPrimaryDataAsset, "Engine");
