/*
 * Binds reflected handlers to multicast delegates by function name and checks who gets called, in
 * what order and with what arguments. Test listeners append a line of text to their Calls list for
 * each handled event, so the expectations read as a transcript of the broadcasts. Most tests share
 * the fixture's CountEvent, which passes one int32 and is also reachable through a global pointer
 * while a test runs. The later tests change bindings or destroy listeners between and during
 * broadcasts.
 */
#include "ObjectTestTypes.h"

#include "Object/Delegate.h"

#include <gtest/gtest.h>

namespace
{
using FBuiltEvent = TMulticastDelegate<UTestThing*>;
using FFailedEvent = TMulticastDelegate<UTestThing*, const std::vector<FString>&>;

class Delegates : public ::testing::Test
{
protected:
    // The global lets a handler that receives just a count change the same event that is calling
    // it.
    void SetUp() override { GTestCountEvent = &CountEvent; }
    void TearDown() override
    {
        // Cleared first because CountEvent dies with the fixture and the global would dangle. The
        // purge then frees objects the test marked as pending kill; unmarked ones stay.
        GTestCountEvent = nullptr;
        PurgePendingKillObjects();
    }

    FTestCountEvent CountEvent;
};
} // namespace

TEST_F(Delegates, BroadcastCallsEveryBindingInOrder)
{
    UTestThing* Source = NewObject<UTestThing>(nullptr, nullptr, "Dungeon");
    UTestThing* Hud = NewObject<UTestThing>();
    UTestChild* Harness = NewObject<UTestChild>();

    FBuiltEvent OnBuilt;
    EXPECT_FALSE(OnBuilt.IsBound());
    ASSERT_TRUE(OnBuilt.AddDynamic(Hud, "HandleBuilt"));
    // A handler may take a base class of the event's object argument.
    ASSERT_TRUE(OnBuilt.AddDynamic(Harness, "HandleBuiltAsObject"));
    EXPECT_TRUE(OnBuilt.IsBound());
    EXPECT_TRUE(OnBuilt.IsAlreadyBound(Hud, "HandleBuilt"));
    // The object and the function must match as a pair: HandleBuiltAsObject is bound here, but on
    // Harness, not on Hud.
    EXPECT_FALSE(OnBuilt.IsAlreadyBound(Hud, "HandleBuiltAsObject"));

    OnBuilt.Broadcast(Source);
    // A null object argument does not suppress the call; both handlers run and record it.
    OnBuilt.Broadcast(nullptr);
    EXPECT_EQ(Hud->Calls, (std::vector<FString>{"built Dungeon", "built null"}));
    EXPECT_EQ(Harness->Calls, (std::vector<FString>{"object Dungeon", "object null"}));

    FFailedEvent OnFailed;
    ASSERT_TRUE(OnFailed.AddDynamic(Hud, "HandleReasons"));
    OnFailed.Broadcast(Source, {"too few rooms", "no boss room"});
    EXPECT_EQ(Hud->Calls.back(), "reasons Dungeon 2");
}

TEST_F(Delegates, AddingDoesNotLookForEqualBindingsButAddUniqueDoes)
{
    UTestThing* Hud = NewObject<UTestThing>();
    EXPECT_TRUE(CountEvent.AddDynamic(Hud, "HandleCount"));
    EXPECT_TRUE(CountEvent.AddDynamic(Hud, "HandleCount"));
    EXPECT_TRUE(CountEvent.AddUniqueDynamic(Hud, "HandleCount"));
    CountEvent.Broadcast(1);
    // Two plain adds give two calls per broadcast. The unique add returned true without adding a
    // third, so true means "bound now", not "newly added".
    EXPECT_EQ(Hud->Calls.size(), 2u);

    // One removal takes away both equal bindings, which is why the event is unbound right after
    // it.
    CountEvent.RemoveDynamic(Hud, "HandleCount");
    EXPECT_FALSE(CountEvent.IsBound());
    EXPECT_TRUE(CountEvent.AddUniqueDynamic(Hud, "HandleCount"));
    CountEvent.Broadcast(2);
    // The unique add found nothing equal this time and made one binding, so broadcast 2 adds one
    // call: 2 + 1 = 3.
    EXPECT_EQ(Hud->Calls.size(), 3u);
}

