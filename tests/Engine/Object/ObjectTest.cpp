#include "ObjectTestTypes.h"

#include "Object/Object.h"
#include "Object/WeakObjectPtr.h"

#include <gtest/gtest.h>

#include <random>
#include <unordered_map>
#include <unordered_set>

namespace
{
// Each test runs in its own process, but the purge keeps them independent anyway.
class ObjectLifetime : public ::testing::Test
{
protected:
    void TearDown() override { PurgePendingKillObjects(); }
};
} // namespace

TEST_F(ObjectLifetime, NamesOutersAndPaths)
{
    UTestThing* Root = NewObject<UTestThing>(nullptr, nullptr, "Root");
    UTestThing* Inner = NewObject<UTestThing>(Root, nullptr, "Inner");
    UTestThing* Deeper = NewObject<UTestThing>(Inner);

    EXPECT_EQ(Root->GetName(), "Root");
    EXPECT_EQ(Inner->GetOuter(), Root);
    EXPECT_EQ(Inner->GetPathName(), "Root.Inner");
    EXPECT_EQ(Deeper->GetPathName(), "Root.Inner." + Deeper->GetName());
    // Unnamed objects are named after their class with a running number.
    EXPECT_EQ(Deeper->GetName().rfind("TestThing_", 0), 0u);
    EXPECT_NE(NewObject<UTestThing>()->GetFName(), NewObject<UTestThing>()->GetFName());

    ASSERT_EQ(Root->GetInnerObjects().size(), 1u);
    EXPECT_EQ(FindObject<UTestThing>(Root, "inner"), Inner);
    EXPECT_EQ(FindObject<UTestThing>(nullptr, "Root"), Root);
    EXPECT_EQ(FindObject<UTestChild>(nullptr, "Root"), nullptr);
    EXPECT_FALSE(Root->IsAsset());
}

TEST_F(ObjectLifetime, ClassChecksAndCasts)
{
    UTestChild* Child = NewObject<UTestChild>();
    UObject* AsObject = Child;
    EXPECT_TRUE(Child->IsA<UTestThing>());
    EXPECT_TRUE(Child->IsA<UObject>());
    EXPECT_FALSE(Child->IsA<UTestAsset>());
    EXPECT_EQ(Cast<UTestThing>(AsObject), Child);
    EXPECT_EQ(Cast<UTestGrandChild>(AsObject), nullptr);
    EXPECT_EQ(Cast<UTestThing>(static_cast<UObject*>(nullptr)), nullptr);
    const UObject* Const = Child;
    EXPECT_EQ(Cast<UTestChild>(Const), Child);

    // NewObject of a base type with a child class makes the child.
    UTestThing* Made = NewObject<UTestThing>(nullptr, UTestGrandChild::StaticClass());
    EXPECT_EQ(Made->GetClass(), UTestGrandChild::StaticClass());
    EXPECT_NE(Cast<UTestGrandChild>(Made), nullptr);
}

TEST_F(ObjectLifetime, DefaultObjectsAreMadeOnceFromTheConstructor)
{
    UTestThing* Default = UTestThing::StaticClass()->GetDefaultObject<UTestThing>();
    ASSERT_NE(Default, nullptr);
    EXPECT_TRUE(Default->IsDefaultObject());
    EXPECT_EQ(Default->Count, 3);
    EXPECT_EQ(Default->CountAtPostInit, 3);
    EXPECT_EQ(Default->GetName(), "Default__TestThing");
    EXPECT_EQ(UTestThing::StaticClass()->GetDefaultObject(), Default);
    EXPECT_FALSE(NewObject<UTestThing>()->IsDefaultObject());
    // An abstract class still has a default object; a class can be asked not to make one.
    EXPECT_NE(UTestAbstract::StaticClass()->GetDefaultObject(), nullptr);
    EXPECT_EQ(UTestGrandChild::StaticClass()->GetDefaultObject(false), nullptr);
}

