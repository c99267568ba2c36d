// The script function library, called by name through reflection as scripts and the
// harness call it.

#include "DungeonWorldFixture.h"

#include "Object/Function.h"
#include "Props/QuarnTheme.h"
#include "Layout/QuarnHash.h"
#include "World/QuarnLibrary.h"

#include <gmock/gmock.h>

using FStrings = std::vector<FString>;

namespace
{
// Exercises the functions of UQuarnLibrary, through Call where lookup by name and argument passing
// matter and directly where only the result does. Expected values come partly from literals and
// partly from the code beneath the library: HashSeedText, the layout's own Validate and a dungeon
// that generates with the same seed and settings. World-dependent tests build their world through
// the inherited fixture, while the others work on plain records such as those from MakeRoom.
class QuarnLibraryTest : public QuarnDungeonWorldTest
{
protected:
    // TResult is named by the caller and the argument types are deduced. Arguments are forwarded,
    // so a variable passed in, like Errors in the validation test, can be changed by the called
    // function. Result starts value-initialized, and a failed call is recorded without ending the
    // test.
    template <class TResult, class... TArgs>
    TResult Call(const char* Name, TArgs&&... Args)
    {
        TResult Result{};
        const FCallResult Outcome = CallStaticFunctionByNameWithResult(UQuarnLibrary::StaticClass(), FName(Name),
                                                                       Result, std::forward<TArgs>(Args)...);
        EXPECT_TRUE(Outcome) << Name << ": " << Outcome.Error;
        return Result;
    }
};

FQuarnRoom MakeRoom(EQuarnRoomRole Role, const char* Type, bool bCritical)
{
    FQuarnRoom Room;
    Room.Role = Role;
    Room.RoomType = FName(Type);
    Room.bCriticalPath = bCritical;
    return Room;
}
} // namespace

TEST_F(QuarnLibraryTest, SeedsAndVersion)
{
    // Text that holds a number gives that number, surrounding spaces ignored. Other text, as in
    // the next check, gives its HashSeedText value.
    EXPECT_EQ(Call<int32>("SeedFromText", FString(" 42 ")), 42);
    EXPECT_EQ(Call<int32>("SeedFromText", FString("Mine")), HashSeedText("Mine"));
    EXPECT_EQ(Call<int32>("GetGenerationVersion"), 1);
    const UFunction* Pure = UQuarnLibrary::StaticClass()->FindFunctionByName(FName("SeedFromText"));
    ASSERT_NE(Pure, nullptr);
    EXPECT_TRUE(Pure->HasAnyFunctionFlags(FUNC_Pure | FUNC_Static));
    EXPECT_FALSE(UQuarnLibrary::StaticClass()->FindFunctionByName(FName("GenerateLayout"))->HasAnyFunctionFlags(FUNC_Pure));
}

TEST_F(QuarnLibraryTest, DescribeRoomFillsTheFormat)
{
    FQuarnRoom Room = MakeRoom(EQuarnRoomRole::Normal, "Normal", true);
    Room.Id = 5;
    Room.Floor = 1;
    // Max is exclusive, so the size is the plain difference: 6 - 2 = 4 by 10 - 7 = 3, described as
    // "4x3 cells".
    Room.Min = {2, 7};
    Room.Max = {6, 10};
    Room.Depth = 2;
    EXPECT_EQ(Call<FString>("DescribeRoom", Room), "Room 5 (Normal) floor 1, 4x3 cells, depth 2, critical path");
    Room.bCriticalPath = false;
    Room.bDeadEnd = true;
    // The name in parentheses follows RoomType: Role stays Normal here, yet the text changes to
    // Shrine.
    Room.RoomType = FName("Shrine");
    EXPECT_EQ(UQuarnLibrary::DescribeRoom(Room), "Room 5 (Shrine) floor 1, 4x3 cells, depth 2, dead end");
}

TEST_F(QuarnLibraryTest, RoomDisplayNamesByRoleThenTypeThenPath)
{
    struct FCase
    {
        FQuarnRoom Room;
        const char* Key; // empty: a culture-invariant text
        const char* Text;
    };
    // A special role wins over the type, so a Key room of type Shrine is still "Key Room". A
    // Normal room shows its own type, unless that is Normal in either letter case or None; then
    // bCriticalPath decides between Passage and Side. The cast role 9 ends up like an ordinary
    // room.
    const FCase Cases[] = {
        {MakeRoom(EQuarnRoomRole::Start, "Hall", true), "Start", "Entrance"},
        {MakeRoom(EQuarnRoomRole::Boss, "Normal", true), "Boss", "Boss Chamber"},
        {MakeRoom(EQuarnRoomRole::Treasure, "Normal", false), "Treasure", "Treasure Vault"},
        {MakeRoom(EQuarnRoomRole::Key, "Shrine", false), "Key", "Key Room"},
        {MakeRoom(EQuarnRoomRole::Normal, "Shrine", false), "", "Shrine"},
        {MakeRoom(EQuarnRoomRole::Normal, "normal", true), "Passage", "Passage Room"},
        {MakeRoom(EQuarnRoomRole::Normal, "None", false), "Side", "Side Room"},
        {MakeRoom(static_cast<EQuarnRoomRole>(9), "Normal", false), "Side", "Side Room"},
    };
    for (const FCase& C : Cases)
    {
        const FText Name = Call<FText>("GetRoomDisplayName", C.Room);
        EXPECT_EQ(Name.ToString(), C.Text);
        // Only the fixed names are localized. A name taken from the room type has no key, so the
        // namespace and key checks below apply to localized texts alone.
        EXPECT_EQ(Name.IsLocalized(), C.Key[0] != '\0') << C.Text;
        if (Name.IsLocalized())
        {
            EXPECT_EQ(Name.GetNamespace(), "Quarn");
            EXPECT_EQ(Name.GetKey(), C.Key);
            EXPECT_EQ(Name.GetSourceString(), C.Text);
        }
    }
}

