/*
 * Checks the retry loop of GenerateWithAttempts: which attempt it keeps, when it stops and what
 * messages it returns. Most tests replace the real generation steps with scripted ones, so the
 * loop's decisions can be seen apart from any real layout. A test fills a script keyed by attempt
 * number, runs the driver once, then compares the returned layout with the logs of which steps
 * ran. Attempt numbers count from 0 in scripts, logs and the layout, but from 1 in message texts.
 * The last test runs the real steps to reach the limit on grid size.
 */
#include "Layout/QuarnGenerator.h"

#include <gtest/gtest.h>

#include <map>

namespace
{
// What one scripted attempt does.
struct FScript
{
    bool bGenerates = true;
    int32 Rooms = 1;
    bool bRoles = true;
    int32 Locks = 0;
    int32 Treasures = 0;
    std::vector<FString> Errors; // validation errors; empty = valid
    // Shared by the two steps that can fail with a text, Generate and AssignRoles; a failed
    // validation speaks through Errors instead.
    FString FailureText;
    std::vector<FString> Notes;
};

// Runs the driver over a script of attempts and records which steps ran.
struct FScriptedDriver
{
    std::map<int32, FScript> Script; // attempts not listed use the default script
    // Attempt numbers in call order. Run does not clear them, so use a new driver for each run
    // whose logs are compared.
    std::vector<int32> Generated, RolesAssigned, Validated;

    FQuarnLayout Run(const FQuarnGenRequest& Request)
    {
        FQuarnAttemptSteps Steps;
        Steps.Generate = [this](FQuarnGenContext& C) {
            Generated.push_back(C.Attempt);
            const FScript& S = At(C.Attempt);
            // Set before the outcome is decided, so that a failed attempt also leaves a room count
            // for the driver to compare.
            C.Layout.Rooms.resize(static_cast<std::size_t>(S.Rooms));
            C.Layout.StartRoom = C.Attempt; // marks which attempt a layout came from
            // This replaces the whole list, yet WarningsComeFirstInAValidResult still expects the
            // settings warning ahead of the note, so the driver has to keep its warnings somewhere
            // other than here.
            C.Messages = S.Notes;
            if (!S.bGenerates)
            {
                C.FailureText = S.FailureText;
            }
            return S.bGenerates;
        };
        Steps.AssignRoles = [this](FQuarnGenContext& C) {
            RolesAssigned.push_back(C.Attempt);
            const FScript& S = At(C.Attempt);
            C.LocksPlaced = S.Locks;
            C.TreasuresPlaced = S.Treasures;
            if (!S.bRoles)
            {
                C.FailureText = S.FailureText;
            }
            return S.bRoles;
        };
        Steps.Validate = [this](const FQuarnLayout& L, std::vector<FString>& Errors) {
            // Validate gets no context, so the script is found through the layout's own Attempt,
            // which the driver must have set by this point.
            Validated.push_back(L.Attempt);
            Errors = At(L.Attempt).Errors;
            return Errors.empty();
        };
        return GenerateWithAttempts(Request, Steps);
    }

    // The default is static so that the returned reference stays valid after the call. It
    // describes an attempt that passes every step with one room, no locks and no treasures.
    const FScript& At(int32 Attempt)
    {
        static const FScript Default;
        const auto It = Script.find(Attempt);
        return It != Script.end() ? It->second : Default;
    }
};

// MaxAttempts stays at its default, which the tests below rely on being 12.
FQuarnGenRequest RequestWith(int32 KeyLocks, int32 TreasureRooms)
{
    FQuarnGenRequest Request;
    Request.Seed = 77;
    Request.Settings.KeyLocks = KeyLocks;
    Request.Settings.TreasureRooms = TreasureRooms;
    return Request;
}

FScript Failing(int32 Rooms, FString Text)
{
    FScript S;
    S.bGenerates = false;
    S.Rooms = Rooms;
    S.FailureText = std::move(Text);
    return S;
}
} // namespace