TEST_F(ObjectLifetime, PendingKillEndsLifeAtOnceAndTakesInnerObjects)
{
    UTestThing::BeginDestroyCount = 0;
    UTestThing::DestructorCount = 0;
    const int32 Before = GetObjectCount();

    UTestThing* Root = NewObject<UTestThing>();
    UTestThing* Inner = NewObject<UTestThing>(Root);
    UTestThing* Deeper = NewObject<UTestThing>(Inner);
    UTestThing* Bystander = NewObject<UTestThing>(Root);
    const TWeakObjectPtr<UTestThing> WeakDeeper(Deeper);

    Inner->MarkPendingKill();
    EXPECT_FALSE(IsValid(Inner));
    EXPECT_FALSE(IsValid(Deeper));
    EXPECT_TRUE(IsValid(Bystander));
    EXPECT_EQ(WeakDeeper.Get(), nullptr);
    EXPECT_EQ(UTestThing::BeginDestroyCount, 2);
    EXPECT_EQ(FindObject<UTestThing>(Root, Inner->GetFName()), nullptr);
    // Memory stays until the purge, so the test above was safe.
    EXPECT_EQ(UTestThing::DestructorCount, 0);
    EXPECT_EQ(GetObjectCount(), Before + 4);

    PurgePendingKillObjects();
    EXPECT_EQ(UTestThing::DestructorCount, 2);
    EXPECT_EQ(GetObjectCount(), Before + 2);
    ASSERT_EQ(Root->GetInnerObjects().size(), 1u);
    EXPECT_EQ(Root->GetInnerObjects()[0], Bystander);

    // An object made inside a dying outer dies with it.
    Root->MarkPendingKill();
    EXPECT_FALSE(IsValid(NewObject<UTestThing>(Root)));
    PurgePendingKillObjects();
    EXPECT_EQ(GetObjectCount(), Before);
}

TEST_F(ObjectLifetime, PurgeClearsReflectedHardReferencesOnly)
{
    UTestThing* Holder = NewObject<UTestThing>();
    UTestThing* Target = NewObject<UTestThing>();
    UTestThing* Survivor = NewObject<UTestThing>();
    Holder->Friend = Target;
    Holder->Friends = {Target, Survivor, Target};
    Holder->Inner.Thing = Target;
    Holder->WeakFriend = Target;

    Target->MarkPendingKill();
    // Until the purge the pointers still point at the (dead, readable) object.
    EXPECT_EQ(Holder->Friend, Target);
    EXPECT_FALSE(IsValid(Holder->Friend));
    EXPECT_EQ(Holder->WeakFriend.Get(), nullptr);

    PurgePendingKillObjects();
    EXPECT_EQ(Holder->Friend, nullptr);
    // Array entries are nulled in place, never removed.
    EXPECT_EQ(Holder->Friends, (std::vector<UTestThing*>{nullptr, Survivor, nullptr}));
    EXPECT_EQ(Holder->Inner.Thing, nullptr);
    EXPECT_EQ(Holder->WeakFriend.Get(), nullptr);
    EXPECT_TRUE(Holder->WeakFriend.IsStale());
}

TEST_F(ObjectLifetime, WeakPointersNeverSeeAReusedSlot)
{
    UTestThing* First = NewObject<UTestThing>();
    const TWeakObjectPtr<UTestThing> Weak(First);
    const TWeakObjectPtr<UTestThing> Same(First);
    EXPECT_EQ(Weak.Get(), First);
    EXPECT_TRUE(Weak == Same);
    EXPECT_FALSE(TWeakObjectPtr<UTestThing>().IsStale());

    First->MarkPendingKill();
    PurgePendingKillObjects();
    // The freed slot is reused by the next object; the old pointer stays null.
    UTestThing* Second = NewObject<UTestThing>();
    EXPECT_EQ(Weak.Get(), nullptr);
    EXPECT_TRUE(Weak.IsStale());
    EXPECT_FALSE(Weak == TWeakObjectPtr<UTestThing>(Second));
    EXPECT_EQ(TWeakObjectPtr<UTestThing>(Second).Get(), Second);
}

