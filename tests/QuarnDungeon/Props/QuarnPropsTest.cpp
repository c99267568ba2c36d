// The dungeon's props on one machine: doors (states, swing, animation, locks and keys,
// the auto-close, prompts), keys (pick-up on the authority only, colours, the bob),
// chests (treasure once) and the exit (the goal, its cooldown), and the use interface.

#include "World/BuildTestSupport.h"
#include "World/DungeonWorldFixture.h"
#include "World/ProgressRecorder.h"

#include "Game/GameFramework.h"
#include "Net/NetDriver.h"
#include "Object/SaveGame.h"
#include "Props/QuarnChest.h"
#include "Props/QuarnDoor.h"
#include "Props/QuarnExit.h"
#include "Props/QuarnInteractable.h"
#include "Props/QuarnKey.h"
#include "Props/QuarnSaveGame.h"
#include "World/Audio.h"
#include "World/LightComponent.h"
#include "World/PrimitiveComponent.h"
#include "World/StaticMesh.h"

#include <gmock/gmock.h>

#include <cmath>
#include <numbers>

using ::testing::ElementsAre;

namespace
{
// Spawns props into small worlds, uses or touches them, advances time by explicit ticks and reads
// back what happened. A result can show in four places: the prop's own fields and components, the
// one-shot sounds recorded by the world's audio device, the dungeon's lists of collected keys and
// opened locks, and the events held by the progress recorder. Uses are checked straight after the
// call, while touches are checked after a world tick, if only one of 0 s. Fields that matter at
// begin play have to be set in the spawn helper's callback, because that runs before spawning
// finishes.
constexpr float Tolerance = 1e-3f;

// Gives each test a fresh game world with one dungeon, a recorder listening to that dungeon and
// four door sounds. The helpers fall back to this world; a test that makes a second world has to
// pass it to the spawn, tick and sound helpers itself, as neither time nor sound records carry
// over between worlds.
class QuarnProps : public QuarnDungeonWorldTest
{
protected:
    void SetUp() override
    {
        // The base fixture is set up first, and the world comes before everything below it: the
        // dungeon is spawned into it, the recorder listens to that dungeon, and the sounds are
        // created with the world as their outer.
        QuarnDungeonWorldTest::SetUp();
        UProgressRecorder::StaticClass();
        World = MakeWorld(EWorldType::Game);
        Dungeon = SpawnDungeon(World, Quiet);
        Progress = UProgressRecorder::Listen(Dungeon);
        OpenSound = MakeSound("S_Open");
        CloseSound = MakeSound("S_Close");
        LockedSound = MakeSound("S_Locked");
        UnlockSound = MakeSound("S_Unlock");
    }
    void TearDown() override
    {
        // Covers the fixture's own recorder only. A test that makes another recorder releases it
        // itself, as the client test does.
        Progress->MarkPendingKill();
        QuarnDungeonWorldTest::TearDown();
    }

    // The name becomes part of the sound's path, and Plays tells sounds apart by that path. Sounds
    // made in one test therefore need different names, or their counts would run together.
    USoundBase* MakeSound(const char* Name) { return NewObject<USoundWave>(World, nullptr, FName(Name)); }

    // A prop spawned by the dungeon (its owner) unless told otherwise; Setup runs before
    // begin play, as the build's spawner sets its fields.
    template <class T>
    T* Spawn(const FTransform& At, const std::function<void(T&)>& Setup = {}, AActor* Owner = nullptr,
             UWorld* In = nullptr, bool bProxy = false)
    {
        // Picks the target world before the owner, since the default owner depends on it: the
        // fixture's dungeon belongs to World and is not handed to a prop living elsewhere.
        UWorld* Target = In ? In : World;
        // Props in other worlds have no owner unless given one.
        AActor* TheOwner = Owner ? Owner : (Target == World ? Dungeon : nullptr);
        T* Prop = Target->SpawnActorDeferred<T>(nullptr, At, TheOwner);
        if (bProxy)
        {
            // The roles are swapped before begin play, so the prop starts life as a client's copy:
            // simulated here, with the authority on the remote side.
            Prop->SetRoles(ROLE_SimulatedProxy, ROLE_Authority);
        }
        if (Setup)
        {
            Setup(*Prop);
        }
        // Finishing the spawn is what lets the prop begin play, so everything Setup wrote is
        // already in place when the prop first poses its parts and shows or hides its lock.
        Prop->FinishSpawning(At);
        return Prop;
    }
    // A door with all four sounds, so a test can count whichever it expects. LockId -1 means no
    // lock; 0 is already a real lock.
    AQuarnDoor* SpawnDoor(int32 LockId = -1, const FTransform& At = FTransform())
    {
        return Spawn<AQuarnDoor>(At,
                                 [&](AQuarnDoor& D)
                                 {
                                     D.LockId = LockId;
                                     D.OpenSound = OpenSound;
                                     D.CloseSound = CloseSound;
                                     D.LockedSound = LockedSound;
                                     D.UnlockSound = UnlockSound;
                                 });
    }

    // A pawn at Location, controlled by a player controller unless bPlayer is false
    // (then an AI-like plain controller, or none at all when bControlled is false).
    APawn* SpawnPawn(const FVector& Location, bool bPlayer = true, bool bControlled = true, UWorld* In = nullptr)
    {
        UWorld* Target = In ? In : World;
        APawn* Pawn = Target->SpawnActor<ADefaultPawn>(nullptr, FTransform(Location));
        if (bControlled)
        {
            AController* Controller = bPlayer ? Target->SpawnActor<APlayerController>(nullptr, FTransform())
                                              : Target->SpawnActor<AController>(nullptr, FTransform());
            // Possession ties the pawn to its controller. Keys and the exit respond to a pawn held
            // by a player controller, so the kind of controller chosen above decides whether a
            // touch counts.
            Controller->Possess(Pawn);
        }
        return Pawn;
    }

    // Ticks the whole world Times times by Seconds each. Step size matters where a rule is checked
    // per tick, such as the auto-close countdown. A step of 0 s lets touches and poses take effect
    // without any time passing.
    void Tick(float Seconds, int32 Times = 1, UWorld* In = nullptr)
    {
        for (int32 I = 0; I < Times; ++I)
        {
            (In ? In : World)->Tick(Seconds);
        }
    }

    // How many times Sound was played as a one-shot, and where last.
    int32 Plays(const USoundBase* Sound, FVector* Where = nullptr, UWorld* In = nullptr) const
    {
        // The count covers all records the device holds, since nothing is cleared here, so later
        // checks in a test see earlier plays too. Where is written on a match only: with no play
        // it keeps the caller's value, and with several it ends as the last one's location.
        int32 Count = 0;
        for (const FAudioPlayRecord& Record : (In ? In : World)->GetAudioDevice()->GetRecords())
        {
            // Comparing paths instead of pointers lets a sound created in the fixture's world be
            // found in another world's records.
            if (Record.Kind == EAudioPlayKind::OneShot && Record.SoundPath == Sound->GetPathName())
            {
                ++Count;
                if (Where)
                {
                    *Where = Record.Location;
                }
            }
        }
        return Count;
    }

    // The yaw is relative to the door, so a door placed with its own rotation still reads 0 when
    // closed and plus or minus 100 when fully open.
    static float HingeYaw(const AQuarnDoor* Door) { return Door->Hinge->GetRelativeRotation().Yaw; }

