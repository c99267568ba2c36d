#pragma once

#include "Layout/QuarnGenContext.h"
#include "Layout/QuarnLayout.h"

#include <functional>
#include <vector>

// The steps one attempt runs, in order. The driver's logic is independent of what
// the steps do, so tests replace them to script attempt outcomes.
struct FQuarnAttemptSteps
{
    std::function<bool(FQuarnGenContext&)> Generate;    // rooms, corridors, stairs (or templates)
    std::function<bool(FQuarnGenContext&)> AssignRoles; // after door linking
    std::function<bool(const FQuarnLayout&, std::vector<FString>&)> Validate;

    // Kit generation or room-template generation by the settings' mode, then the real
    // role assignment and validation.
    static FQuarnAttemptSteps Standard();
};

// One request to one layout: sanitises the settings, runs up to MaxAttempts scored
// attempts, keeps the best valid one (or, when none is valid, the failed attempt with
// the most rooms and the reasons). Pure: any thread, no shared state.
FQuarnLayout GenerateWithAttempts(const FQuarnGenRequest& Request);
FQuarnLayout GenerateWithAttempts(const FQuarnGenRequest& Request, const FQuarnAttemptSteps& Steps);
