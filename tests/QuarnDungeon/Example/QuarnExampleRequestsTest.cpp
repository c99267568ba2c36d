// What the example character's requests do on the authority (new dungeon, theme,
// preset and floor cycling, use, flash), the sound of a new dungeon, the focus search
// and the footsteps. The character stands at the origin facing +X; things are placed
// relative to where it stands.

#include "Example/ExampleCharacterFixture.h"

#include "Game/GameplayStatics.h"
#include "Layout/QuarnHash.h"
#include "Net/NetDriver.h"
#include "Props/QuarnChest.h"
#include "Props/QuarnInteractable.h"
#include "Props/QuarnRoomSet.h"
#include "Props/QuarnTheme.h"
#include "Props/QuarnWisp.h"
#include "World/Audio.h"
#include "World/PrimitiveComponent.h"

#include <cmath>
#include <memory>

// An interactable with a settable prompt that counts its uses and prompt questions.
class AQuarnTestUsable : public AActor, public IQuarnInteractable
{
    QUARN_CLASS(AQuarnTestUsable, AActor)
public:
    static void RegisterReflection(TClassBuilder<AQuarnTestUsable>& Builder)
    {
        Builder.Implements<IQuarnInteractable>();
    }

    AQuarnTestUsable()
    {
        Sphere = CreateDefaultSubobject<USphereComponent>("Sphere");
        Sphere->SetSphereRadius(100.0f);
        // This profile overlaps everything and blocks nothing, so a usable can stand close to the
        // character without pushing it or stopping its steps.
        Sphere->SetCollisionProfileName(FName("OverlapAllDynamic"));
        SetRootComponent(Sphere);
        // A second overlapping shape: the actor still counts once.
        Extra = CreateDefaultSubobject<USphereComponent>("Extra");
        Extra->SetSphereRadius(100.0f);
        Extra->SetCollisionProfileName(FName("OverlapAllDynamic"));
        Extra->SetupAttachment(Sphere);
    }

    FText GetInteractPrompt(APawn* User) const override
    {
        (void)User;
        ++PromptAsks;
        return Prompt;
    }
    // Keeps who used it and how often, in order, so comparing the whole list catches a missing
    // use, a double one and a wrong user.
    void Interact(APawn* User) override { Users.push_back(User); }

    USphereComponent* Sphere = nullptr;
    USphereComponent* Extra = nullptr;
    FText Prompt = FText::FromString("Use");
    // Mutable because the prompt is asked for through a const method, which still has to count the
    // question.
    mutable int32 PromptAsks = 0;
    std::vector<APawn*> Users;
};

QUARN_IMPLEMENT_CLASS(AQuarnTestUsable, "QuarnDungeonTests");

namespace
{
constexpr float Tolerance = 1e-3f;

class QuarnExampleRequests : public QuarnExampleCharacterTest
{
protected:
    void SetUp() override
    {
        QuarnExampleCharacterTest::SetUp();
        AQuarnTestUsable::StaticClass();
        // The character has to stand on something: without a floor it would fall, and offsets,
        // focus and footsteps would have no fixed ground to be measured from.
        AddFloor();
    }

    // Plays with the character acting on its requests, settled on the floor.
    void Begin()
    {
        StartPlay(FVector(0.0f, 0.0f, StandZ), [](AQuarnExampleTestCharacter& C) { C.bActOnRequests = true; });
        Frames(3);
        // Read after the character has settled, because its resting height need not be exactly the
        // one it was spawned at. Offsets in the tests count from here, so things may be spawned
        // only after this has run.
        Origin = Character->GetActorLocation();
    }

    template <class... TArgs>
    void Request(const char* Name, TArgs&&... Args)
    {
        const FCallResult Result = CallNetFunctionByName(Character, FName(Name), std::forward<TArgs>(Args)...);
        // A fatal check leaves only this helper. The test goes on after a failed request, and its
        // later checks may fail as a consequence.
        ASSERT_TRUE(Result) << Result.Error;
    }

    AQuarnTestUsable* SpawnUsable(const FVector& Offset, const char* Prompt = "Use")
    {
        // The offset is added in world axes. It means ahead for +X only while the character keeps
        // its starting facing.
        AQuarnTestUsable* Usable =
            World->SpawnActor<AQuarnTestUsable>(AQuarnTestUsable::StaticClass(), FTransform(Origin + Offset));
        Usable->Prompt = FText::FromString(Prompt);
        return Usable;
    }

    AQuarnWisp* SpawnWisp(const FVector& Offset)
    {
        AQuarnWisp* Wisp = World->SpawnActor<AQuarnWisp>(AQuarnWisp::StaticClass(), FTransform(Origin));
        // Placed after begin play, which lifts a wisp to its hover height.
        Wisp->SetActorLocation(Origin + Offset);
        Wisp->Mesh->SetStaticMesh(Cube);
        // Held in place: a wisp would otherwise chase the character between frames.
        Wisp->Speed = 0.0f;
        return Wisp;
    }

    // The name matters: PlaysOf finds plays by path, so two sounds with the same name in one world
    // could not be told apart.
    USoundWave* MakeSound(const char* Name) { return NewObject<USoundWave>(World, nullptr, FName(Name)); }

    // Picks the plays of one sound from the world's audio log, keeping their order, so back() is
    // the latest. The log is not cleared between calls, so the counts in a test add up.
    std::vector<FAudioPlayRecord> PlaysOf(const USoundBase* Sound) const
    {
        std::vector<FAudioPlayRecord> Out;
        for (const FAudioPlayRecord& Record : World->GetAudioDevice()->GetRecords())
        {
            if (Record.SoundPath == Sound->GetPathName())
            {
                Out.push_back(Record);
            }
        }
        return Out;
    }