    UWorld* World = nullptr;
    AQuarnDungeon* Dungeon = nullptr;
    UProgressRecorder* Progress = nullptr;
    USoundBase* OpenSound = nullptr;
    USoundBase* CloseSound = nullptr;
    USoundBase* LockedSound = nullptr;
    USoundBase* UnlockSound = nullptr;
};

// Lists a class's replicated properties without those it shares with every actor. It relies on the
// inherited ones coming first: the size of the actor's own list is the index at which the class's
// additions start. The order is kept, because the callers compare it too.
std::vector<FString> ReplicatedNamesAfterActor(const UClass* Class)
{
    const std::size_t ActorCount = GetReplicatedProperties(AActor::StaticClass()).size();
    std::vector<FString> Names;
    const auto& All = GetReplicatedProperties(Class);
    for (std::size_t I = ActorCount; I < All.size(); ++I)
    {
        Names.push_back(All[I]->GetName());
    }
    return Names;
}

// Goes through the interface's dispatcher instead of calling the prop directly, so the prompt
// tests exercise the route that also accepts objects without the interface.
FString PromptOf(const UObject* Prop, APawn* User = nullptr)
{
    return IQuarnInteractable::Execute_GetInteractPrompt(Prop, User).ToString();
}
} // namespace

// The build's spawner writes these fields by name and type before begin play; the
// replicated lists are what clients receive, in this order.
TEST_F(QuarnProps, PropsReflectTheFieldsTheSpawnerAndTheNetworkUse)
{
    struct FCase
    {
        const UClass* Class;
        const char* Name;
        const FPropertyType* Type;
    };
    for (const FCase& Case : {FCase{AQuarnDoor::StaticClass(), "LockId", &TypeOf<int32>()},
                              FCase{AQuarnDoor::StaticClass(), "bOpen", &TypeOf<bool>()},
                              FCase{AQuarnDoor::StaticClass(), "bUnlocked", &TypeOf<bool>()},
                              FCase{AQuarnDoor::StaticClass(), "SwingSign", &TypeOf<int8>()},
                              FCase{AQuarnKey::StaticClass(), "LockId", &TypeOf<int32>()},
                              FCase{AQuarnKey::StaticClass(), "bPicked", &TypeOf<bool>()},
                              FCase{AQuarnChest::StaticClass(), "bOpen", &TypeOf<bool>()}})
    {
        SCOPED_TRACE(Case.Name);
        const FProperty* Property = Case.Class->FindPropertyByName(FName(Case.Name));
        ASSERT_NE(Property, nullptr);
        // Compares the addresses of the type descriptors, so a field passes only with exactly this
        // type: an int32 SwingSign would fail here although its values would fit.
        EXPECT_EQ(&Property->GetType(), Case.Type);
    }
    EXPECT_THAT(ReplicatedNamesAfterActor(AQuarnDoor::StaticClass()),
                ElementsAre("LockId", "bOpen", "bUnlocked", "SwingSign"));
    EXPECT_THAT(ReplicatedNamesAfterActor(AQuarnKey::StaticClass()), ElementsAre("LockId", "bPicked"));
    EXPECT_THAT(ReplicatedNamesAfterActor(AQuarnChest::StaticClass()), ElementsAre("bOpen"));
    // The exit adds no replicated state; its cooldown and glow stay local to the machine they run
    // on.
    EXPECT_TRUE(ReplicatedNamesAfterActor(AQuarnExit::StaticClass()).empty());
    // These are working values of the swing and the countdown. They must stay out of reflection:
    // what clients get is bOpen, and the motion is worked out from it on the spot.
    for (const char* Name : {"Openness", "OpenElapsed", "bSoundedOpen"})
    {
        EXPECT_EQ(AQuarnDoor::StaticClass()->FindPropertyByName(FName(Name)), nullptr) << Name;
    }

    EXPECT_TRUE(AQuarnDoor::StaticClass()->ImplementsInterface(UQuarnInteractable::StaticClass()));
    EXPECT_TRUE(AQuarnChest::StaticClass()->ImplementsInterface(UQuarnInteractable::StaticClass()));
    // A key is taken by walking into it, not by a use, so it must not answer as an interactable.
    EXPECT_FALSE(AQuarnKey::StaticClass()->ImplementsInterface(UQuarnInteractable::StaticClass()));
    const AQuarnDoor* Door = AQuarnDoor::StaticClass()->GetDefaultObject<AQuarnDoor>();
    EXPECT_TRUE(Door->bReplicates);
    EXPECT_FLOAT_EQ(Door->NetUpdateFrequency, 5.0f);
}

// Fixes the layout for a half width of 90. The hinge sits on one edge of the doorway, at Y 90, so
// points on the leaf have negative Y: -170 from the hinge is 90 - 170 = -80, 10 short of the
// opposite edge at -90.
TEST_F(QuarnProps, DoorPartsSitWhereTheLeafAndLocksNeedThem)
{
    AQuarnDoor* Door = Spawn<AQuarnDoor>(FTransform(), [](AQuarnDoor& D) { D.HalfWidth = 90.0f; });
    EXPECT_TRUE(Door->Hinge->GetRelativeLocation().Equals(FVector(0, 90, 0)));
    EXPECT_EQ(Door->Hinge->GetAttachParent(), Door->Root);
    EXPECT_EQ(Door->Leaf->GetAttachParent(), Door->Hinge);
    EXPECT_EQ(Door->Leaf->GetCollisionProfileName(), FName("BlockAll"));
    EXPECT_FALSE(Door->Leaf->CanEverAffectNavigation());
    EXPECT_EQ(Door->LockMesh->GetName(), "Lock");
    EXPECT_EQ(Door->LockMeshBack->GetName(), "LockBack");
    EXPECT_TRUE(Door->LockMesh->GetRelativeLocation().Equals(FVector(7, -170, 140)));
    EXPECT_TRUE(Door->LockMeshBack->GetRelativeLocation().Equals(FVector(-7, -170, 140)));
    // The second lock is the mirror of the first: X changes from 7 to -7 and half a turn makes it
    // face the other side, so the lock shows from both rooms.
    EXPECT_FLOAT_EQ(Door->LockMeshBack->GetRelativeRotation().Yaw, 180.0f);
    EXPECT_FALSE(Door->LockMesh->IsCollisionEnabled());
    // Both lights hang from the leaf and not from the door's root, so they travel with it as it
    // swings or slides.
    for (UPointLightComponent* Light : {Door->LockLight, Door->LockLightBack})
    {
        EXPECT_EQ(Light->GetAttachParent(), Door->Leaf);
        EXPECT_FLOAT_EQ(Light->AttenuationRadius, 320.0f);
        EXPECT_FLOAT_EQ(Light->Intensity, 1800.0f);
        EXPECT_FALSE(Light->CastShadows);
    }
    EXPECT_EQ(Door->LockLight->GetName(), "LockLight");
    EXPECT_TRUE(Door->LockLight->GetRelativeLocation().Equals(FVector(60, -110, 170)));
    EXPECT_TRUE(Door->LockLightBack->GetRelativeLocation().Equals(FVector(-60, -110, 170)));
    // No lock: the lock parts are hidden, and a settled door does not tick.
    EXPECT_FALSE(Door->LockMesh->IsVisible());
    EXPECT_FALSE(Door->LockLight->IsVisible());
    EXPECT_FALSE(Door->IsActorTickEnabled());
}

