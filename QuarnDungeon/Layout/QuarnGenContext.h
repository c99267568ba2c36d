#pragma once

#include "Core/CoreTypes.h"
#include "Core/Name.h"
#include "Layout/QuarnLayout.h"
#include "Layout/QuarnRandom.h"
#include "Layout/QuarnSettings.h"
#include "Layout/QuarnTemplateInfo.h"

#include <unordered_map>
#include <vector>

// One generation request: a private copy, safe to hand to a worker thread.
struct FQuarnGenRequest
{
    int32 Seed = 0;
    FQuarnSettings Settings;                  // not yet sanitised
    std::vector<FQuarnTemplateInfo> Templates; // empty in kit mode
};

// The working state of one generation attempt, made afresh for every attempt.
struct FQuarnGenContext
{
    // Stream number of an attempt: attempt + 1 on the request's seed.
    FQuarnGenContext(const FQuarnGenRequest& InRequest, const FQuarnSettings& SanitisedSettings, int32 InAttempt);

    FQuarnGenContext(const FQuarnGenContext&) = delete;
    FQuarnGenContext& operator=(const FQuarnGenContext&) = delete;

    const FQuarnGenRequest& Request;
    FQuarnSettings Settings;
    int32 Attempt = 0;
    FQuarnRandom Random;
    FQuarnLayout Layout;
    FString FailureText;
    std::vector<FString> Messages;
    int32 PresetStartRoom = -1;
    int32 PresetBossRoom = -1;
    std::unordered_map<int64, int32> DoorMap; // door key -> doorway Id made so far
    // Corridor-search scratch, one entry per (cell of one floor, arrival direction).
    std::vector<int32> SearchCost;
    std::vector<int32> SearchParent;
    std::vector<int32> SearchStamp;
    int32 SearchStampCounter = 0;
    int32 LocksPlaced = 0;
    int32 TreasuresPlaced = 0;

    // Id of the doorway on that edge, appended when missing. An existing doorway keeps
    // its door type. The layout's own door map is left stale on purpose: its size no
    // longer matches, so its next lookup scans, and door linking rebuilds it.
    int32 FindOrAddDoorway(int32 X, int32 Y, int32 Floor, EQuarnDirection Side, FName DoorType);
};