    // Counts the dungeon's generations: each one raises the replicated revision.
    int32 Revision(const AQuarnDungeon* Dungeon) const { return Dungeon->NetState.Revision; }

    FVector Origin = FVector::ZeroVector;
};

// --- Generation control. ---

TEST_F(QuarnExampleRequests, RequestsWithoutADungeonDoNothing)
{
    Begin();
    // Both lists are filled so that the missing dungeon is the one reason left for the cycling
    // requests to do nothing.
    Character->Themes = {NewObject<UQuarnTheme>()};
    Character->Layouts = {FQuarnExampleLayout()};
    for (const char* Name : {"ServerReroll", "ServerCycleTheme", "ServerCycleLayout", "ServerCycleFloors"})
    {
        SCOPED_TRACE(Name);
        Request(Name);
    }
    EXPECT_EQ(Character->GetDungeon(), nullptr);
}

TEST_F(QuarnExampleRequests, RerollLaysOutAFreshSeedAndForgetsTheSeedText)
{
    AQuarnDungeon* Dungeon = AddDungeon([](AQuarnDungeon& D) { D.SeedText = "torch"; });
    Begin();
    Request("ServerReroll");
    EXPECT_EQ(Revision(Dungeon), 1);
    // The text has to go, since a dungeon that still carried it would derive its seed from it
    // again and every reroll would give the same layout.
    EXPECT_TRUE(Dungeon->SeedText.empty());
    EXPECT_EQ(Dungeon->NetState.Seed, Dungeon->Seed);
    // The new seed is random, so only its range can be checked: from 0 to 999999.
    EXPECT_GE(Dungeon->Seed, 0);
    EXPECT_LT(Dungeon->Seed, 1000000);
}

TEST_F(QuarnExampleRequests, FloorCountCyclesOneTwoThreeAndKeepsTheSeed)
{
    AQuarnDungeon* Dungeon = AddDungeon([](AQuarnDungeon& D) { D.SeedText = "stairs"; });
    Begin();
    // The next count is the floored remainder of the old one by 3, plus 1. So 5 gives 2 + 1 = 3,
    // and -1 has the floored remainder 2 and gives 3 too. The plain C++ remainder of -1 is -1,
    // which would lead to 0 floors.
    struct FCase
    {
        int32 Floors;
        int32 Expected;
    };
    // Out-of-range counts fall back into the cycle; a negative one too (floored remainder).
    const FCase Cases[] = {{1, 2}, {2, 3}, {3, 1}, {5, 3}, {0, 1}, {-1, 3}};
    int32 Generations = 0;
    for (const FCase& Case : Cases)
    {
        SCOPED_TRACE(Case.Floors);
        // Set directly for each case instead of going on from the last result, so counts outside
        // the cycle can be tried. Setting it does not generate; the revision rises by one for the
        // request alone.
        Dungeon->Settings.Floors = Case.Floors;
        Request("ServerCycleFloors");
        EXPECT_EQ(Dungeon->Settings.Floors, Case.Expected);
        EXPECT_EQ(Revision(Dungeon), ++Generations);
        EXPECT_EQ(Dungeon->NetState.Settings.Floors, Case.Expected);
        // Generate as it stands: the seed text still decides the seed.
        EXPECT_EQ(Dungeon->SeedText, "stairs");
        EXPECT_EQ(Dungeon->NetState.Seed, HashSeedText("stairs"));
    }
}

TEST_F(QuarnExampleRequests, LayoutPresetsCycleAndApplyModeStyleAndAnyRoomSet)
{
    UQuarnRoomSet* Own = NewObject<UQuarnRoomSet>();
    UQuarnRoomSet* Crypt = NewObject<UQuarnRoomSet>();
    AQuarnDungeon* Dungeon = AddDungeon(
        [Own](AQuarnDungeon& D)
        {
            D.Seed = 777;
            // The dungeon has a room set of its own from the start, so it can be seen whether a
            // preset without one leaves it in place.
            D.Settings.RoomSet = Own;
        });
    Begin();
    // In kit mode a preset is recognised by mode and style, in template mode by its room set
    // alone. The style of the last preset therefore plays no part in finding it, only in what it
    // applies.
    Character->Layouts = {
        {FText(), EQuarnMode::Kit, EQuarnLayoutStyle::BSP, nullptr},
        {FText(), EQuarnMode::RoomTemplates, EQuarnLayoutStyle::Caves, nullptr},
        {FText(), EQuarnMode::RoomTemplates, EQuarnLayoutStyle::Scatter, Crypt},
    };
    struct FCase
    {
        const char* Name;
        EQuarnMode Mode;
        EQuarnLayoutStyle Style;
        UQuarnRoomSet* RoomSet;
        EQuarnMode ExpectedMode;
        EQuarnLayoutStyle ExpectedStyle;
        UQuarnRoomSet* ExpectedRoomSet;
    };
    const FCase Cases[] = {
        {"no preset matches: the first", EQuarnMode::Kit, EQuarnLayoutStyle::Caves, Own, EQuarnMode::Kit,
         EQuarnLayoutStyle::BSP, Own},
        {"a preset without a room set keeps the dungeon's", EQuarnMode::Kit, EQuarnLayoutStyle::BSP, Own,
         EQuarnMode::RoomTemplates, EQuarnLayoutStyle::Caves, Own},
        // Templates of Own match preset 1 (room set none is not Own): no match, so the first.
        {"templates match by room set only", EQuarnMode::RoomTemplates, EQuarnLayoutStyle::Caves, Own,
         EQuarnMode::Kit, EQuarnLayoutStyle::BSP, Own},
        {"a preset's room set replaces the dungeon's", EQuarnMode::RoomTemplates, EQuarnLayoutStyle::Caves, nullptr,
         EQuarnMode::RoomTemplates, EQuarnLayoutStyle::Scatter, Crypt},
        {"the last wraps to the first", EQuarnMode::RoomTemplates, EQuarnLayoutStyle::BSP, Crypt, EQuarnMode::Kit,
         EQuarnLayoutStyle::BSP, Crypt},
    };
    int32 Generations = 0;
    for (const FCase& Case : Cases)
    {
        SCOPED_TRACE(Case.Name);
        // The three settings are put in place by hand to pose as the current preset. The request
        // has to find its position from them, since no index is remembered between the cases.
        Dungeon->Settings.Mode = Case.Mode;
        Dungeon->Settings.Style = Case.Style;
        Dungeon->Settings.RoomSet = Case.RoomSet;
        Request("ServerCycleLayout");
        EXPECT_EQ(Dungeon->Settings.Mode, Case.ExpectedMode);
        EXPECT_EQ(Dungeon->Settings.Style, Case.ExpectedStyle);
        EXPECT_EQ(Dungeon->Settings.RoomSet, Case.ExpectedRoomSet);
        EXPECT_EQ(Revision(Dungeon), ++Generations);
        // The same seed, laid out in the new style.
        EXPECT_EQ(Dungeon->NetState.Seed, 777);
        EXPECT_EQ(Dungeon->Seed, 777);
    }

    // With no presets the request must not even regenerate. The mode is still the one the last
    // case left.
    Character->Layouts.clear();
    Request("ServerCycleLayout");
    EXPECT_EQ(Revision(Dungeon), Generations);
    EXPECT_EQ(Dungeon->Settings.Mode, EQuarnMode::Kit);
}

TEST_F(QuarnExampleRequests, ThemesCycleFromTheDungeonsThemeAndRegenerateTheShownSeed)
{
    UQuarnTheme* A = NewObject<UQuarnTheme>();
    UQuarnTheme* B = NewObject<UQuarnTheme>();
    UQuarnTheme* Other = NewObject<UQuarnTheme>();
    AQuarnDungeon* Dungeon = AddDungeon(
        [Other](AQuarnDungeon& D)
        {
            D.Theme = Other;
            D.SeedText = "moss";
        });
    Begin();

    // Empty Themes: nothing.
    Request("ServerCycleTheme");
    EXPECT_EQ(Dungeon->Theme, Other);

    Character->Themes = {A, B};
    // Never generated: the dungeon only takes the theme.
    Request("ServerCycleTheme");
    // The current theme is not in the list, so the search finds nothing and the cycle begins at
    // its first entry.
    EXPECT_EQ(Dungeon->Theme, A);
    EXPECT_EQ(Revision(Dungeon), 0);
    EXPECT_EQ(Dungeon->SeedText, "moss");

    // From here on there is a layout on show, and its seed came from the text. The following
    // cycles have to keep that layout while changing its look.
    Dungeon->Generate();
    ASSERT_EQ(Revision(Dungeon), 1);
    const int32 Shown = HashSeedText("moss");
    ASSERT_EQ(Dungeon->NetState.Seed, Shown);
    struct FCase
    {
        UQuarnTheme* From;
        UQuarnTheme* To;
    };
    // A theme missing from the list starts at the first entry; the last wraps around.
    const FCase Cases[] = {{A, B}, {B, A}, {Other, A}};
    int32 Generations = 1;
    for (const FCase& Case : Cases)
    {
        // Assigned directly, which does not generate, so the revision still counts only the
        // requests.
        Dungeon->Theme = Case.From;
        Request("ServerCycleTheme");
        EXPECT_EQ(Dungeon->Theme, Case.To);
        EXPECT_EQ(Revision(Dungeon), ++Generations);
        // The seed it showed stays, now without its text.
        EXPECT_TRUE(Dungeon->SeedText.empty());
        // The seed on show is now stored as a number in the property, which keeps the layout the
        // same once the text that produced it is gone.
        EXPECT_EQ(Dungeon->Seed, Shown);
        EXPECT_EQ(Dungeon->NetState.Seed, Shown);
        EXPECT_EQ(Dungeon->NetState.Theme, Case.To);
    }
}

TEST_F(QuarnExampleRequests, NewDungeonSoundIsForTheLocalPlayerOnlyAfterTheStart)
{
    AQuarnDungeon* Dungeon = AddDungeon();
    Begin();
    USoundWave* Chime = MakeSound("S_Chime");
    // Raises the event by hand and reports a failed generation on purpose, since the sound is
    // expected regardless of the result.
    const auto Generated = [&] { Dungeon->OnDungeonGenerated.Broadcast(Dungeon, false); };

    Character->RerollSound = Chime;
    Generated(); // at the map's start: silent
    EXPECT_TRUE(PlaysOf(Chime).empty());

    // Begin has already run three frames, so these 120 bring game time just beyond the two seconds
    // during which a new dungeon stays silent.
    Frames(120); // past 2 s of game time
    ASSERT_GT(World->GetTimeSeconds(), 2.0);
    Generated(); // bSuccess is not looked at
    const std::vector<FAudioPlayRecord> Plays = PlaysOf(Chime);
    ASSERT_EQ(Plays.size(), 1u);
    // Played flat, as a sound of the interface: it has no place in the world, and distance from
    // the character must not change it.
    EXPECT_FALSE(Plays[0].bSpatialized);
    EXPECT_TRUE(Plays[0].bUISound);
    EXPECT_FLOAT_EQ(Plays[0].Volume, 1.0f);
    EXPECT_FLOAT_EQ(Plays[0].Pitch, 1.0f);
    EXPECT_FLOAT_EQ(Plays[0].StartTime, 0.0f);

    // Two silent cases follow. The sound is put back before the second, so that only the lost
    // player can explain the silence there.
    Character->RerollSound = nullptr;
    Generated();
    Character->RerollSound = Chime;
    Player->UnPossess(); // no longer this machine's player
    Generated();
    EXPECT_EQ(PlaysOf(Chime).size(), 1u);
}

// --- Use. ---

TEST_F(QuarnExampleRequests, InteractUsesAnyInteractableWithinReachWhateverTheFacing)
{
    Begin();
    struct FCase
    {
        const char* Name;
        FVector Offset;
        bool bUsed;
    };
    // The reach is strictly under 500 in three dimensions. The second offset is sqrt(300 x 300 +
    // 400 x 400) = 500 away and so just out, although it is only 300 off on the ground. The first
    // is behind the body and still counts, because facing is a matter for the focus search, not
    // for the use.
    const FCase Cases[] = {
        {"499 behind the body", FVector(-499.0f, 0.0f, 0.0f), true},
        {"straight-line distance counts height", FVector(300.0f, 0.0f, 400.0f), false},
        {"500 away", FVector(0.0f, 500.0f, 0.0f), false},
        {"close, to the side", FVector(0.0f, -120.0f, 30.0f), true},
    };
    for (const FCase& Case : Cases)
    {
        SCOPED_TRACE(Case.Name);
        AQuarnTestUsable* Usable = SpawnUsable(Case.Offset);
        Request("ServerInteract", static_cast<AActor*>(Usable));
        EXPECT_EQ(Usable->Users, Case.bUsed ? std::vector<APawn*>{Character} : std::vector<APawn*>{});
        // Removed before the next case, so that at most one usable is ever near the character.
        Usable->Destroy();
    }

    // A missing target and one that is not interactable are left alone.
    Request("ServerInteract", static_cast<AActor*>(nullptr));
    // Well within reach, so the missing interface is the only reason to ignore it. There is
    // nothing to record a use, so the test can only see that the request came back and the actor
    // is still there.
    AActor* Plain = World->SpawnActor<AActor>(AActor::StaticClass(), FTransform(Origin + FVector(50, 0, 0)));
    Request("ServerInteract", Plain);
    EXPECT_FALSE(Plain->IsPendingKill());
}

TEST_F(QuarnExampleRequests, InteractOpensAChestThroughTheInterface)
{
    AQuarnDungeon* Dungeon = AddDungeon();
    Begin();
    // About 219 away in a straight line, within the reach of 500, and lowered by 90 to stand at
    // the character's feet.
    AQuarnChest* Chest = World->SpawnActor<AQuarnChest>(AQuarnChest::StaticClass(),
                                                        FTransform(Origin + FVector(200.0f, 0.0f, -90.0f)));
    Chest->SetOwner(Dungeon);
    Request("ServerInteract", static_cast<AActor*>(Chest));
    EXPECT_TRUE(Chest->bOpen);
}

// --- Flash. ---

TEST_F(QuarnExampleRequests, FlashResetsTheAgeEverywhereAndPlaysAtTheCharacter)
{
    Begin();
    USoundWave* Flash = MakeSound("S_Flash");
    Character->FlashSound = Flash;

    // Too young on the server: nothing at all.
    Character->FlashAge = 0.99f;
    Request("ServerFlash");
    EXPECT_FLOAT_EQ(Character->FlashAge, 0.99f);
    EXPECT_TRUE(PlaysOf(Flash).empty());

    // Exactly one second is old enough, while 0.99 above was not. The server checks the age itself
    // and does not rely on the sender having done so.
    Character->FlashAge = 1.0f;
    Request("ServerFlash");
    EXPECT_EQ(Character->FlashAge, 0.0f);
    const std::vector<FAudioPlayRecord> Plays = PlaysOf(Flash);
    ASSERT_EQ(Plays.size(), 1u);
    EXPECT_TRUE(Plays[0].bSpatialized);
    // The character has not moved since Origin was taken, so the sound must lie there, and as a
    // spatial one, unlike the chime of a new dungeon.
    EXPECT_NEAR((Plays[0].Location - Origin).Size(), 0.0f, Tolerance);
    EXPECT_FLOAT_EQ(Plays[0].Volume, 1.0f);
    EXPECT_FLOAT_EQ(Plays[0].Pitch, 1.0f);

    // Without a sound the flash still happens.
    Character->FlashSound = nullptr;
    Character->FlashAge = 3.0f;
    Request("ServerFlash");
    EXPECT_EQ(Character->FlashAge, 0.0f);
    EXPECT_EQ(PlaysOf(Flash).size(), 1u);
}

TEST_F(QuarnExampleRequests, FlashDispelsOnlyWispsAheadWithinReach)
{
    Begin();
    const float Rad = 3.14159265f / 180.0f;
    // Horizontal directions at an angle from the facing: cos 78.5 = 0.199, cos 78 = 0.208.
    const auto At = [Rad](float Degrees, float Distance)
    { return FVector(std::cos(Degrees * Rad) * Distance, std::sin(Degrees * Rad) * Distance, 0.0f); };
    struct FCase
    {
        const char* Name;
        FVector Offset;
        bool bDispelled;
    };
    // The reach is strictly under 900 in three dimensions: (800, 450) is about 918 away and out,
    // (600, -500) about 781 and in. The facing limit lies between 0.199 and 0.208. A wisp straight
    // above or below has no part of its direction along the facing, so it stays out however near
    // it is.
    const FCase Cases[] = {
        {"899 straight ahead", FVector(899.0f, 0.0f, 0.0f), true},
        {"900 straight ahead", FVector(900.0f, 0.0f, 0.0f), false},
        {"the distance is taken in three dimensions", FVector(800.0f, 0.0f, 450.0f), false},
        {"ahead and well below", FVector(600.0f, 0.0f, -500.0f), true},
        {"behind", FVector(-300.0f, 0.0f, 0.0f), false},
        {"to the side", FVector(0.0f, 300.0f, 0.0f), false},
        {"facing 0.208", At(78.0f, 500.0f), true},
        {"facing 0.199", At(78.5f, 500.0f), false},
        {"directly above", FVector(0.0f, 0.0f, 300.0f), false},
        {"directly below", FVector(0.0f, 0.0f, -60.0f), false},
    };
    // The wisps are all in place before a single flash, so it also shows that one flash takes
    // several. Wisps and cases share their index and must be filled in the same order.
    std::vector<AQuarnWisp*> Wisps;
    for (const FCase& Case : Cases)
    {
        Wisps.push_back(SpawnWisp(Case.Offset));
    }
    USoundWave* Pop = MakeSound("S_Pop");
    // Only the first wisp can make this sound, so one play means one dispelling of that wisp,
    // however many others went with it.
    Wisps[0]->DispelSound = Pop;

    Request("ServerFlash");
    for (std::size_t I = 0; I < Wisps.size(); ++I)
    {
        SCOPED_TRACE(Cases[I].Name);
        const AQuarnWisp* Wisp = Wisps[I];
        EXPECT_EQ(Wisp->IsDispelled(), Cases[I].bDispelled);
        EXPECT_EQ(Wisp->Mesh->IsVisible(), !Cases[I].bDispelled);
        if (Cases[I].bDispelled)
        {
            EXPECT_EQ(Wisp->Glow->Intensity, AQuarnWisp::DispelGlowIntensity);
            EXPECT_NEAR(Wisp->GetLifeSpan(), 1.0f, 1e-5f);
        }
        else
        {
            // A life span of 0 means no time limit, so a wisp that was spared is not due for
            // removal.
            EXPECT_EQ(Wisp->GetLifeSpan(), 0.0f);
        }
    }
    const std::vector<FAudioPlayRecord> Pops = PlaysOf(Pop);
    ASSERT_EQ(Pops.size(), 1u);
    EXPECT_NEAR((Pops[0].Location - Wisps[0]->GetActorLocation()).Size(), 0.0f, Tolerance);

    // A second flash leaves the dispelled wisp as it is: no second sound, the same end.
    Frames(6);
    // Old enough for the server to accept the flash, otherwise the unchanged wisp would prove
    // nothing. The six frames before it have used up some of the wisp's life, so a restarted
    // second would show.
    Character->FlashAge = 2.0f;
    const float LifeLeft = Wisps[0]->GetLifeSpan();
    Request("ServerFlash");
    EXPECT_EQ(PlaysOf(Pop).size(), 1u);
    EXPECT_FLOAT_EQ(Wisps[0]->GetLifeSpan(), LifeLeft);

    // The engine removes a dispelled wisp a second later.
    Frames(60);
    EXPECT_TRUE(Wisps[0]->IsPendingKillPending());
    // At exactly 900 this wisp was out of reach, and the second flash came from the same spot, so
    // it must outlive the first one.
    EXPECT_FALSE(Wisps[1]->IsPendingKillPending());
}

TEST_F(QuarnExampleRequests, FlashLeavesAWispCopyWithoutAuthorityAlone)
{
    Begin();
    // Spawned in two steps so that the roles are in place before begin play runs. With a plain
    // spawn it would begin with authority and only then become a copy.
    AQuarnWisp* Copy = World->SpawnActorDeferred<AQuarnWisp>(AQuarnWisp::StaticClass(), FTransform(Origin));
    Copy->SetRoles(ROLE_SimulatedProxy, ROLE_Authority);
    Copy->FinishSpawning(FTransform(Origin + FVector(300.0f, 0.0f, 0.0f)));
    // Placed again because begin play lifts a wisp. At 300 straight ahead it would be dispelled if
    // it had authority, so the role alone saves it.
    Copy->SetActorLocation(Origin + FVector(300.0f, 0.0f, 0.0f));
    Request("ServerFlash");
    EXPECT_FALSE(Copy->IsDispelled());
    EXPECT_EQ(Copy->GetLifeSpan(), 0.0f);
}

// --- Focus. ---

TEST_F(QuarnExampleRequests, FocusIsTheNearestInViewInteractableThatHasAPrompt)
{
    Begin();
    struct FPlaced
    {
        FVector Offset;
        const char* Prompt;
    };
    // At 350 ahead and 240 up the straight distance is about 424, yet the usable is in, so the 360
    // reach is not measured in a straight line, while 260 up is too high. Being in front of either
    // the body or the camera is enough. The body's cone is wide, with 80 degrees in and 85 out;
    // the camera's is narrower, with 35 in and 65 out.
    struct FCase
    {
        const char* Name;
        float CameraYaw;
        float CameraPitch;
        std::vector<FPlaced> Usables;
        // Found by position in the case's own list, so the same pair in both orders shows that
        // distance decides and not the order of spawning.
        int32 Expected; // index into Usables, -1 for none
    };
    // The body faces +X; the camera looks back (yaw 180) unless a case says otherwise.
    const FCase Cases[] = {
        {"359 ahead", 180.0f, 0.0f, {{{359.0f, 0.0f, 0.0f}, "Open"}}, 0},
        {"361 ahead overlaps but is too far", 180.0f, 0.0f, {{{361.0f, 0.0f, 0.0f}, "Open"}}, -1},
        {"350 ahead, 260 higher", 180.0f, 0.0f, {{{350.0f, 0.0f, 260.0f}, "Open"}}, -1},
        {"350 ahead, 240 higher", 180.0f, 0.0f, {{{350.0f, 0.0f, 240.0f}, "Open"}}, 0},
        {"80 degrees off the body", 180.0f, 0.0f, {{{200.0f * 0.17365f, 200.0f * 0.98481f, 0.0f}, "Open"}}, 0},
        {"85 degrees off the body", 180.0f, 0.0f, {{{200.0f * 0.08716f, 200.0f * 0.99619f, 0.0f}, "Open"}}, -1},
        {"behind the body, where the camera looks", 0.0f, 0.0f, {{{200.0f, 0.0f, 0.0f}, "Open"}}, 0},
        {"the camera's pitch is dropped", 180.0f, -80.0f, {{{-200.0f, 0.0f, 0.0f}, "Open"}}, 0},
        {"35 degrees off the camera", 90.0f, 0.0f, {{{200.0f * -0.57358f, 200.0f * 0.81915f, 0.0f}, "Open"}}, 0},
        {"65 degrees off the camera", 90.0f, 0.0f, {{{200.0f * -0.90631f, 200.0f * 0.42262f, 0.0f}, "Open"}}, -1},
        {"behind both", 180.0f, 0.0f, {{{0.0f, -200.0f, 0.0f}, "Open"}}, -1},
        {"the nearer one wins", 180.0f, 0.0f, {{{300.0f, 0.0f, 0.0f}, "Far"}, {{200.0f, 50.0f, 0.0f}, "Near"}}, 1},
        {"the nearer one wins, found second", 180.0f, 0.0f,
         {{{200.0f, 50.0f, 0.0f}, "Near"}, {{300.0f, 0.0f, 0.0f}, "Far"}}, 0},
        {"nothing to say is no focus", 180.0f, 0.0f, {{{100.0f, 0.0f, 0.0f}, ""}, {{300.0f, 0.0f, 0.0f}, "Far"}}, 1},
        {"a nearer one out of view does not hide one in view", 0.0f, 0.0f,
         {{{-100.0f, 0.0f, 0.0f}, "Back"}, {{300.0f, 0.0f, 0.0f}, "Far"}}, 1},
    };
    for (const FCase& Case : Cases)
    {
        SCOPED_TRACE(Case.Name);
        // The body's facing, whatever the last frame left.
        Character->SetActorRotation(FRotator::ZeroRotator);
        // The rotator takes pitch, then yaw, then roll. Turning only the control rotation
        // separates the camera's direction from the body's.
        Player->SetControlRotation(FRotator(Case.CameraPitch, Case.CameraYaw, 0.0f));
        std::vector<AQuarnTestUsable*> Usables;
        for (const FPlaced& Placed : Case.Usables)
        {
            Usables.push_back(SpawnUsable(Placed.Offset, Placed.Prompt));
        }
        // The focus is worked out in the tick, so one frame has to pass after placing the usables
        // and turning the camera.
        Frame();
        if (Case.Expected < 0)
        {
            EXPECT_EQ(Character->FocusActor, nullptr);
            // Actor and prompt must go together: text left over from the case before would offer a
            // use that has no target.
            EXPECT_TRUE(Character->FocusPrompt.IsEmpty());
        }
        else
        {
            EXPECT_EQ(Character->FocusActor, Usables[static_cast<std::size_t>(Case.Expected)]);
            EXPECT_EQ(Character->FocusPrompt.ToString(), Case.Usables[static_cast<std::size_t>(Case.Expected)].Prompt);
        }
        // The usables of one case would be candidates in the next, so they go before the loop
        // comes round.
        for (AQuarnTestUsable* Usable : Usables)
        {
            Usable->Destroy();
        }
    }
}

TEST_F(QuarnExampleRequests, FocusAsksEachActorOnceAndClearsWhenNothingQualifies)
{
    Begin();
    AQuarnTestUsable* Usable = SpawnUsable(FVector(150.0f, 0.0f, 0.0f), "Pull");
    Frame();
    EXPECT_EQ(Character->FocusActor, Usable);
    // Both its shapes overlap; it is one candidate.
    EXPECT_EQ(Usable->PromptAsks, 1);

    // E sends what the focus holds.
    Press(EKeys::E);
    Frame();
    // One press, one use: the list holds this character once, although two shapes of the usable
    // overlap it.
    EXPECT_EQ(Usable->Users, std::vector<APawn*>{Character});

    // Rebuilt every frame: gone once the prompt is.
    Usable->Prompt = FText();
    Frame();
    EXPECT_EQ(Character->FocusActor, nullptr);
    EXPECT_TRUE(Character->FocusPrompt.IsEmpty());
}

TEST_F(QuarnExampleRequests, AnOpenedChestIsNeverTheFocus)
{
    AQuarnDungeon* Dungeon = AddDungeon();
    Begin();
    AQuarnChest* Chest =
        World->SpawnActor<AQuarnChest>(AQuarnChest::StaticClass(), FTransform(Origin + FVector(120.0f, 0.0f, -60.0f)));
    Chest->SetOwner(Dungeon);
    Chest->Body->SetStaticMesh(Cube);
    Chest->Body->SetWorldScale3D(FVector(60.0f, 60.0f, 60.0f));
    // A usable farther off shows once the chest has nothing to say.
    AQuarnTestUsable* Lever = SpawnUsable(FVector(300.0f, 0.0f, 0.0f), "Pull");
    Frame();
    // The chest is 120 ahead and the lever 300, so the chest wins for as long as it has a prompt.
    EXPECT_EQ(Character->FocusActor, Chest);
    EXPECT_EQ(Character->FocusPrompt.ToString(), "Open the chest");

    Request("ServerInteract", static_cast<AActor*>(Chest));
    ASSERT_TRUE(Chest->bOpen);
    // The chest is still there and still nearer. Only its empty prompt takes it out of the choice,
    // and the frame is needed to choose again.
    Frame();
    EXPECT_EQ(Character->FocusActor, Lever);
    EXPECT_EQ(Character->FocusPrompt.ToString(), "Pull");
}

// --- Footsteps. ---

class QuarnExampleFootsteps : public QuarnExampleRequests
{
protected:
    // Sets a speed without running the movement, for tests that call UpdateFootsteps themselves.
    // The second call copies it to the moved component, where the actor's velocity is read from,
    // so changing the movement's own field alone would go unnoticed. A real frame would replace
    // it.
    void Walk(const FVector& Velocity)
    {
        UCharacterMovementComponent* Movement = Character->GetCharacterMovement();
        Movement->Velocity = Velocity;
        Movement->UpdateComponentVelocity();
    }