// The leaf follows Openness at 1 / max(OpenTime, 0.05) per second through the
// quadratic ease: o = 0.25 -> 0.125, o = 0.5 -> 0.5, o = 0.75 -> 0.875.
TEST_F(QuarnProps, DoorLeafEasesOpenAtTheRateOfItsOpenTime)
{
    struct FCase
    {
        const char* Name;
        bool bSliding;
        float OpenTime;
        float Seconds;  // after opening
        float Expected; // hinge yaw (toward -X for an opener on +X) or leaf slide
    };
    for (const FCase& Case : {FCase{"quarter", false, 0.8f, 0.2f, -12.5f},
                              FCase{"three quarters", false, 0.8f, 0.6f, -87.5f},
                              FCase{"done", false, 0.8f, 0.8f, -100.0f},
                              FCase{"past the end", false, 0.8f, 2.0f, -100.0f},
                              FCase{"OpenTime 0 takes 0.05 s", false, 0.0f, 0.025f, -50.0f},
                              FCase{"OpenTime 0.03 takes 0.05 s", false, 0.03f, 0.05f, -100.0f},
                              FCase{"sliding half", true, 0.8f, 0.4f, 110.0f},
                              FCase{"sliding done", true, 0.8f, 1.0f, 220.0f}})
    {
        SCOPED_TRACE(Case.Name);
        AQuarnDoor* Door = Spawn<AQuarnDoor>(FTransform(),
                                             [&](AQuarnDoor& D)
                                             {
                                                 D.bSliding = Case.bSliding;
                                                 D.OpenTime = Case.OpenTime;
                                             });
        // On the door's +X side, so the hinged cases swing towards negative yaw. At 0.2 s of 0.8 s
        // Openness is 0.25, which eases to 0.125, and 0.125 of 100 degrees gives -12.5.
        APawn* Opener = SpawnPawn(FVector(200, 0, 0));
        Door->SetOpen(true, Opener);
        // SetOpen has to switch the tick on, because a settled door has it off and would otherwise
        // never move.
        EXPECT_TRUE(Door->IsActorTickEnabled());
        Tick(Case.Seconds);
        // A sliding door moves its leaf along Y and leaves the hinge alone. Half way, at 0.4 s of
        // 0.8 s, the ease gives 0.5, and half of the full 220 is 110.
        if (Case.bSliding)
        {
            EXPECT_NEAR(Door->Leaf->GetRelativeLocation().Y, Case.Expected, Tolerance);
            EXPECT_NEAR(HingeYaw(Door), 0.0f, Tolerance);
        }
        else
        {
            EXPECT_NEAR(HingeYaw(Door), Case.Expected, Tolerance);
        }
        // Uses the same floor of 0.05 s as the door. With OpenTime 0.03 the door is done at 0.05
        // s, not at 0.03 s. Without an auto-close the tick must stop in the very step that reaches
        // the end.
        const bool bDone = Case.Seconds >= std::max(Case.OpenTime, 0.05f);
        EXPECT_EQ(Door->IsActorTickEnabled(), !bDone);
        Door->Destroy();
        Opener->Destroy();
    }
}

// The sign comes from the opener's X in the door's own space: zero or more gives -1, below zero
// gives 1, so the leaf moves away from whoever opens it. Someone exactly on the plane counts as
// being in front.
TEST_F(QuarnProps, DoorSwingsAwayFromItsOpener)
{
    struct FCase
    {
        const char* Name;
        FTransform Door;
        FVector Opener;
        int8 Sign;
    };
    // With this turn the door's X runs along world Y. The opener at (1500, -50, 0) is 500 off
    // along world X, yet only the -50 along Y counts, which puts it behind and gives 1.
    const FTransform Turned(FRotator(0, 90, 0), FVector(1000, 0, 0));
    for (const FCase& Case : {FCase{"in front", FTransform(), FVector(150, 40, 0), -1},
                              FCase{"behind", FTransform(), FVector(-150, 40, 0), 1},
                              FCase{"on the plane", FTransform(), FVector(0, 500, 0), -1},
                              // Turned 90: the door's +X face looks along world +Y.
                              FCase{"turned, +Y side", Turned, FVector(1000, 50, 0), -1},
                              FCase{"turned, -Y side", Turned, FVector(1500, -50, 0), 1}})
    {
        SCOPED_TRACE(Case.Name);
        AQuarnDoor* Door = Spawn<AQuarnDoor>(Case.Door);
        APawn* Opener = SpawnPawn(Case.Opener);
        Door->SetOpen(true, Opener);
        EXPECT_EQ(Door->SwingSign, Case.Sign);
        Tick(1.0f);
        EXPECT_NEAR(HingeYaw(Door), 100.0f * Case.Sign, Tolerance);
        Door->Destroy();
        Opener->Destroy();
    }

    // Closing, and opening with no opener, keep the side.
    AQuarnDoor* Door = Spawn<AQuarnDoor>(FTransform());
    Door->SetOpen(true, SpawnPawn(FVector(-100, 0, 0)));
    EXPECT_EQ(Door->SwingSign, 1);
    // This pawn stands on the side that would give -1, so the check below fails if closing picks
    // the side anew. The leaf would then jump across the doorway while swinging shut.
    Door->SetOpen(false, SpawnPawn(FVector(100, 0, 0)));
    EXPECT_EQ(Door->SwingSign, 1);
    Door->SetOpen(true, nullptr);
    EXPECT_EQ(Door->SwingSign, 1);
}

// Sounds belong to the change of state, not to the call: a SetOpen that changes nothing stays
// silent. They play 150 above the door's root, so a door at height 50 sounds at 200.
TEST_F(QuarnProps, DoorStateSoundsPlayOncePerTransitionAboveTheRoot)
{
    AQuarnDoor* Door = SpawnDoor(-1, FTransform(FVector(300, 400, 50)));
    EXPECT_TRUE(Door->GetInteractPrompt(nullptr).IsLocalized());
    EXPECT_EQ(PromptOf(Door), "Open");
    Door->Interact(SpawnPawn(FVector(500, 400, 50)));
    EXPECT_TRUE(Door->bOpen);
    EXPECT_EQ(PromptOf(Door), "Close");
    Door->SetOpen(true, nullptr); // already open: nothing
    FVector Where;
    EXPECT_EQ(Plays(OpenSound, &Where), 1);
    EXPECT_TRUE(Where.Equals(FVector(300, 400, 200)));
    // A use needs no pawn; with none the door still toggles.
    Door->Interact(nullptr);
    EXPECT_FALSE(Door->bOpen);
    EXPECT_EQ(Plays(CloseSound), 1);
    EXPECT_EQ(Plays(OpenSound), 1);
    // Not a lock: no progress is reported.
    EXPECT_TRUE(Progress->Events.empty());
}

// Opened at once, the countdown runs from SetOpen: 13 ticks of 0.25 s pass 3 s.
TEST_F(QuarnProps, DoorClosesItselfAfterItsAutoCloseTime)
{
    AQuarnDoor* Door = SpawnDoor();
    Door->AutoCloseSeconds = 3.0f;
    Door->SetOpen(true, nullptr);
    // Twelve steps of 0.25 s add up to exactly 3.0 s, as 0.25 has no rounding error in a float.
    // Reaching the limit is not enough to close the door; it takes the thirteenth step to go past
    // it.
    Tick(0.25f, 12);
    EXPECT_TRUE(Door->bOpen);
    EXPECT_FLOAT_EQ(Door->Openness, 1.0f);
    EXPECT_TRUE(Door->IsActorTickEnabled()); // the countdown keeps it ticking
    EXPECT_EQ(Plays(CloseSound), 0);
    Tick(0.25f);
    EXPECT_FALSE(Door->bOpen);
    EXPECT_FLOAT_EQ(Door->OpenElapsed, 0.0f);
    EXPECT_EQ(Plays(CloseSound), 1);
    // One more second is enough for the leaf to swing back. Only then may the door stop ticking,
    // and the finished swing must not play the closing sound a second time.
    Tick(0.25f, 4);
    EXPECT_FLOAT_EQ(Door->Openness, 0.0f);
    EXPECT_NEAR(HingeYaw(Door), 0.0f, Tolerance);
    EXPECT_FALSE(Door->IsActorTickEnabled());
    EXPECT_EQ(Plays(CloseSound), 1);
    EXPECT_EQ(Plays(OpenSound), 1);

    // A door closed again before the time runs out starts afresh the next time.
    Door->SetOpen(true, nullptr);
    // Two seconds are used up before the door is closed and reopened. If the countdown carried on
    // from there, the 3 s that follow would make 5 s and the door would have shut.
    Tick(0.25f, 8);
    Door->SetOpen(false, nullptr);
    Door->SetOpen(true, nullptr);
    Tick(0.25f, 12);
    EXPECT_TRUE(Door->bOpen);
}