TEST(GenerationDriver, TemplateModeWithoutTemplatesReturnsAtOnce)
{
    FQuarnGenRequest Request;
    Request.Seed = 5;
    Request.Settings.Mode = EQuarnMode::RoomTemplates;
    Request.Settings.MinRoomsPerFloor = 12;
    // The minimum of 12 exceeds the maximum of 8, which yields the "swapped" message expected
    // first below.
    Request.Settings.MaxRoomsPerFloor = 8; // a warning to carry
    FScriptedDriver Driver;
    const FQuarnLayout L = Driver.Run(Request);
    EXPECT_TRUE(Driver.Generated.empty());
    EXPECT_FALSE(L.bSuccess);
    EXPECT_EQ(L.Seed, 5);
    // The early return still fills in the seed but leaves the hash at 0, unlike a run whose
    // attempts all fail, where the hash is computed.
    EXPECT_EQ(L.LayoutHash, 0);
    EXPECT_EQ(L.GenerationMs, 0.0f);
    EXPECT_EQ(L.Messages, (std::vector<FString>{
                              "Max Rooms Per Floor was below Min Rooms Per Floor; swapped",
                              "Room-template mode needs a Room Set with at least one room template.",
                          }));
}

TEST(GenerationDriver, FirstValidAttemptEndsTheLoopWithoutTargets)
{
    FScriptedDriver Driver;
    Driver.Script[0] = Failing(3, "no luck");
    // Attempt 1 is not in the script, so it takes the default one. Its zero locks and treasures
    // already meet targets of zero, which ends the loop there.
    const FQuarnLayout L = Driver.Run(RequestWith(0, 0));
    EXPECT_TRUE(L.bSuccess);
    EXPECT_EQ(L.Attempt, 1);
    EXPECT_EQ(Driver.Generated, (std::vector<int32>{0, 1}));
    EXPECT_EQ(L.Seed, 77);
    EXPECT_EQ(L.Version, 1);
    EXPECT_EQ(L.LayoutHash, L.ComputeHash());
    EXPECT_TRUE(L.Messages.empty()); // a valid result carries no failure lines
}

TEST(GenerationDriver, TiesKeepTheEarlierAttemptAndTheLoopGoesOn)
{
    FScriptedDriver Driver;
    FScript Locked;
    Locked.Locks = 1; // score 101, treasure target missed
    Locked.Notes = {"note of attempt 0"};
    Driver.Script[0] = Locked;
    Locked.Notes = {"note of attempt 1"};
    Driver.Script[1] = Locked;
    FScript Better = Locked;
    Better.Treasures = 1; // score 102, both targets met
    Better.Notes = {"note of attempt 2"};
    Driver.Script[2] = Better;

    const FQuarnLayout L = Driver.Run(RequestWith(1, 1));
    // Attempt 0 is valid but lacks the treasure, so the loop goes on; attempt 1 does the same.
    // Attempt 2 meets both targets, so attempts 3 to 11 never run.
    EXPECT_EQ(Driver.Generated, (std::vector<int32>{0, 1, 2}));
    EXPECT_EQ(L.Attempt, 2);
    EXPECT_EQ(L.Messages, (std::vector<FString>{"note of attempt 2"}));

    // Here all twelve attempts score 101, so replacing the best on an equal score would return
    // attempt 11 instead of 0.
    FScriptedDriver TieOnly;
    TieOnly.Script[0] = Driver.Script[0];
    TieOnly.Script[1] = Driver.Script[1];
    for (int32 A = 2; A < 12; ++A)
    {
        TieOnly.Script[A] = Driver.Script[1];
    }
    const FQuarnLayout Tie = TieOnly.Run(RequestWith(1, 1));
    EXPECT_EQ(TieOnly.Generated.size(), 12u); // the targets are never met
    EXPECT_EQ(Tie.Attempt, 0);
    EXPECT_EQ(Tie.Messages, (std::vector<FString>{"note of attempt 0"}));
}

