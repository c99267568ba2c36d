#pragma once

#include "Core/CoreTypes.h"

#include <vector>

// Positions (0-based along the critical path's DoorCount doorways) of the lock doors:
// Locks of the candidate positions (ascending), spread towards DoorCount * (i + 1) /
// (Locks + 1), nearest first with ties to the earlier, never leaving too few
// candidates for the locks still to come. Locks is at most the candidate count.
std::vector<int64> ChooseLockPositions(const std::vector<int64>& Candidates, int64 DoorCount, int64 Locks);