// A use without the key changes neither bOpen nor bUnlocked and tells the dungeon nothing. It
// plays the locked sound and nudges the leaf, and the door has to tick for a moment to settle
// again.
TEST_F(QuarnProps, LockedDoorRattlesWithoutItsKey)
{
    AQuarnDoor* Door = SpawnDoor(2, FTransform(FVector(0, 0, 100)));
    EXPECT_TRUE(Door->IsLocked());
    EXPECT_EQ(PromptOf(Door), "Locked - find the key");
    APawn* User = SpawnPawn(FVector(100, 0, 100));
    Door->Interact(User);
    EXPECT_FALSE(Door->bOpen);
    EXPECT_FALSE(Door->bUnlocked);
    FVector Where;
    EXPECT_EQ(Plays(LockedSound, &Where), 1);
    EXPECT_TRUE(Where.Equals(FVector(0, 0, 250)));
    // The leaf jumps to eased 0.0032 of 100 degrees and is back 0.032 s later.
    Tick(0.0f);
    // The nudge is an Openness of 0.04: eased that is 2 x 0.04 x 0.04 = 0.0032, or 0.32 degrees.
    // At 1 / 0.8 = 1.25 per second it is gone after 0.04 / 1.25 = 0.032 s. The yaw is positive
    // because a door that was never opened has SwingSign 1.
    EXPECT_NEAR(HingeYaw(Door), 0.32f, Tolerance);
    Tick(0.032f);
    EXPECT_NEAR(HingeYaw(Door), 0.0f, Tolerance);
    EXPECT_FALSE(Door->IsActorTickEnabled());
    EXPECT_TRUE(Progress->Events.empty());
    EXPECT_TRUE(Dungeon->OpenedLocks.empty());
}

// One use does the whole chain: it finds the lock's key among the dungeon's collected ones,
// unlocks, hides the lock parts, opens away from the user and reports the lock with the pawn that
// used it.
TEST_F(QuarnProps, CollectedKeyUnlocksAndOpensTheDoorAwayFromItsUser)
{
    AQuarnDoor* Door = SpawnDoor(2);
    EXPECT_TRUE(Door->LockMesh->IsVisible());
    EXPECT_TRUE(Door->LockLightBack->IsVisible());
    // The lights store an 8-bit colour while the dungeon's key colour is linear, so the expected
    // value goes through the same sRGB conversion before comparing.
    const FColor KeyColor = AQuarnDungeon::GetKeyColor(2).ToFColor(true);
    EXPECT_EQ(Door->LockLight->LightColor, KeyColor);
    EXPECT_EQ(Door->LockLightBack->LightColor, KeyColor);

    Dungeon->CollectedKeys = {0, 2};
    // Keys are shared: any player reads "Unlock".
    EXPECT_EQ(PromptOf(Door, nullptr), "Unlock");
    APawn* User = SpawnPawn(FVector(-120, 0, 0));
    EXPECT_EQ(PromptOf(Door, User), "Unlock");
    Door->Interact(User);
    EXPECT_TRUE(Door->bUnlocked);
    EXPECT_TRUE(Door->bOpen);
    EXPECT_EQ(Door->SwingSign, 1);
    EXPECT_FALSE(Door->LockMesh->IsVisible());
    EXPECT_FALSE(Door->LockLight->IsVisible());
    EXPECT_EQ(Plays(UnlockSound), 1);
    EXPECT_EQ(Plays(OpenSound), 1);
    // The dungeon keeps the lock's id, not the door. That is why a second door of the same lock
    // adds no entry further down.
    EXPECT_EQ(Dungeon->OpenedLocks, (std::vector<int32>{2}));
    EXPECT_THAT(Progress->Events, ElementsAre(FProgressEvent{"Lock", 2, User}));
    EXPECT_EQ(PromptOf(Door), "Close");

    // Unlocked for good: uses now toggle.
    Door->Interact(User);
    EXPECT_FALSE(Door->bOpen);
    EXPECT_TRUE(Door->bUnlocked);

    // A second door of the same lock opens but reports nothing new.
    AQuarnDoor* Twin = SpawnDoor(2, FTransform(FVector(1000, 0, 0)));
    Twin->Interact(User);
    EXPECT_TRUE(Twin->bOpen);
    EXPECT_EQ(Dungeon->OpenedLocks, (std::vector<int32>{2}));
    EXPECT_EQ(Progress->Events.size(), 1u);
}

// SetOpen leaves the lock alone, so a door can stand open and still be locked. Using it with the
// key must then unlock without toggling, or the use would shut the door; and as it is already
// open, no second opening sound plays.
TEST_F(QuarnProps, DoorOpenedWhileLockedHidesItsLockWhenUnlocked)
{
    AQuarnDoor* Door = SpawnDoor(1);
    Door->SetOpen(true, nullptr); // a direct call opens even a locked door
    EXPECT_TRUE(Door->LockMesh->IsVisible());
    Dungeon->CollectedKeys = {1};
    Door->Interact(nullptr);
    EXPECT_TRUE(Door->bUnlocked);
    EXPECT_TRUE(Door->bOpen);
    EXPECT_FALSE(Door->LockMesh->IsVisible());
    EXPECT_EQ(Plays(OpenSound), 1);
}

// The build sets the state of a lock opened earlier before the door begins play.
TEST_F(QuarnProps, DoorSpawnedOpenStandsOpenAtOnceWithoutASound)
{
    AQuarnDoor* Door = Spawn<AQuarnDoor>(FTransform(),
                                         [&](AQuarnDoor& D)
                                         {
                                             D.LockId = 3;
                                             D.bOpen = true;
                                             D.bUnlocked = true;
                                             D.OpenSound = OpenSound;
                                         });
    // The open pose is taken over in full at begin play, with no swing. Nothing is left to
    // animate, so the tick is off from the start. The yaw is +100 as SwingSign kept its default of
    // 1.
    EXPECT_FLOAT_EQ(Door->Openness, 1.0f);
    EXPECT_NEAR(HingeYaw(Door), 100.0f, Tolerance);
    EXPECT_FALSE(Door->LockMesh->IsVisible());
    EXPECT_FALSE(Door->IsActorTickEnabled());
    EXPECT_EQ(Plays(OpenSound), 0);
}

// Two dungeons share a world here and hold different keys. A door must ask the one that owns it,
// as the same lock id can be collected in one and still be missing in the other.
TEST_F(QuarnProps, DoorFindsItsOwnDungeonBeforeTheWorldsFirst)
{
    AQuarnDungeon* Second = SpawnDungeon(World, Quiet);
    Second->CollectedKeys = {4};
    AQuarnDoor* Owned = Spawn<AQuarnDoor>(FTransform(), [](AQuarnDoor& D) { D.LockId = 4; }, Second);
    EXPECT_EQ(GetOwningDungeon(Owned), Second);
    EXPECT_EQ(PromptOf(Owned), "Unlock");
    // An owner that is no dungeon: the world's first dungeon.
    APawn* Pawn = SpawnPawn(FVector::ZeroVector);
    AQuarnDoor* Stray = Spawn<AQuarnDoor>(FTransform(), [](AQuarnDoor& D) { D.LockId = 4; }, Pawn);
    EXPECT_EQ(GetOwningDungeon(Stray), Dungeon);
    EXPECT_EQ(PromptOf(Stray), "Locked - find the key");
    EXPECT_EQ(GetOwningDungeon(nullptr), nullptr);
}