TEST(GenerationDriver, NoValidAttemptKeepsTheFailedOneWithMostRooms)
{
    FScriptedDriver Driver;
    for (int32 A = 0; A < 12; ++A)
    {
        // The condition groups as (A == 4 || A == 7) ? 9 : 2, giving nine rooms to attempts 4 and
        // 7 and two to the others.
        Driver.Script[A] = Failing(A == 4 || A == 7 ? 9 : 2, "step " + std::to_string(A));
    }
    Driver.Script[4].Notes = {"kept note"};
    Driver.Script[2].bGenerates = true; // fails at roles instead
    Driver.Script[2].bRoles = false;
    Driver.Script[2].FailureText = "";
    // Attempts 5 and 6 still hold their "step" texts from the loop above, but these go unread
    // because both Generate and AssignRoles now succeed.
    Driver.Script[5].bGenerates = true; // fails validation with a text
    Driver.Script[5].Errors = {"first error", "second error"};
    Driver.Script[6].bGenerates = true; // fails validation without a text
    // A list holding one empty string is not an empty list: the message ends after the colon,
    // while an empty list reads as "?" in the next test.
    Driver.Script[6].Errors = {""};

    FQuarnGenRequest Request = RequestWith(1, 1);
    Request.Settings.MinRoomsPerFloor = 12;
    Request.Settings.MaxRoomsPerFloor = 8;
    const FQuarnLayout L = Driver.Run(Request);

    EXPECT_FALSE(L.bSuccess);
    EXPECT_EQ(L.StartRoom, 4); // 9 rooms first in attempt 4; attempt 7 ties and loses
    EXPECT_EQ(L.Rooms.size(), 9u);
    // Three leading lines (summary, settings warning, the kept attempt's note) and one line per
    // attempt, so attempt A stands at index 3 + A: attempt 5 is Messages[8] and reads "attempt 6".
    ASSERT_EQ(L.Messages.size(), 3u + 12u);
    EXPECT_EQ(L.Messages[0], "No layout met the constraints in 12 attempts.");
    EXPECT_EQ(L.Messages[1], "Max Rooms Per Floor was below Min Rooms Per Floor; swapped");
    EXPECT_EQ(L.Messages[2], "kept note");
    EXPECT_EQ(L.Messages[3], "attempt 1: step 0");
    EXPECT_EQ(L.Messages[5], "attempt 3: ");
    EXPECT_EQ(L.Messages[8], "attempt 6: validation failed: first error");
    EXPECT_EQ(L.Messages[9], "attempt 7: validation failed: ");
    EXPECT_EQ(L.Messages[14], "attempt 12: step 11");
    EXPECT_EQ(L.LayoutHash, L.ComputeHash());

    // A failed generation runs no door linking, roles or validation.
    EXPECT_EQ(Driver.RolesAssigned, (std::vector<int32>{2, 5, 6}));
    // Attempt 2 is absent because it failed at roles, before validation.
    EXPECT_EQ(Driver.Validated, (std::vector<int32>{5, 6}));
}

TEST(GenerationDriver, EmptyValidationErrorListReadsAsQuestionMark)
{
    // Written by hand because FScriptedDriver cannot reject a layout without listing an error: its
    // Validate returns Errors.empty().
    FQuarnAttemptSteps Steps;
    Steps.Generate = [](FQuarnGenContext&) { return true; };
    Steps.AssignRoles = [](FQuarnGenContext&) { return true; };
    Steps.Validate = [](const FQuarnLayout&, std::vector<FString>&) { return false; };
    FQuarnGenRequest Request;
    Request.Settings.MaxAttempts = 2;
    const FQuarnLayout L = GenerateWithAttempts(Request, Steps);
    EXPECT_EQ(L.Messages, (std::vector<FString>{
                              "No layout met the constraints in 2 attempts.",
                              "attempt 1: validation failed: ?",
                              "attempt 2: validation failed: ?",
                          }));
    // No attempt placed a room: the result is the default layout with the messages.
    EXPECT_TRUE(L.Rooms.empty());
    EXPECT_EQ(L.GridSize, FIntPoint(0, 0));
}

