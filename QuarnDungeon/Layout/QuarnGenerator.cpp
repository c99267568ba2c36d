/*
 * Turns one request into one layout by running whole attempts and keeping the best. Settings are
 * sanitised once, then each attempt gets its own context, which passes through generation, door
 * linking, role assignment and validation; the first failing step ends it. Valid attempts compete
 * on score, failed ones on room count, and the winner is stamped with version, seed, messages,
 * hash and time.
 */
#include "Layout/QuarnGenerator.h"

#include "Core/Format.h"
#include "Layout/QuarnSanitize.h"

#include <chrono>
#include <utility>

FQuarnLayout GenerateWithAttempts(const FQuarnGenRequest& Request, const FQuarnAttemptSteps& Steps)
{
    using FClock = std::chrono::steady_clock;
    const FClock::time_point StartTime = FClock::now();

    std::vector<FString> Warnings;
    const FQuarnSettings Settings = SanitizeSettings(Request.Settings, &Warnings);

    if (Settings.Mode == EQuarnMode::RoomTemplates && Request.Templates.empty())
    {
        FQuarnLayout Result;
        Result.Seed = Request.Seed;
        Result.Messages = std::move(Warnings);
        Result.Messages.push_back("Room-template mode needs a Room Set with at least one room template.");
        return Result;
    }

    FQuarnLayout Best;
    int32 BestScore = -1;
    std::vector<FString> FailureLines;

    for (int32 Attempt = 0; Attempt < Settings.MaxAttempts; ++Attempt)
    {
        // The attempt index matters to the steps: an automatic kit grid, for example, adds 30 to
        // its budget factor per attempt, so later tries get more space.
        FQuarnGenContext Context(Request, Settings, Attempt);

        bool bOk = Steps.Generate(Context);
        if (bOk)
        {
            Context.Layout.LinkDoorsToRooms();
            bOk = Steps.AssignRoles(Context);
        }
        if (bOk)
        {
            std::vector<FString> Errors;
            if (!Steps.Validate(Context.Layout, Errors))
            {
                Context.FailureText = Printf("validation failed: %s", Errors.empty() ? "?" : Errors.front().c_str());
                bOk = false;
            }
        }

        if (bOk)
        {
            // Locks outweigh treasures: 2 locks and 3 treasures score 204, 1 lock and 9 treasures
            // 110. Any valid attempt scores above the initial -1, so it replaces a kept failure.
            const int32 Score = Context.LocksPlaced * 100 + Context.TreasuresPlaced + 1;
            if (Score > BestScore) // a tie keeps the earlier attempt
            {
                Best = std::move(Context.Layout);
                Best.Messages = std::move(Context.Messages);
                Best.bSuccess = true;
                BestScore = Score;
            }
            // A valid layout short of either target stays a candidate while the remaining attempts
            // run.
            if (Context.LocksPlaced >= Settings.KeyLocks && Context.TreasuresPlaced >= Settings.TreasureRooms)
            {
                break;
            }
            continue;
        }

        FailureLines.push_back(Printf("attempt %d: %s", Attempt + 1, Context.FailureText.c_str()));
        // Until some attempt is valid, keep the failed one with the most rooms.
        if (BestScore < 0 && Context.Layout.Rooms.size() > Best.Rooms.size())
        {
            Best = std::move(Context.Layout);
            Best.Messages = std::move(Context.Messages);
            Best.bSuccess = false;
        }
    }

    Best.Version = 1;
    Best.Seed = Request.Seed;
    Best.Messages.insert(Best.Messages.begin(), Warnings.begin(), Warnings.end());
    if (!Best.bSuccess)
    {
        Best.Messages.insert(Best.Messages.end(), FailureLines.begin(), FailureLines.end());
        // Inserted last at the front, giving the order summary, warnings, attempt messages,
        // failure lines.
        Best.Messages.insert(Best.Messages.begin(),
                             Printf("No layout met the constraints in %d attempts.", Settings.MaxAttempts));
    }
    // The hash covers Version, so that must be set first; seed, messages and timing don't affect
    // it.
    Best.LayoutHash = Best.ComputeHash();

    const double Seconds = std::chrono::duration<double>(FClock::now() - StartTime).count();
    Best.GenerationMs = static_cast<float>(Seconds * 1000.0);
    return Best;
}