// With no dungeon there is no list of keys to ask, so the door counts as locked for good. Each use
// still rattles, which is why two uses give two sounds.
TEST_F(QuarnProps, LockedDoorWithoutADungeonNeverUnlocks)
{
    UWorld* Empty = MakeWorld(EWorldType::Game);
    AQuarnDoor* Door = Spawn<AQuarnDoor>(
        FTransform(),
        [&](AQuarnDoor& D)
        {
            D.LockId = 0;
            D.LockedSound = LockedSound;
        },
        nullptr, Empty);
    Door->SetOwner(nullptr);
    EXPECT_EQ(GetOwningDungeon(Door), nullptr);
    EXPECT_EQ(PromptOf(Door), "Locked - find the key");
    Door->Interact(nullptr);
    Door->Interact(nullptr);
    EXPECT_FALSE(Door->bUnlocked);
    EXPECT_FALSE(Door->bOpen);
    EXPECT_EQ(Plays(LockedSound, nullptr, Empty), 2);
}

// Changes to a prop belong to the machine with authority over it. The key for the door's lock is
// collected here, so the refusal below comes from the role and not from a missing key.
TEST_F(QuarnProps, ClientCopiesOfPropsIgnoreUsesAndTouches)
{
    UWorld* Client = MakeWorld(EWorldType::Game, NM_Client);
    AQuarnDungeon* ClientDungeon = SpawnDungeon(Client, Quiet, true);
    ClientDungeon->CollectedKeys = {1};
    AQuarnDoor* Door =
        Spawn<AQuarnDoor>(FTransform(), [](AQuarnDoor& D) { D.LockId = 1; }, ClientDungeon, Client, true);
    AQuarnChest* Chest = Spawn<AQuarnChest>(FTransform(FVector(2000, 0, 0)), {}, ClientDungeon, Client, true);
    AQuarnKey* Key = Spawn<AQuarnKey>(FTransform(FVector(4000, 0, 0)), {}, ClientDungeon, Client, true);
    AQuarnExit* Exit = Spawn<AQuarnExit>(FTransform(FVector(6000, 0, 0)), {}, ClientDungeon, Client, true);
    UProgressRecorder* ClientProgress = UProgressRecorder::Listen(ClientDungeon);

    // The prompt is computed here from the replicated keys; the use itself is the server's.
    EXPECT_EQ(PromptOf(Door), "Unlock");
    IQuarnInteractable::Execute_Interact(Door, nullptr);
    // SetOpen is tried directly as well: the check for authority has to hold there too and not
    // just in Interact.
    Door->SetOpen(true, nullptr);
    IQuarnInteractable::Execute_Interact(Chest, nullptr);
    EXPECT_FALSE(Door->bOpen);
    EXPECT_FALSE(Door->bUnlocked);
    EXPECT_FALSE(Chest->bOpen);

    APawn* AtKey = SpawnPawn(FVector(4000, 0, 110), true, true, Client);
    APawn* AtExit = SpawnPawn(FVector(6000, 0, 0), true, true, Client);
    // Both pawns belong to players and stand at the props, so on the authority these ticks would
    // take the key and reach the exit.
    Tick(0.1f, 2, Client);
    EXPECT_FALSE(Key->bPicked);
    EXPECT_TRUE(Key->KeyMesh->IsVisible());
    // The cooldown is set when the exit is reached, so a value of 0 shows that the touch was not
    // taken up at all.
    EXPECT_FLOAT_EQ(Exit->ReachCooldown, 0.0f);
    EXPECT_TRUE(ClientProgress->Events.empty());
    (void)AtKey;
    (void)AtExit;
    // The fixture's tear-down knows only its own recorder, so this one is released here.
    ClientProgress->MarkPendingKill();
}

// The dispatchers may be handed any object, or none. Without the interface the prompt is empty and
// a use does nothing, so callers need not test what they are looking at first.
TEST_F(QuarnProps, InterfaceDispatchersGiveNeutralAnswersForOtherObjects)
{
    AQuarnKey* Key = Spawn<AQuarnKey>(FTransform());
    EXPECT_EQ(Cast<IQuarnInteractable>(Key), nullptr);
    EXPECT_TRUE(IQuarnInteractable::Execute_GetInteractPrompt(Key, nullptr).IsEmpty());
    IQuarnInteractable::Execute_Interact(Key, nullptr);
    EXPECT_TRUE(IQuarnInteractable::Execute_GetInteractPrompt(nullptr, nullptr).IsEmpty());
    IQuarnInteractable::Execute_Interact(nullptr, nullptr);

    // Through the interface and by reflected name alike.
    AQuarnDoor* Door = SpawnDoor();
    IQuarnInteractable::Execute_Interact(Door, nullptr);
    EXPECT_TRUE(Door->bOpen);
    // The cast gives the null argument the type of the function's parameter, which a bare nullptr
    // lacks. The same use as before now closes the door, so both routes reach the same code.
    EXPECT_TRUE(CallFunctionByName(Door, "Interact", static_cast<APawn*>(nullptr)));
    EXPECT_FALSE(Door->bOpen);
    FText Prompt;
    EXPECT_TRUE(CallFunctionByNameWithResult(Door, "GetInteractPrompt", Prompt, static_cast<APawn*>(nullptr)));
    EXPECT_EQ(Prompt.ToString(), "Open");
}

// --- Keys. ---

TEST_F(QuarnProps, KeyIsPickedUpByAPlayersPawnOnce)
{
    USoundBase* Pickup = MakeSound("S_Pickup");
    AQuarnKey* Key = Spawn<AQuarnKey>(FTransform(FVector(800, 0, 0)),
                                      [&](AQuarnKey& K)
                                      {
                                          K.LockId = 1;
                                          K.PickupSound = Pickup;
                                      });
    // Two players walk in during the same frame: the first takes it.
    APawn* First = SpawnPawn(FVector(800, 0, 110));
    APawn* Second = SpawnPawn(FVector(820, 0, 110));
    const int32 ForcedBefore = Dungeon->GetForcedNetUpdateCount();
    // A step of 0 s handles the touches but moves nothing, so the mesh is still where the sound
    // was played and the life span still reads its full 1.5 s.
    Tick(0.0f);
    EXPECT_TRUE(Key->bPicked);
    EXPECT_FALSE(Key->KeyMesh->IsVisible());
    EXPECT_FALSE(Key->Glow->IsVisible());
    EXPECT_TRUE(Key->Pedestal->IsVisible());
    FVector Where;
    EXPECT_EQ(Plays(Pickup, &Where), 1);
    EXPECT_TRUE(Where.Equals(Key->KeyMesh->GetComponentLocation()));
    EXPECT_EQ(Dungeon->CollectedKeys, (std::vector<int32>{1}));
    // The dungeon asks for a network update at once instead of waiting for its next regular one.
    // The count is compared with the one taken before, since spawning may have forced updates
    // already.
    EXPECT_GT(Dungeon->GetForcedNetUpdateCount(), ForcedBefore);
    EXPECT_THAT(Progress->Events, ElementsAre(FProgressEvent{"Key", 1, First}));
    EXPECT_NEAR(Key->GetLifeSpan(), 1.5f, Tolerance);
    (void)Second;

    // Gone 1.5 s later.
    Tick(0.5f, 2);
    EXPECT_FALSE(Key->IsPendingKillPending());
    Tick(0.5f);
    EXPECT_TRUE(Key->IsPendingKillPending());
    EXPECT_EQ(Progress->Events.size(), 1u);
}