TEST_F(QuarnLibraryTest, ValidateReturnsOnlyTheNewErrors)
{
    const FQuarnLayout Good = Call<FQuarnLayout>("GenerateLayout", int32(9), FQuarnSettings());
    ASSERT_TRUE(Good.bSuccess);
    // The leftover entry shows that the call replaces the array's contents instead of appending to
    // them.
    FStrings Errors{"stale"};
    EXPECT_TRUE(Call<bool>("ValidateLayout", Good, Errors));
    EXPECT_TRUE(Errors.empty());

    FQuarnLayout Broken = Good;
    Broken.StartRoom = 999;
    // Validate is called directly to collect the expected messages. The final comparison then
    // demands the same messages in the same order, with "stale" gone.
    FStrings Own;
    EXPECT_FALSE(Broken.Validate(Own));
    Errors = {"stale"};
    EXPECT_FALSE(Call<bool>("ValidateLayout", Broken, Errors));
    EXPECT_EQ(Errors, Own);
}

TEST_F(QuarnLibraryTest, GenerateLayoutMatchesTheDungeonAndReportsAMissingRoomSet)
{
    UWorld* World = MakeWorld(EWorldType::Preview);
    AQuarnDungeon* D = SpawnDungeon(World);
    D->GenerateWithSeed(31);
    FQuarnLayout FromLibrary = Call<FQuarnLayout>("GenerateLayout", int32(31), D->Settings);
    EXPECT_EQ(FromLibrary.LayoutHash, D->Layout.LayoutHash);
    // GenerationMs can differ between two runs of the same seed, so it is copied across before
    // Identical compares the whole record.
    FromLibrary.GenerationMs = D->Layout.GenerationMs;
    EXPECT_TRUE(TypeOf<FQuarnLayout>().Identical(&FromLibrary, &D->Layout));

    // RoomSet is left unset, so generation in this mode must fail through bSuccess and a message,
    // leaving no rooms behind.
    FQuarnSettings Templates;
    Templates.Mode = EQuarnMode::RoomTemplates;
    const FQuarnLayout Failed = UQuarnLibrary::GenerateLayout(1, Templates);
    EXPECT_FALSE(Failed.bSuccess);
    EXPECT_TRUE(Failed.Rooms.empty());
    EXPECT_THAT(Failed.Messages,
                ::testing::Contains(FString("Room-template mode needs a Room Set with at least one room template.")));
}

TEST_F(QuarnLibraryTest, GetDungeonFindsTheFirstDungeonOfTheWorld)
{
    // The cast gives the forwarded argument the type UObject*; a bare nullptr would be deduced as
    // std::nullptr_t.
    EXPECT_EQ(Call<AQuarnDungeon*>("GetDungeon", static_cast<UObject*>(nullptr)), nullptr);
    UQuarnTheme* Loose = NewObject<UQuarnTheme>(); // belongs to no world
    EXPECT_EQ(Call<AQuarnDungeon*>("GetDungeon", Loose), nullptr);
    Loose->MarkPendingKill();

    UWorld* World = MakeWorld(EWorldType::Game, NM_Standalone, false);
    // The world has no dungeon before the map is loaded, so the lookup must return null.
    EXPECT_EQ(UQuarnLibrary::GetDungeon(World), nullptr);
    FString Error;
    ASSERT_TRUE(World->LoadMap("/QuarnDungeon/Tests/Maps/M_Test_Two_Dungeons", &Error)) << Error;
    AQuarnDungeon* First = Call<AQuarnDungeon*>("GetDungeon", World);
    ASSERT_NE(First, nullptr);
    EXPECT_EQ(First->GetName(), "First");
    // Any object of the world serves as the context; a dungeon being destroyed is skipped.
    EXPECT_EQ(UQuarnLibrary::GetDungeon(First->Root), First);
    First->Destroy();
    // Asking again after Destroy shows that the earlier answer is not simply repeated.
    AQuarnDungeon* Next = UQuarnLibrary::GetDungeon(World);
    ASSERT_NE(Next, nullptr);
    EXPECT_EQ(Next->GetName(), "Second");
}