    // A dungeon whose theme has three footstep sounds, and a random source that hands
    // out Draws in turn.
    void BeginWithSteps(std::vector<int32> Draws = {0})
    {
        Theme = NewObject<UQuarnTheme>();
        for (const char* Name : {"S_Step0", "S_Step1", "S_Step2"})
        {
            // The position in this list is the sound index the random draw selects, so Steps[1] is
            // the sound for index 1.
            Steps.push_back(MakeSound(Name));
            Theme->Footsteps.push_back(Steps.back());
        }
        UQuarnTheme* Own = Theme;
        Dungeon = AddDungeon([Own](AQuarnDungeon& D) { D.Theme = Own; });
        // The play starts in here, so a test must not call Begin as well. The dungeon goes in
        // first, with its theme already set.
        Begin();
        // The draws and the position live on the heap and are shared with the closure, because it
        // stays with the character long after this function has returned.
        auto Sequence = std::make_shared<std::vector<int32>>(std::move(Draws));
        auto Next = std::make_shared<std::size_t>(0);
        Character->FootstepRandom = [Sequence, Next]
        {
            // The list starts over when it runs out, so the default of a single 0 always gives the
            // first sound at the lowest pitch.
            const int32 Value = (*Sequence)[*Next % Sequence->size()];
            ++*Next;
            return Value;
        };
    }

