#pragma once

// The order of a queued build: each batch's instances and the spawn jobs nearest the
// start point first. Plain data, so the order can be checked without a world.

#include "Core/Vector.h"
#include "World/QuarnDungeon.h"

#include <vector>

// Sorts each batch's transforms by ascending squared distance of their translation to
// Start and the jobs by ascending distance (their Priority, written here). Both sorts
// are stable: equal distances keep the order the producers queued them in, so every
// machine gets the same order.
void OrderBuildQueue(std::vector<FQuarnInstanceBatch>& Batches, std::vector<FQuarnSpawnJob>& Jobs,
                     const FVector& Start);

// Jobs plus all batches' transforms, capped at the int32 range.
int32 CountBuildWork(const std::vector<FQuarnInstanceBatch>& Batches, const std::vector<FQuarnSpawnJob>& Jobs);