// Three things stand in the trigger and none may take the key: a pawn with a plain controller, a
// pawn with none, and an actor that is no pawn. The check has to look at the controller's type,
// not merely at whether something touched.
TEST_F(QuarnProps, KeyIgnoresWhatIsNotAPlayersPawn)
{
    AQuarnKey* Key = Spawn<AQuarnKey>(FTransform(), [](AQuarnKey& K) { K.LockId = 0; });
    SpawnPawn(FVector(0, 0, 110), false);        // a controller that is not a player's
    SpawnPawn(FVector(10, 0, 110), true, false); // no controller
    // An actor with a blocking shape that is no pawn.
    AActor* Crate = World->SpawnActor<AActor>(AActor::StaticClass(), FTransform(FVector(0, 10, 110)));
    auto* Box = NewObject<USphereComponent>(Crate, nullptr, FName("Box"));
    Crate->SetRootComponent(Box);
    // The profile makes the shape block and so take part in touches; without it the crate would
    // prove nothing. The component is a sphere despite its name.
    Box->SetCollisionProfileName(FName("BlockAllDynamic"));
    Box->RegisterComponent();
    Tick(0.1f, 3);
    EXPECT_FALSE(Key->bPicked);
    EXPECT_TRUE(Key->KeyMesh->IsVisible());
    EXPECT_TRUE(Dungeon->CollectedKeys.empty());
    // A life span of 0 means none is set, so the key stays in the world.
    EXPECT_FLOAT_EQ(Key->GetLifeSpan(), 0.0f);
}

// Locks are kept once each: a key whose lock is already collected disappears like any other, but
// adds no second entry and sends no event.
TEST_F(QuarnProps, SecondKeyOfACollectedLockIsRemovedWithoutAReport)
{
    Dungeon->CollectedKeys = {3};
    AQuarnKey* Key = Spawn<AQuarnKey>(FTransform(), [](AQuarnKey& K) { K.LockId = 3; });
    SpawnPawn(FVector(0, 0, 110));
    Tick(0.0f);
    EXPECT_TRUE(Key->bPicked);
    EXPECT_FALSE(Key->KeyMesh->IsVisible());
    EXPECT_NEAR(Key->GetLifeSpan(), 1.5f, Tolerance);
    EXPECT_TRUE(Progress->Events.empty());
    EXPECT_EQ(Dungeon->CollectedKeys, (std::vector<int32>{3}));

    // Without any dungeon the key still goes.
    UWorld* Empty = MakeWorld(EWorldType::Game);
    AQuarnKey* Lone = Spawn<AQuarnKey>(FTransform(), {}, nullptr, Empty);
    Lone->SetOwner(nullptr);
    SpawnPawn(FVector(0, 0, 110), true, true, Empty);
    Tick(0.0f, 1, Empty);
    EXPECT_TRUE(Lone->bPicked);
    EXPECT_NEAR(Lone->GetLifeSpan(), 1.5f, Tolerance);
}

// Colour indices wrap to 0..7: lock -3 shows colour 5. Slot 0 gets 0.75 of it, the
// others 0.45, alpha included.
TEST_F(QuarnProps, KeyShowsTheColourOfItsLock)
{
    UStaticMesh* Mesh = NewObject<UStaticMesh>(World);
    Mesh->Parts = {{EMeshPartKind::Box, FVector(-5, -5, -5), FVector(5, 5, 5), 1, 0}};
    // Three slots, so that both scales get checked: slot 0 with 0.75 and the two others with 0.45.
    // A mesh with a single slot would leave the second one untested.
    Mesh->MaterialSlots.resize(3);
    ASSERT_TRUE(Mesh->Build());
    AQuarnKey* Key = Spawn<AQuarnKey>(FTransform(),
                                      [&](AQuarnKey& K)
                                      {
                                          K.LockId = -3;
                                          // The mesh is set before begin play, so the key finds
                                          // its slots when it gives them their coloured materials.
                                          K.KeyMesh->SetStaticMesh(Mesh);
                                      });
    const FLinearColor Five = AQuarnDungeon::GetKeyColor(5);
    EXPECT_EQ(Key->Glow->LightColor, Five.ToFColor(true));
    for (int32 Slot = 0; Slot < 3; ++Slot)
    {
        SCOPED_TRACE(Slot);
        auto* Material = Cast<UMaterialInstanceDynamic>(Key->KeyMesh->GetMaterial(Slot));
        ASSERT_NE(Material, nullptr);
        FLinearColor Color;
        ASSERT_TRUE(Material->GetVectorParameterValue(FName("Color"), Color));
        const float Scale = Slot == 0 ? 0.75f : 0.45f;
        EXPECT_FLOAT_EQ(Color.R, Five.R * Scale);
        EXPECT_FLOAT_EQ(Color.G, Five.G * Scale);
        EXPECT_FLOAT_EQ(Color.A, Five.A * Scale);
    }
    // -3 wraps to -3 + 8 = 5. A plain remainder in C++ would stay at -3, so negative ids need the
    // extra shift.
    EXPECT_EQ(AQuarnDungeon::GetKeyColor(-3), Five);
}

// The height is 125 + 10 sin(2 Age), which starts at 125 and swings between 115 and 135, while the
// mesh turns by 70 degrees a second.
TEST_F(QuarnProps, KeyBobsAndTurns)
{
    AQuarnKey* Key = Spawn<AQuarnKey>(FTransform());
    EXPECT_TRUE(Key->KeyMesh->GetRelativeLocation().Equals(FVector(0, 0, 125)));
    EXPECT_TRUE(Key->KeyMesh->GetRelativeScale3D().Equals(FVector(1.6f, 1.6f, 1.6f)));
    EXPECT_FLOAT_EQ(Key->Trigger->GetUnscaledSphereRadius(), 110.0f);
    EXPECT_FLOAT_EQ(Key->Glow->Intensity, 4000.0f);
    EXPECT_FLOAT_EQ(Key->Glow->AttenuationRadius, 600.0f);
    // A quarter period (pi / 4 s): 10 up, turned 70 * pi / 4 = 54.978 degrees.
    Tick(std::numbers::pi_v<float> / 4.0f);
    EXPECT_NEAR(Key->KeyMesh->GetRelativeLocation().Z, 135.0f, Tolerance);
    EXPECT_NEAR(Key->KeyMesh->GetRelativeRotation().Yaw, 54.978f, Tolerance);
    Tick(std::numbers::pi_v<float> / 2.0f);
    // The age is now 3 pi / 4, so the sine is at -1 and the key at its lowest, 125 - 10 = 115.
    EXPECT_NEAR(Key->KeyMesh->GetRelativeLocation().Z, 115.0f, 2 * Tolerance);
}

// --- Chests. ---

TEST_F(QuarnProps, ChestOpensOnceAndReportsTheTreasureWithItsRoom)
{
    Dungeon->Layout = MakeTwoFloorLayout(); // no theme: 400 cells; room 0 at (0..800, 0..800)
    USoundBase* Creak = MakeSound("S_Creak");
    AQuarnChest* Chest = Spawn<AQuarnChest>(FTransform(FVector(500, 300, 0)),
                                            [&](AQuarnChest& C) { C.OpenSound = Creak; });
    EXPECT_EQ(PromptOf(Chest), "Open the chest");
    APawn* User = SpawnPawn(FVector(600, 300, 0));
    IQuarnInteractable::Execute_Interact(Chest, User);
    EXPECT_TRUE(Chest->bOpen);
    FVector Where;
    EXPECT_EQ(Plays(Creak, &Where), 1);
    EXPECT_TRUE(Where.Equals(FVector(500, 300, 0)));
    EXPECT_THAT(Progress->Events, ElementsAre(FProgressEvent{"Treasure", 0, User}));
    EXPECT_EQ(PromptOf(Chest), "");
    IQuarnInteractable::Execute_Interact(Chest, User);
    EXPECT_EQ(Plays(Creak), 1);
    EXPECT_EQ(Progress->Events.size(), 1u);

    // Outside every room: room -1.
    AQuarnChest* Outside = Spawn<AQuarnChest>(FTransform(FVector(5000, 5000, 0)));
    // With no room to be found the chest still opens and reports, giving -1 in place of a room
    // index.
    Outside->Interact(User);
    EXPECT_EQ(Progress->Events.back(), (FProgressEvent{"Treasure", -1, User}));

    // Without a dungeon it still opens.
    UWorld* Empty = MakeWorld(EWorldType::Game);
    AQuarnChest* Lone = Spawn<AQuarnChest>(FTransform(), {}, nullptr, Empty);
    Lone->SetOwner(nullptr);
    Lone->Interact(nullptr);
    EXPECT_TRUE(Lone->bOpen);
}

