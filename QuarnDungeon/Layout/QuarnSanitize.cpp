#include "Layout/QuarnSanitize.h"

#include "Core/Format.h"

#include <algorithm>
#include <utility>

namespace
{
int32 Clamp(int32 Value, int32 Lo, int32 Hi)
{
    return Value < Lo ? Lo : (Value > Hi ? Hi : Value);
}

// A chance: negative, -inf or NaN gives 0; above 1, +inf included, gives 1.
float SanitizeChance(float Value)
{
    return Value >= 0.0f ? std::min(Value, 1.0f) : 0.0f;
}

// A weight: not above 0, or NaN, gives 0. No upper bound: +inf stays, and the
// integer-weight conversion caps it like any other large weight.
float SanitizeWeight(float Value)
{
    return Value > 0.0f ? Value : 0.0f;
}

// Clamps both into [Lo, Hi], then swaps them when they cross.
bool SanitizeCountPair(int32& Min, int32& Max, int32 Lo, int32 Hi)
{
    Min = Clamp(Min, Lo, Hi);
    Max = Clamp(Max, Lo, Hi);
    if (Max < Min)
    {
        std::swap(Min, Max);
        return true;
    }
    return false;
}

void Warn(std::vector<FString>* Warnings, FString Text)
{
    if (Warnings)
    {
        Warnings->push_back(std::move(Text));
    }
}
} // namespace

FQuarnSettings SanitizeSettings(const FQuarnSettings& Settings, std::vector<FString>* Warnings)
{
    FQuarnSettings S = Settings;

    S.Floors = Clamp(S.Floors, 1, 16);

    if (SanitizeCountPair(S.MinRoomsPerFloor, S.MaxRoomsPerFloor, 1, 4000))
    {
        Warn(Warnings, "Max Rooms Per Floor was below Min Rooms Per Floor; swapped");
    }

    S.MinRoomSize = {Clamp(S.MinRoomSize.X, 1, 64), Clamp(S.MinRoomSize.Y, 1, 64)};
    S.MaxRoomSize = {Clamp(S.MaxRoomSize.X, 1, 64), Clamp(S.MaxRoomSize.Y, 1, 64)};
    if (S.MaxRoomSize.X < S.MinRoomSize.X || S.MaxRoomSize.Y < S.MinRoomSize.Y)
    {
        S.MaxRoomSize = {std::max(S.MaxRoomSize.X, S.MinRoomSize.X), std::max(S.MaxRoomSize.Y, S.MinRoomSize.Y)};
        Warn(Warnings, "Max Room Size was below Min Room Size; raised to match");
    }

    // 0 keeps meaning "size the grid from the room counts".
    S.AreaSize = {Clamp(S.AreaSize.X, 0, 4096), Clamp(S.AreaSize.Y, 0, 4096)};
    S.RoomSpacing = Clamp(S.RoomSpacing, 1, 8);
    S.LoopChance = SanitizeChance(S.LoopChance);
    S.StairsPerFloor = Clamp(S.StairsPerFloor, 1, 4);
    S.TunnelWidening = SanitizeChance(S.TunnelWidening);

    if (SanitizeCountPair(S.MinTemplateRooms, S.MaxTemplateRooms, 1, 4000))
    {
        Warn(Warnings, "Max Template Rooms was below Min Template Rooms; swapped");
    }

    // Below 0.1, -inf or NaN gives 0.1; above 1, +inf included, gives 1.
    S.CriticalPathShare = S.CriticalPathShare >= 0.1f ? std::min(S.CriticalPathShare, 1.0f) : 0.1f;
    S.MaxBranchLength = Clamp(S.MaxBranchLength, 1, 50);
    S.KeyLocks = Clamp(S.KeyLocks, 0, 16);
    S.TreasureRooms = Clamp(S.TreasureRooms, 0, 100);
    S.MinBossRoomCells = std::max(S.MinBossRoomCells, 1);
    S.MinCriticalPathRooms = std::max(S.MinCriticalPathRooms, 1);
    S.NormalRoomWeight = SanitizeWeight(S.NormalRoomWeight);
    S.MaxAttempts = Clamp(S.MaxAttempts, 1, 100);

    for (FQuarnRoomRule& Rule : S.RoomRules)
    {
        Rule.MinCount = std::max(Rule.MinCount, 0);
        Rule.Weight = SanitizeWeight(Rule.Weight);
        if (Rule.MaxCount >= 0 && Rule.MaxCount < Rule.MinCount)
        {
            // The none name reads as an empty text here, not "None".
            Warn(Warnings, Printf("room type %s: Max Count below Min Count; raised", Rule.RoomType.GetPlainText().c_str()));
            Rule.MaxCount = Rule.MinCount;
        }
    }
    return S;
}