TEST_F(ObjectLifetime, WeakPointersAreMapKeysThatOutliveTheirObjects)
{
    std::unordered_map<TWeakObjectPtr<UTestThing>, int32> Rooms;
    std::vector<UTestThing*> Pawns;
    for (int32 I = 0; I < 5; ++I)
    {
        Pawns.push_back(NewObject<UTestThing>());
        Rooms[Pawns.back()] = I;
    }
    Pawns[1]->MarkPendingKill();
    Pawns[3]->MarkPendingKill();
    PurgePendingKillObjects();
    NewObject<UTestThing>();
    NewObject<UTestThing>();

    // Entries whose pointer no longer resolves are found and dropped.
    std::erase_if(Rooms, [](const auto& Entry) { return !Entry.first.IsValid(); });
    EXPECT_EQ(Rooms.size(), 3u);
    EXPECT_EQ(Rooms.at(Pawns[4]), 4);
    std::unordered_set<FWeakObjectPtr> Set{Pawns[0], Pawns[0], Pawns[2]};
    EXPECT_EQ(Set.size(), 2u);
}

// Random creation, nesting, cross references and destruction; run under ASan this is
// the check that no object is freed twice, leaked or read after it is freed.
TEST_F(ObjectLifetime, ChurnLeavesNothingBehind)
{
    const int32 Before = GetObjectCount();
    UTestThing::DestructorCount = 0;
    std::mt19937 Random(20240611u);
    std::vector<UTestThing*> Live;
    std::vector<TWeakObjectPtr<UTestThing>> Weak;
    int32 Made = 0;

    for (int32 Round = 0; Round < 200; ++Round)
    {
        for (int32 I = 0; I < 25; ++I)
        {
            UObject* Outer = (!Live.empty() && Random() % 3 == 0) ? Live[Random() % Live.size()] : nullptr;
            UTestThing* Thing =
                NewObject<UTestThing>(Outer, Random() % 2 ? UTestChild::StaticClass() : nullptr);
            ++Made;
            if (!Live.empty())
            {
                Thing->Friend = Live[Random() % Live.size()];
                Thing->Friends.push_back(Live[Random() % Live.size()]);
                Thing->Inner.Thing = Live[Random() % Live.size()];
            }
            Live.push_back(Thing);
            Weak.emplace_back(Thing);
        }
        for (int32 I = 0; I < 20 && !Live.empty(); ++I)
        {
            Live[Random() % Live.size()]->MarkPendingKill();
        }
        if (Round % 3 == 0)
        {
            PurgePendingKillObjects();
        }
        // Only objects proven alive stay in the working set.
        std::vector<UTestThing*> StillLive;
        for (const TWeakObjectPtr<UTestThing>& Ptr : Weak)
        {
            if (UTestThing* Thing = Ptr.Get())
            {
                StillLive.push_back(Thing);
            }
        }
        Live = StillLive;
        for (UTestThing* Thing : Live)
        {
            // Every reflected reference of a live object is null or alive after a purge.
            if (Round % 3 == 0)
            {
                EXPECT_TRUE(!Thing->Friend || IsValid(Thing->Friend));
            }
        }
    }
    for (UTestThing* Thing : Live)
    {
        Thing->MarkPendingKill();
    }
    PurgePendingKillObjects();
    EXPECT_EQ(GetObjectCount(), Before);
    EXPECT_EQ(UTestThing::DestructorCount, Made);
    for (const TWeakObjectPtr<UTestThing>& Ptr : Weak)
    {
        EXPECT_EQ(Ptr.Get(), nullptr);
    }
}

TEST(ObjectLifetimeDeath, ProgrammingErrorsStopTheProgram)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(NewObject<UTestAbstract>(), "abstract class /Script/ObjectTests.TestAbstract");
    EXPECT_DEATH({ UTestThing Direct; }, "outside NewObject");
    EXPECT_DEATH(UTestThing::StaticClass()->GetDefaultObject()->MarkPendingKill(), "cannot be destroyed");
    EXPECT_DEATH(NewObject<UTestChild>(nullptr, UTestThing::StaticClass()), "as a /Script/ObjectTests.TestChild");
}