// Lid pitch (1 - (1 - a)^2) x 100 and glow 765 + 135 sin 3t + a (2210 + 390 sin 3t):
// at t = 0.5 s, closed 899.66, a = 0.6 (0.5 s after opening) 2459.08 and pitch 84.
TEST_F(QuarnProps, ChestLidAndGlowFollowTheOpening)
{
    AQuarnChest* Closed = Spawn<AQuarnChest>(FTransform(FVector(0, 0, 0)));
    AQuarnChest* Opening = Spawn<AQuarnChest>(FTransform(FVector(1000, 0, 0)));
    // The constructed scale (a spawn sets the root's transform from the spawn's).
    const AQuarnChest* Defaults = AQuarnChest::StaticClass()->GetDefaultObject<AQuarnChest>();
    EXPECT_TRUE(Defaults->Body->GetRelativeScale3D().Equals(FVector(1.3f, 1.3f, 1.3f)));
    EXPECT_TRUE(Closed->Lid->GetRelativeLocation().Equals(FVector(-31, 0, 46)));
    EXPECT_FLOAT_EQ(Closed->Glow->AttenuationRadius, 500.0f);
    Opening->Interact(nullptr);
    Tick(0.25f, 2);
    // The closed chest glows too: with a = 0 the second part of the sum drops out, leaving 765 +
    // 135 sin 1.5 = 899.66.
    EXPECT_NEAR(Closed->Glow->Intensity, 899.662f, 0.01f);
    EXPECT_NEAR(Closed->Lid->GetRelativeRotation().Pitch, 0.0f, Tolerance);
    // The lid opens at 1.2 per second, so 0.5 s gives 0.6. The pitch is eased, 1 - 0.4 x 0.4 =
    // 0.84 of 100 degrees, while the glow takes the plain 0.6: 899.66 + 0.6 x 2599.02 = 2459.08.
    EXPECT_NEAR(Opening->LidOpenness, 0.6f, Tolerance);
    EXPECT_NEAR(Opening->Lid->GetRelativeRotation().Pitch, 84.0f, 0.01f);
    EXPECT_NEAR(Opening->Glow->Intensity, 2459.076f, 0.05f);
    Tick(0.25f, 2);
    // One second would come to 1.2, so this also checks that the value stops at 1 and the lid does
    // not turn past its open pitch.
    EXPECT_FLOAT_EQ(Opening->LidOpenness, 1.0f);
    EXPECT_NEAR(Opening->Lid->GetRelativeRotation().Pitch, 100.0f, Tolerance);

    // Arriving open (a late joiner): the lid is up at once, and no sound plays.
    USoundBase* Creak = MakeSound("S_Creak");
    AQuarnChest* Arrived = Spawn<AQuarnChest>(FTransform(),
                                              [&](AQuarnChest& C)
                                              {
                                                  C.bOpen = true;
                                                  C.LidOpenPitch = 80.0f;
                                                  C.OpenSound = Creak;
                                              });
    EXPECT_FLOAT_EQ(Arrived->LidOpenness, 1.0f);
    EXPECT_FLOAT_EQ(Arrived->Lid->GetRelativeRotation().Pitch, 80.0f);
    EXPECT_EQ(Plays(Creak), 0);
}

// --- The exit. ---

TEST_F(QuarnProps, ExitReportsTheGoalOncePerCooldown)
{
    Dungeon->Layout = MakeTwoFloorLayout(); // boss room 1
    USoundBase* Chime = MakeSound("S_Chime");
    AQuarnExit* Exit = Spawn<AQuarnExit>(FTransform(FVector(3000, 0, 0)),
                                         [&](AQuarnExit& E) { E.ReachedSound = Chime; });
    EXPECT_FLOAT_EQ(Exit->Trigger->GetUnscaledSphereRadius(), 190.0f);
    EXPECT_TRUE(Exit->Mesh->GetRelativeLocation().Equals(FVector::ZeroVector));
    APawn* Player = SpawnPawn(FVector(3000, 0, 0));
    Tick(0.0f);
    EXPECT_THAT(Progress->Events, ElementsAre(FProgressEvent{"Goal", 1, Player}));
    FVector Where;
    EXPECT_EQ(Plays(Chime, &Where), 1);
    EXPECT_TRUE(Where.Equals(FVector(3000, 0, 150)));
    EXPECT_FLOAT_EQ(Exit->ReachCooldown, 3.0f);

    // Out and in again within 3 s: nothing.
    Player->SetActorLocation(FVector(0, 0, 0));
    Tick(1.0f);
    Player->SetActorLocation(FVector(3000, 0, 0));
    // The cooldown has gone from 3 to 2 to 1 by now, so this second entry falls inside it.
    Tick(1.0f);
    EXPECT_EQ(Progress->Events.size(), 1u);
    // After the cooldown, again (for any player).
    Player->SetActorLocation(FVector(0, 0, 0));
    // Two more seconds from a cooldown of 1 would give -1, so the 0 expected next shows that it
    // stops there. The first player has left, which leaves the new goal to the other pawn.
    Tick(1.0f, 2);
    EXPECT_FLOAT_EQ(Exit->ReachCooldown, 0.0f);
    APawn* Other = SpawnPawn(FVector(3000, 0, 0));
    Tick(0.0f);
    EXPECT_EQ(Progress->Events.size(), 2u);
    EXPECT_EQ(Progress->Events.back(), (FProgressEvent{"Goal", 1, Other}));
    EXPECT_EQ(Plays(Chime), 2);
}

// A pawn without a player controller sets nothing off. A missing dungeon only takes away the
// report: the chime and the cooldown still follow a player's touch.
TEST_F(QuarnProps, ExitIgnoresOthersAndStillChimesWithoutADungeon)
{
    USoundBase* Chime = MakeSound("S_Chime");
    Spawn<AQuarnExit>(FTransform(), [&](AQuarnExit& E) { E.ReachedSound = Chime; });
    SpawnPawn(FVector(0, 0, 0), false);
    Tick(0.1f);
    EXPECT_TRUE(Progress->Events.empty());
    EXPECT_EQ(Plays(Chime), 0);

    UWorld* Empty = MakeWorld(EWorldType::Game);
    AQuarnExit* Lone = Spawn<AQuarnExit>(FTransform(), [&](AQuarnExit& E) { E.ReachedSound = Chime; }, nullptr, Empty);
    Lone->SetOwner(nullptr);
    SpawnPawn(FVector(0, 0, 0), true, true, Empty);
    Tick(0.0f, 1, Empty);
    EXPECT_EQ(Plays(Chime, nullptr, Empty), 1);
    EXPECT_FLOAT_EQ(Lone->ReachCooldown, 3.0f);
}

// Pulse 6750 + 2250 sin(2.2 Age): a quarter period up is 9000, three quarters 4500.
TEST_F(QuarnProps, ExitGlowPulses)
{
    AQuarnExit* Exit = Spawn<AQuarnExit>(FTransform());
    // The sine runs at 2.2 radians a second, so a quarter period is pi / 2 divided by 2.2, about
    // 0.714 s.
    const float Quarter = std::numbers::pi_v<float> / (2.0f * 2.2f);
    Tick(Quarter);
    EXPECT_NEAR(Exit->Glow->Intensity, 9000.0f, 0.05f);
    Tick(Quarter, 2);
    EXPECT_NEAR(Exit->Glow->Intensity, 4500.0f, 0.05f);
}