TEST(GenerationDriver, WarningsComeFirstInAValidResult)
{
    FScriptedDriver Driver;
    FScript Valid;
    Valid.Notes = {"a role note"};
    Driver.Script[0] = Valid;
    FQuarnGenRequest Request = RequestWith(0, 0);
    Request.Settings.MinRoomsPerFloor = 12;
    Request.Settings.MaxRoomsPerFloor = 8;
    const FQuarnLayout L = Driver.Run(Request);
    EXPECT_EQ(L.Messages, (std::vector<FString>{
                              "Max Rooms Per Floor was below Min Rooms Per Floor; swapped",
                              "a role note",
                          }));
}

TEST(GenerationDriver, AttemptsUseTheirOwnStreams)
{
    std::vector<uint64> States;
    FQuarnAttemptSteps Steps;
    Steps.Generate = [&States](FQuarnGenContext& C) {
        // Recorded before anything is drawn in the step, so this is the state the attempt starts
        // with. Returning false makes the loop use all three attempts.
        States.push_back(C.Random.State);
        return false;
    };
    Steps.AssignRoles = [](FQuarnGenContext&) { return true; };
    Steps.Validate = [](const FQuarnLayout&, std::vector<FString>&) { return true; };
    FQuarnGenRequest Request;
    Request.Seed = -3;
    Request.Settings.MaxAttempts = 3;
    GenerateWithAttempts(Request, Steps);
    ASSERT_EQ(States.size(), 3u);
    for (int32 A = 0; A < 3; ++A)
    {
        // Attempt A starts on stream A + 1, so the three attempts use streams 1, 2 and 3 of the
        // same seed.
        EXPECT_EQ(States[A], MakeSeedStream(-3, static_cast<uint64>(A) + 1).State);
    }
}

TEST(GenerationDriver, GridsOverTheCellBudgetFailWithTheReason)
{
    // The largest settings the sanitiser allows: 16 floors of 4096 x 4096 cells would
    // need gigabytes; every attempt fails at once with the budget message.
    FQuarnGenRequest Largest;
    Largest.Seed = 1;
    FQuarnSettings& S = Largest.Settings;
    S.Floors = 16;
    S.MinRoomsPerFloor = S.MaxRoomsPerFloor = 4000;
    S.MinRoomSize = S.MaxRoomSize = {64, 64};
    S.RoomSpacing = 8;
    S.StairsPerFloor = 4;
    S.KeyLocks = 16;
    S.TreasureRooms = 100;
    S.MaxAttempts = 100;
    // An area of (0, 0) leaves the grid size to be worked out from the other settings; with rooms
    // this many and this large it comes to the same 4096 x 4096 as the explicit area.
    for (const FIntPoint Area : {FIntPoint(0, 0), FIntPoint(4096, 4096)})
    {
        S.AreaSize = Area;
        const FQuarnLayout L = GenerateWithAttempts(Largest);
        EXPECT_FALSE(L.bSuccess);
        // One summary line and one line for each of the 100 attempts, with no settings warnings.
        ASSERT_EQ(L.Messages.size(), 101u);
        EXPECT_EQ(L.Messages[0], "No layout met the constraints in 100 attempts.");
        EXPECT_EQ(L.Messages[1], "attempt 1: grid of 4096 x 4096 cells on 16 floors exceeds the cell budget (4194304 "
                                 "cells a floor, 16777216 in all): lower Area Size, the room count or the room size");
        EXPECT_TRUE(L.Rooms.empty());
    }

    // One floor just over the per-floor budget.
    FQuarnGenRequest Wide;
    // 2049 * 2048 is 4196352 cells, 2048 more than the 4194304 allowed on a floor but far below
    // the total of 16777216, so only the per-floor limit is crossed.
    Wide.Settings.AreaSize = {2049, 2048};
    Wide.Settings.MaxAttempts = 1;
    const FQuarnLayout L = GenerateWithAttempts(Wide);
    ASSERT_EQ(L.Messages.size(), 2u);
    EXPECT_EQ(L.Messages[1], "attempt 1: grid of 2049 x 2048 cells on 1 floors exceeds the cell budget (4194304 cells a "
                             "floor, 16777216 in all): lower Area Size, the room count or the room size");
}
