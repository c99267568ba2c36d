#pragma once

#include "Object/Object.h"

// Objects that only carry data, loaded from content files by path.
class UDataAsset : public UObject
{
    QUARN_CLASS(UDataAsset, UObject)
};

// A data asset that a game looks up by itself (themes, room sets).
class UPrimaryDataAsset : public UDataAsset
{
    QUARN_CLASS(UPrimaryDataAsset, UDataAsset)
};