// --- Progress restored from a save game. ---

// A build that runs at once spawns its keys and doors inside the generation; the
// progress read after it applies to them.
TEST_F(QuarnProps, LoadedProgressRemovesCollectedKeysAndOpensDoorsOfOpenedLocks)
{
    Dungeon->Theme = LoadObject<UQuarnTheme>("/QuarnDungeon/Tests/Themes/DA_Quarn_Theme_Test.DA_Quarn_Theme_Test");
    Dungeon->GenerateWithSeed(77);
    ASSERT_TRUE(Dungeon->IsBuilt());
    auto* Save = Cast<UQuarnSaveGame>(CreateSaveGameObject(UQuarnSaveGame::StaticClass()));
    // Writing the save from a finished build fills in the rest of the data. Only the two progress
    // lists are replaced afterwards, so reading it back restores this dungeon with chosen keys and
    // locks.
    Dungeon->WriteSaveData(Save);
    Save->CollectedKeys = {1, 4};
    Save->OpenedLocks = {1, 4};

    AQuarnKey* Collected = nullptr;
    AQuarnKey* Waiting = nullptr;
    AQuarnDoor* Opened = nullptr;
    AQuarnDoor* StillLocked = nullptr;
    AQuarnDoor* AlreadyOpen = nullptr;
    UDungeonEventRecorder* Built = Listen(Dungeon);
    // Runs inside ReadSaveData, when the rebuild reports that it is done and before the saved
    // progress is applied. The props have to be made here: any spawned earlier or later would miss
    // the moment being tested.
    Built->OnBuilt = [&](AQuarnDungeon* D)
    {
        // Puts the test's props on the dungeon's list of spawned actors, as if the build had made
        // them, so the restored progress can reach them.
        const auto Keep = [D](AActor* Actor) { D->SpawnedActors.push_back(Actor); };
        Collected = Spawn<AQuarnKey>(FTransform(), [](AQuarnKey& K) { K.LockId = 1; });
        Waiting = Spawn<AQuarnKey>(FTransform(FVector(900, 0, 0)), [](AQuarnKey& K) { K.LockId = 2; });
        Opened = SpawnDoor(1, FTransform(FVector(0, 500, 0)));
        StillLocked = SpawnDoor(2);
        AlreadyOpen = SpawnDoor(4);
        // Opened by hand while still locked. Restoring lock 4 must unlock this door but leave it
        // open, not toggle it shut.
        AlreadyOpen->SetOpen(true, nullptr);
        for (AActor* Actor : {static_cast<AActor*>(Collected), static_cast<AActor*>(Waiting),
                              static_cast<AActor*>(Opened), static_cast<AActor*>(StillLocked),
                              static_cast<AActor*>(AlreadyOpen)})
        {
            Keep(Actor);
        }
    };
    ASSERT_TRUE(Dungeon->ReadSaveData(Save));
    // The handler holds references to this test's local variables, so it is taken off before
    // anything else can set it going.
    Built->OnBuilt = nullptr;
    Save->MarkPendingKill();
    // Stops here if the handler did not run, as the pointers read below would all still be null.
    ASSERT_NE(Opened, nullptr);

    // A collected key is removed outright on loading, without the 1.5 s that a pick-up leaves it.
    EXPECT_TRUE(Collected->IsPendingKillPending());
    EXPECT_FALSE(Waiting->IsPendingKillPending());
    EXPECT_TRUE(Opened->bUnlocked);
    EXPECT_TRUE(Opened->bOpen);
    EXPECT_FALSE(Opened->LockMesh->IsVisible());
    // A restored door swings open with its sound, unlike one spawned with bOpen set, so it has to
    // be ticking now and reaches 100 degrees later.
    EXPECT_TRUE(Opened->IsActorTickEnabled());
    FVector Where;
    EXPECT_EQ(Plays(OpenSound, &Where), 2); // this one, and the one opened by hand
    EXPECT_TRUE(Where.Equals(FVector(0, 500, 150)));
    EXPECT_FALSE(StillLocked->bUnlocked);
    EXPECT_FALSE(StillLocked->bOpen);
    EXPECT_TRUE(StillLocked->LockMesh->IsVisible());
    EXPECT_TRUE(AlreadyOpen->bUnlocked);
    EXPECT_FALSE(AlreadyOpen->LockMesh->IsVisible());
    Tick(1.0f);
    EXPECT_NEAR(HingeYaw(Opened), 100.0f, Tolerance);
    // Restoring is not new progress: keys and locks that come from the save must not be reported
    // to listeners again.
    EXPECT_TRUE(Progress->Events.empty());
}

// The build's spawner sets lock ids and the state of opened locks before begin play.
TEST_F(QuarnProps, PropsSpawnedByTheBuildTakeTheirLocksFromTheLayout)
{
    Dungeon->Layout = MakeTwoFloorLayout(); // doorway 1 carries lock 0
    Dungeon->OpenedLocks = {0};
    UClass* DoorClass = LoadClass<AQuarnDoor>("/QuarnDungeon/Tests/Props/BP_Test_PropDoor.BP_Test_PropDoor_C");
    ASSERT_NE(DoorClass, nullptr);
    // Builds one entry of the spawn queue. What Index means depends on the kind: for a door it is
    // the doorway in the layout, whose lock is looked up, while for a key it is the lock id
    // itself.
    const auto Job = [](EQuarnSpawnKind Kind, UClass* Class, float Y, int32 Index)
    {
        FQuarnSpawnJob Out;
        Out.Kind = Kind;
        Out.ActorClass = Class;
        Out.Transform = FTransform(FVector(0, Y, 0));
        Out.Index = Index;
        Out.bServerOnly = true;
        return Out;
    };
    // Doorway 1 carries lock 0, which is already opened, so the first door must come out open.
    // Doorway 0 has no lock and gives -1. The key's index 3 becomes its LockId directly.
    Dungeon->SpawnQueue = {Job(EQuarnSpawnKind::Door, DoorClass, 0, 1), Job(EQuarnSpawnKind::Door, DoorClass, 500, 0),
                           Job(EQuarnSpawnKind::Key, AQuarnKey::StaticClass(), 1000, 3)};
    // The queue is filled by hand, so the total is set to match its three jobs. The large budget
    // on the next line lets a single call work through all of them.
    Dungeon->TotalBuildWork = 3;
    ASSERT_TRUE(Dungeon->PumpBuildQueue(1e9));
    ASSERT_EQ(Dungeon->SpawnedActors.size(), 3u);

    // The actors are listed in the order of the queue, so positions 0 to 2 are the opened door,
    // the plain door and the key.
    auto* Opened = Cast<AQuarnDoor>(Dungeon->SpawnedActors[0]);
    auto* Plain = Cast<AQuarnDoor>(Dungeon->SpawnedActors[1]);
    auto* Key = Cast<AQuarnKey>(Dungeon->SpawnedActors[2]);
    ASSERT_TRUE(Opened && Plain && Key);
    EXPECT_EQ(Opened->LockId, 0);
    EXPECT_TRUE(Opened->bOpen);
    EXPECT_TRUE(Opened->bUnlocked);
    EXPECT_FLOAT_EQ(Opened->Openness, 1.0f);
    EXPECT_FALSE(Opened->LockMesh->IsVisible());
    EXPECT_FALSE(Opened->IsActorTickEnabled());
    EXPECT_EQ(Plays(Opened->OpenSound), 0);
    EXPECT_EQ(Plain->LockId, -1);
    EXPECT_FALSE(Plain->bOpen);
    EXPECT_EQ(Key->LockId, 3);
    // The glow already has the colour of lock 3, which shows that the id was set before begin play
    // and not patched in afterwards.
    EXPECT_EQ(Key->Glow->LightColor, AQuarnDungeon::GetKeyColor(3).ToFColor(true));
}