    // Grouped by sound, not by time. The last entry is the latest step only if a single sound was
    // used, as with the default draws.
    std::vector<FAudioPlayRecord> AllSteps() const
    {
        std::vector<FAudioPlayRecord> Out;
        for (const USoundWave* Step : Steps)
        {
            for (const FAudioPlayRecord& Record : PlaysOf(Step))
            {
                Out.push_back(Record);
            }
        }
        return Out;
    }

    AQuarnDungeon* Dungeon = nullptr;
    UQuarnTheme* Theme = nullptr;
    std::vector<USoundWave*> Steps;
};

TEST_F(QuarnExampleFootsteps, OneStepPerStrideAtTheFeet)
{
    // One number serves both draws: u = 16384 / 32767 = 0.500015, so the index is floor(1.50005) =
    // 1, and the same u sets the pitch checked at the end.
    BeginWithSteps({16384});
    ASSERT_TRUE(Character->GetCharacterMovement()->IsMovingOnGround());
    // 500 cm/s horizontally (the fall speed does not count): 50 cm a call of 0.1 s.
    Walk(FVector(300.0f, 400.0f, -20.0f));
    // The fourth call brings the distance to 200, which completes a stride: the sound plays and
    // the count goes back to 0. The fifth starts the next stride at 50.
    const float Expected[] = {50.0f, 100.0f, 150.0f, 0.0f, 50.0f};
    for (std::size_t I = 0; I < std::size(Expected); ++I)
    {
        SCOPED_TRACE(I);
        Character->UpdateFootsteps(0.1f);
        EXPECT_NEAR(Character->StepDistance, Expected[I], Tolerance);
        EXPECT_EQ(AllSteps().size(), I >= 3 ? 1u : 0u);
    }
    const std::vector<FAudioPlayRecord> Plays = PlaysOf(Steps[1]);
    ASSERT_EQ(Plays.size(), 1u);
    // The actor's location is the middle of its capsule, so the feet are 90 below it.
    const FVector Feet = Character->GetActorLocation() - FVector(0.0f, 0.0f, 90.0f);
    EXPECT_NEAR((Plays[0].Location - Feet).Size(), 0.0f, Tolerance);
    EXPECT_FLOAT_EQ(Plays[0].Volume, 0.5f);
    // 0.92 + 0.16 x 16384 / 32767
    EXPECT_NEAR(Plays[0].Pitch, 1.0000024f, 1e-6f);
    EXPECT_FLOAT_EQ(Plays[0].StartTime, 0.0f);
}

TEST_F(QuarnExampleFootsteps, SoundAndPitchComeFromTwoDraws)
{
    struct FCase
    {
        int32 IndexDraw;
        int32 PitchDraw;
        std::size_t Sound;
        float Pitch;
    };
    // Index = floor(u x 3), at most 2; pitch 0.92 + 0.16 u.
    const FCase Cases[] = {
        {0, 32767, 0, 1.08f},
        {32767, 0, 2, 0.92f},
        {10922, 8192, 0, 0.92f + 0.16f * 8192.0f / 32767.0f}, // u 0.33332 x 3 = 0.99997
        {10923, 8192, 1, 0.92f + 0.16f * 8192.0f / 32767.0f}, // u 0.33335 x 3 = 1.00006
        {21845, 0, 2, 0.92f},                                 // u 0.66668 x 3 = 2.00003
    };
    // Flattened in the order they are used, first the index and then the pitch. A step that took
    // more or fewer draws would shift every later case and fail it.
    std::vector<int32> Draws;
    for (const FCase& Case : Cases)
    {
        Draws.push_back(Case.IndexDraw);
        Draws.push_back(Case.PitchDraw);
    }
    BeginWithSteps(Draws);
    Walk(FVector(400.0f, 0.0f, 0.0f));
    // Counts what each sound should have played so far. Checking all three after each step catches
    // a wrong sound as well as a missing one.
    std::size_t Played[3] = {0, 0, 0};
    for (const FCase& Case : Cases)
    {
        SCOPED_TRACE(Case.IndexDraw);
        Character->UpdateFootsteps(0.5f); // 200 cm: one stride
        ++Played[Case.Sound];
        for (std::size_t S = 0; S < 3; ++S)
        {
            EXPECT_EQ(PlaysOf(Steps[S]).size(), Played[S]);
        }
        EXPECT_NEAR(PlaysOf(Steps[Case.Sound]).back().Pitch, Case.Pitch, 1e-6f);
    }
}

TEST_F(QuarnExampleFootsteps, StandingSlowOrAirborneRestartsTheStride)
{
    BeginWithSteps();
    struct FCase
    {
        const char* Name;
        FVector Velocity;
        bool bFalling;
    };
    const FCase Cases[] = {
        {"standing", FVector::ZeroVector, false},
        {"below 60", FVector(59.0f, 0.0f, 0.0f), false},
        {"only vertical", FVector(0.0f, 0.0f, -900.0f), false},
        {"in the air", FVector(500.0f, 0.0f, 0.0f), true},
    };
    for (const FCase& Case : Cases)
    {
        SCOPED_TRACE(Case.Name);
        // Restored for each case, because one of them leaves the character falling and the 100 cm
        // of lead-in need it on the ground.
        Character->GetCharacterMovement()->SetMovementMode(MOVE_Walking);
        Walk(FVector(500.0f, 0.0f, 0.0f));
        Character->UpdateFootsteps(0.2f);
        // 500 cm/s for 0.2 s is 100 cm, short of a stride, so there is a distance to lose and no
        // sound has been played yet.
        ASSERT_NEAR(Character->StepDistance, 100.0f, Tolerance);
        if (Case.bFalling)
        {
            Character->GetCharacterMovement()->SetMovementMode(MOVE_Falling);
        }
        Walk(Case.Velocity);
        Character->UpdateFootsteps(0.2f);
        // The part already walked is dropped, not kept for later, so the next walk begins with a
        // full stride. A fall speed of 900 does not count as walking.
        EXPECT_EQ(Character->StepDistance, 0.0f);
    }
    Character->GetCharacterMovement()->SetMovementMode(MOVE_Walking);
    // 60 exactly walks.
    Walk(FVector(60.0f, 0.0f, 0.0f));
    // 60 cm/s for 0.5 s adds 30 cm, so the lower limit itself counts as walking.
    Character->UpdateFootsteps(0.5f);
    EXPECT_NEAR(Character->StepDistance, 30.0f, Tolerance);
    EXPECT_TRUE(AllSteps().empty());
}

TEST_F(QuarnExampleFootsteps, ALongFrameSoundsOnceAndOthersAreQuieter)
{
    BeginWithSteps();
    Walk(FVector(760.0f, 0.0f, 0.0f));
    Character->UpdateFootsteps(5.0f); // 3800 cm: many strides, one sound
    EXPECT_EQ(AllSteps().size(), 1u);
    // The rest of the 3800 cm is thrown away. Carrying it over would set off a step in each of the
    // next calls.
    EXPECT_EQ(Character->StepDistance, 0.0f);

    // The velocity set before is still in force, so the next call covers 760 cm and sounds one
    // more step. It is now somebody else's character and plays at 0.35 instead of 0.5.
    Player->UnPossess();
    ASSERT_FALSE(Character->IsLocallyControlled());
    Character->UpdateFootsteps(1.0f);
    const std::vector<FAudioPlayRecord> Plays = AllSteps();
    ASSERT_EQ(Plays.size(), 2u);
    EXPECT_FLOAT_EQ(Plays[1].Volume, 0.35f);
}

TEST_F(QuarnExampleFootsteps, NoThemeOrNoSoundsStillCountsTheStride)
{
    BeginWithSteps();
    Walk(FVector(500.0f, 0.0f, 0.0f));
    // 500 cm/s for 0.4 s is 200 cm, one full stride, so a count of 0 means that the stride was
    // completed although nothing could be played.
    const auto Stride = [&]
    {
        Character->UpdateFootsteps(0.4f);
        EXPECT_EQ(Character->StepDistance, 0.0f);
    };
    // What a step needs is taken away piece by piece: first the sounds, then a list holding only
    // null, then the theme and at last the dungeon. The stride must finish each time without
    // touching what is missing.
    Theme->Footsteps.clear();
    Stride();
    Theme->Footsteps = {nullptr};
    Stride();
    Dungeon->Theme = nullptr;
    Stride();
    Dungeon->Destroy();
    Stride();
    EXPECT_TRUE(AllSteps().empty());
}

TEST_F(QuarnExampleFootsteps, WalkingOnTheFloorSoundsStepsAsTheTickGoes)
{
    BeginWithSteps();
    Press(EKeys::W);
    // The tick counts the speed the movement left the frame before: 2048 cm/s^2 up to
    // 420, nothing below 60 (frames 1 and 2), then 176 cm per step.
    std::vector<int32> StepFrames;
    for (int32 FrameIndex = 1; FrameIndex <= 120; ++FrameIndex)
    {
        // Steps are noticed by comparing the count before and after the frame, which records the
        // frame number without relying on the sounds' own times.
        const std::size_t Before = AllSteps().size();
        Frame();
        if (AllSteps().size() != Before)
        {
            StepFrames.push_back(FrameIndex);
        }
    }
    // With 60 frames a second, frames 3 to 13 add about 44 cm while speeding up, and each later
    // one adds 420 / 60 = 7 cm. The remaining 132 cm take 19 frames, which leads to frame 32.
    // After that 176 / 7 rounds up to 26 frames a step: 58, 84 and 110.
    EXPECT_EQ(StepFrames, (std::vector<int32>{32, 58, 84, 110}));
    // Ten frames after the step in frame 110, at 7 cm each.
    EXPECT_NEAR(Character->StepDistance, 70.0f, 0.01f);
    Release(EKeys::W);
    // Long enough to brake below the walking limit, where the distance of the unfinished stride is
    // dropped.
    Frames(60);
    EXPECT_EQ(Character->StepDistance, 0.0f);
}
} // namespace