TEST_F(Delegates, HandlersThatDoNotFitAreRefused)
{
    UTestThing* Hud = NewObject<UTestThing>();
    struct FCase
    {
        const char* Function;
        const char* Message;
    };
    // CountEvent passes a single int32, and each row breaks the match in another way: no such
    // function, wrong type, wrong argument count, or the name None, which is treated as no name.
    const FCase Cases[] = {
        {"Missing", "TestThing has no function Missing"},
        {"HandleWrongType", "TestThing.HandleWrongType: parameter 1 (Param0) is float, the event passes int32"},
        {"Add", "TestThing.Add takes 2 arguments, the event passes 1"},
        {"None", "a binding needs a function name"},
    };
    for (const FCase& Case : Cases)
    {
        FString Error;
        EXPECT_FALSE(CountEvent.AddDynamic(Hud, Case.Function, &Error)) << Case.Function;
        EXPECT_EQ(Error, Case.Message);
    }
    FString Error;
    // An event passing a base class cannot call a handler that wants a child.
    TMulticastDelegate<UObject*> OnAnything;
    EXPECT_FALSE(OnAnything.AddDynamic(Hud, "HandleBuilt", &Error));
    EXPECT_EQ(Error, "TestThing.HandleBuilt: parameter 1 (Param0) is reference to TestThing, the event passes "
                     "reference to Object");
    EXPECT_FALSE(CountEvent.AddDynamic(nullptr, "HandleCount", &Error));
    // Still unbound after five refused adds to this event, so a refusal leaves no partial binding
    // behind.
    EXPECT_FALSE(CountEvent.IsBound());
}

TEST_F(Delegates, DeadOwnersAreSkippedAndDroppedByTheNextAdd)
{
    UTestThing* Gone = NewObject<UTestThing>();
    UTestThing* Stays = NewObject<UTestThing>();
    ASSERT_TRUE(CountEvent.AddDynamic(Gone, "HandleCount"));
    ASSERT_TRUE(CountEvent.AddDynamic(Stays, "HandleCount"));
    Gone->MarkPendingKill();
    CountEvent.Broadcast(5);
    // Gone is marked but not yet purged, so its memory is still there to read. After the purge
    // below the pointer must not be used.
    EXPECT_TRUE(Gone->Calls.empty());
    EXPECT_EQ(Stays->Calls, std::vector<FString>{"count 5"});

    // Freed and its slot reused: the binding must not reach the newcomer.
    PurgePendingKillObjects();
    UTestThing* Newcomer = NewObject<UTestThing>();
    CountEvent.Broadcast(6);
    EXPECT_TRUE(Newcomer->Calls.empty());
    EXPECT_EQ(Stays->Calls.size(), 2u);

    // Gone's binding was not removed by hand, so the unbound event also shows that a dead owner
    // does not count as a binding.
    CountEvent.RemoveAll(Stays);
    EXPECT_FALSE(CountEvent.IsBound());
}

TEST_F(Delegates, BindingsMayChangeWhileTheEventBroadcasts)
{
    UTestThing* First = NewObject<UTestThing>();
    UTestThing* Second = NewObject<UTestThing>();
    UTestThing* Third = NewObject<UTestThing>();

    // A handler that removes itself runs once; the others still run.
    ASSERT_TRUE(CountEvent.AddDynamic(First, "HandleCountAndRemoveSelf"));
    ASSERT_TRUE(CountEvent.AddDynamic(Second, "HandleCount"));
    CountEvent.Broadcast(1);
    CountEvent.Broadcast(2);
    // First hears broadcast 1 and unbinds itself during it, so broadcast 2 reaches just Second.
    EXPECT_EQ(First->Calls, std::vector<FString>{"count 1"});
    EXPECT_EQ(Second->Calls, (std::vector<FString>{"count 1", "count 2"}));

    // A handler that clears the event stops the rest of the broadcast.
    CountEvent.Clear();
    ASSERT_TRUE(CountEvent.AddDynamic(First, "HandleCountAndClear"));
    ASSERT_TRUE(CountEvent.AddDynamic(Third, "HandleCount"));
    // Order matters: First was added before Third, so the clear happens before Third's turn comes.
    CountEvent.Broadcast(3);
    EXPECT_TRUE(Third->Calls.empty());
    EXPECT_FALSE(CountEvent.IsBound());

    // A binding added during a broadcast runs from the next broadcast on.
    First->Friend = Third;
    ASSERT_TRUE(CountEvent.AddDynamic(First, "HandleCountAndAdd"));
    CountEvent.Broadcast(4);
    EXPECT_TRUE(Third->Calls.empty());
    // First is unbound before the next broadcast, otherwise its handler would add Third again.
    // Third was bound during broadcast 4, so 5 is the first count it sees.
    CountEvent.RemoveDynamic(First, "HandleCountAndAdd");
    CountEvent.Broadcast(5);
    EXPECT_EQ(Third->Calls, std::vector<FString>{"count 5"});

    // A handler that destroys a later listener: the listener is skipped.
    CountEvent.Clear();
    First->Friend = Second;
    // Second still holds "count 1" and "count 2" from the start of the test; without this the
    // emptiness check below would fail.
    Second->Calls.clear();
    ASSERT_TRUE(CountEvent.AddDynamic(First, "HandleCountAndDestroy"));
    ASSERT_TRUE(CountEvent.AddDynamic(Second, "HandleCount"));
    CountEvent.Broadcast(6);
    // Reading Second is possible because the handler's destruction only marks it; the memory goes
    // with the purge in TearDown.
    EXPECT_TRUE(Second->Calls.empty());
}
