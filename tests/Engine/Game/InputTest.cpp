/*
 * Checks the way from raw key and axis events to bindings, key state and view rotation. InputKey
 * and InputAxis accept or refuse an event and queue it; the next world tick works through the
 * queue, updates the state, runs key bindings and then axis bindings. The tests mostly queue
 * events, call Frame and compare the journal, so the order of strings matters as much as their
 * presence. State carries over between the steps of a test: a key or stick left down goes on
 * giving values until it is released.
 */
#include "InputFixture.h"

#include <gmock/gmock.h>

#include <cmath>
#include <limits>

// The one implementation of the pawn class declared in the fixture header; the SDL tests use the
// same class and must not repeat this.
QUARN_IMPLEMENT_CLASS(AInputTestPawn, "GameTests");

namespace
{
using ::testing::ElementsAre;
using ::testing::IsEmpty;

TEST(InputKeys, KeysAreTheirNamesAndCarryDeviceDetails)
{
    EXPECT_EQ(FKey("t"), EKeys::T);
    // Keys compare without regard to case, yet a key keeps the spelling it was made with.
    EXPECT_EQ(FKey("t").ToString(), "t");
    EXPECT_EQ(FKey(FName("gamepad_lefty")), EKeys::Gamepad_LeftY);
    EXPECT_NE(EKeys::Left, EKeys::LeftShift);
    EXPECT_FALSE(FKey().IsValid());
    // The name "None" counts as no key, the same as a default-made one.
    EXPECT_FALSE(FKey("None").IsValid());
    EXPECT_TRUE(FKey("1").IsValid()); // no device key, still a key

    struct FCase
    {
        FKey Key;
        bool bGamepad, bMouseButton, bAxis, bDelta;
    };
    // The trigger is in here twice, as an axis for its travel and as a button for its press. Mouse
    // axes are deltas, since they report movement; a stick reports a position and is an axis but
    // no delta. The last row is a key without a device, for which each flag is false.
    const FCase Cases[] = {
        {EKeys::W, false, false, false, false},
        {EKeys::SpaceBar, false, false, false, false},
        {EKeys::MouseX, false, false, true, true},
        {EKeys::MouseY, false, false, true, true},
        {EKeys::LeftMouseButton, false, true, false, false},
        {EKeys::Gamepad_LeftY, true, false, true, false},
        {EKeys::Gamepad_RightTriggerAxis, true, false, true, false},
        {EKeys::Gamepad_RightTrigger, true, false, false, false},
        {EKeys::Gamepad_FaceButton_Left, true, false, false, false},
        {FKey("Plan"), false, false, false, false},
    };
    for (const FCase& Case : Cases)
    {
        EXPECT_EQ(Case.Key.IsGamepadKey(), Case.bGamepad) << Case.Key.ToString();
        EXPECT_EQ(Case.Key.IsMouseButton(), Case.bMouseButton) << Case.Key.ToString();
        EXPECT_EQ(Case.Key.IsAxis1D(), Case.bAxis) << Case.Key.ToString();
        EXPECT_EQ(Case.Key.IsDeltaAxis(), Case.bDelta) << Case.Key.ToString();
    }
}

TEST_F(InputWorld, KeyBindingsRunOnTheirEdgeInEventThenBindingOrder)
{
    ASSERT_TRUE(Player->InputKey(EKeys::F, IE_Pressed, 1.0f, false));
    ASSERT_TRUE(Player->InputKey(EKeys::SpaceBar, IE_Pressed, 1.0f, false));
    // Lower case on purpose: it has to reach the binding made with EKeys::E.
    ASSERT_TRUE(Player->InputKey(FKey("e"), IE_Pressed, 1.0f, false));
    // Queued: nothing has happened yet.
    EXPECT_FALSE(Player->IsInputKeyDown(EKeys::F));
    // Events go first, bindings second: the pawn bound SpaceBar before F, but F was pressed first,
    // so both flashes precede the jump.
    EXPECT_THAT(Frame(), ElementsAre("flash A", "flash B", "jump", "use"));
    EXPECT_TRUE(Player->IsInputKeyDown(EKeys::F));
    EXPECT_TRUE(Player->WasInputKeyJustPressed(EKeys::SpaceBar));

    // Held: no edge, no binding.
    EXPECT_THAT(Frame(), IsEmpty());
    EXPECT_TRUE(Player->IsInputKeyDown(EKeys::SpaceBar));
    EXPECT_FALSE(Player->WasInputKeyJustPressed(EKeys::SpaceBar));

    Player->InputKey(EKeys::SpaceBar, IE_Released, 0.0f, false);
    Player->InputKey(EKeys::F, IE_Released, 0.0f, false);
    // F was released as well, but has no release binding; its edge shows in the key state alone.
    EXPECT_THAT(Frame(), ElementsAre("stop jumping"));
    EXPECT_FALSE(Player->IsInputKeyDown(EKeys::SpaceBar));
    EXPECT_TRUE(Player->WasInputKeyJustReleased(EKeys::F));
    // E is still held from the first frame, so it has no release edge.
    EXPECT_FALSE(Player->WasInputKeyJustReleased(EKeys::E));

    // A key tapped twice in one frame runs its bindings twice, and two releases next
    // frame leave it up.
    Player->InputKey(EKeys::SpaceBar, IE_Pressed, 1.0f, false);
    Player->InputKey(EKeys::SpaceBar, IE_Pressed, 1.0f, false);
    EXPECT_THAT(Frame(), ElementsAre("jump", "jump"));
    Player->InputKey(EKeys::SpaceBar, IE_Released, 0.0f, false);
    Player->InputKey(EKeys::SpaceBar, IE_Released, 0.0f, false);
    EXPECT_THAT(Frame(), ElementsAre("stop jumping", "stop jumping"));
    EXPECT_FALSE(Player->IsInputKeyDown(EKeys::SpaceBar));

    // Press and release within one frame: both edges, in order; the key ends up.
    Player->InputKey(EKeys::SpaceBar, IE_Pressed, 1.0f, false);
    Player->InputKey(EKeys::SpaceBar, IE_Released, 0.0f, false);
    EXPECT_THAT(Frame(), ElementsAre("jump", "stop jumping"));
    EXPECT_FALSE(Player->IsInputKeyDown(EKeys::SpaceBar));
    // The press edge is remembered for the frame even though the key is already up again.
    EXPECT_TRUE(Player->WasInputKeyJustPressed(EKeys::SpaceBar));
}

TEST_F(InputWorld, TheControllersBindingsRunBeforeThePawns)
{
    ASSERT_NE(Player->InputComponent, nullptr);
    // The controller's handlers write to the pawn's journal as well, so that one list shows the
    // order between the two components.
    Player->InputComponent->BindKey(EKeys::E, IE_Pressed, [this] { Pawn->Journal.push_back("controller E"); });
    Player->InputComponent->BindKey(EKeys::Tab, IE_Pressed, [this] { Pawn->Journal.push_back("controller Tab"); });
    Player->InputKey(EKeys::E, IE_Pressed, 1.0f, false);
    Player->InputKey(EKeys::Tab, IE_Pressed, 1.0f, false);
    // Nothing is consumed: the pawn still sees E.
    EXPECT_THAT(Frame(), ElementsAre("controller E", "controller Tab", "use"));
}

TEST_F(InputWorld, HeldKeysGiveTheirAxisValueEveryFrame)
{
    Player->InputKey(EKeys::W, IE_Pressed, 1.0f, false);
    for (int32 I = 0; I < 3; ++I)
    {
        EXPECT_THAT(Frame(), ElementsAre("W 1.000")) << I;
    }
    Player->InputKey(EKeys::S, IE_Pressed, 1.0f, false);
    EXPECT_THAT(Frame(), ElementsAre("W 1.000", "S -1.000")); // the binding's scale
    Player->InputKey(EKeys::W, IE_Released, 0.0f, false);
    // Key bindings run ahead of axis bindings. W's axis now gives 0, which the pawn does not note.
    EXPECT_THAT(Frame(), ElementsAre("W up", "S -1.000"));
    // The value read from the component includes the binding's scale, hence -1 for a held S.
    EXPECT_EQ(Pawn->InputComponent->GetAxisKeyValue(EKeys::S), -1.0f);
    EXPECT_EQ(Pawn->InputComponent->GetAxisKeyValue(EKeys::W), 0.0f);
    Player->InputKey(EKeys::S, IE_Released, 0.0f, false);
    EXPECT_THAT(Frame(), IsEmpty());
}

TEST_F(InputWorld, MouseMovementCountsPerFrameAndTurnsTheView)
{
    // Starts near 180 so that the second turn crosses it.
    Player->SetControlRotation(FRotator(0.0f, 170.0f, 0.0f));
    // Samples of one frame add up; the mouse's sensitivity is 0.07 and the yaw scale
    // 2.5: 40 units turn the view by 7 degrees.
    Player->InputAxis(EKeys::MouseX, 10.0f, Delta, 1, false);
    Player->InputAxis(EKeys::MouseX, 30.0f, Delta, 1, false);
    EXPECT_THAT(Frame(), ElementsAre("turn 2.800"));
    EXPECT_NEAR(Player->GetControlRotation().Yaw, 177.0f, 1e-4f);
    // The key state holds the raw sum, 10 + 30, before the sensitivity is applied; the binding got
    // 40 * 0.07 = 2.8.
    EXPECT_FLOAT_EQ(Player->GetInputAnalogKeyState(EKeys::MouseX), 40.0f);

    // No movement next frame: 0, no turn.
    EXPECT_THAT(Frame(), IsEmpty());
    EXPECT_NEAR(Player->GetControlRotation().Yaw, 177.0f, 1e-4f);
    EXPECT_EQ(Player->GetInputAnalogKeyState(EKeys::MouseX), 0.0f);

    // Past 180 the yaw is normalised.
    Player->InputAxis(EKeys::MouseX, 40.0f, Delta, 1, false);
    Frame();
    // 177 + 7 is 184, which is brought back into range as 184 - 360 = -176.
    EXPECT_NEAR(Player->GetControlRotation().Yaw, -176.0f, 1e-4f);

    // Moving the mouse up looks up, and the view stops short of straight up.
    Player->InputAxis(EKeys::MouseY, 20.0f, Delta, 1, false);
    EXPECT_THAT(Frame(), ElementsAre("look 1.400"));
    // 20 units * 0.07 = 1.4, and 1.4 * 2.5 = 3.5 degrees upwards.
    EXPECT_NEAR(Player->GetControlRotation().Pitch, 3.5f, 1e-4f);
    Player->InputAxis(EKeys::MouseY, 1000.0f, Delta, 1, false);
    Frame();
    // 1000 units would add 175 degrees, so the limit of 89.9 decides the result. The -5000 below
    // does the same at the lower end.
    EXPECT_FLOAT_EQ(Player->GetControlRotation().Pitch, 89.9f);
    Player->InputAxis(EKeys::MouseY, -5000.0f, Delta, 1, false);
    Frame();
    EXPECT_FLOAT_EQ(Player->GetControlRotation().Pitch, -89.9f);
}

TEST_F(InputWorld, GamepadAxesKeepTheirValueAndPassTheDeadZone)
{
    // Sticks have a dead zone of 0.25, the rest of the travel stretched to 0..1.
    const std::pair<float, float> Stick[] = {{0.2f, 0.0f},   {0.25f, 0.0f},   {-0.25f, 0.0f}, {0.5f, 1.0f / 3.0f},
                                             {1.0f, 1.0f},   {-0.625f, -0.5f}, {-1.0f, -1.0f}, {0.0f, 0.0f}};
    for (const auto& [Raw, Seen] : Stick)
    {
        Player->InputAxis(EKeys::Gamepad_LeftY, Raw, Delta, 1, true);
        Frame();
        // What the binding sees is (|raw| - 0.25) / 0.75 with the sign put back: 0.5 gives 0.25 /
        // 0.75 = 0.333, and -0.625 gives -0.375 / 0.75 = -0.5. At 0.25 exactly the result is still
        // 0.
        EXPECT_NEAR(Pawn->InputComponent->GetAxisKeyValue(EKeys::Gamepad_LeftY), Seen, 1e-6f) << Raw;
        // The dead zone shapes the binding's value; the key state keeps the raw sample.
        EXPECT_FLOAT_EQ(Player->GetInputAnalogKeyState(EKeys::Gamepad_LeftY), Raw);
    }

    // One sample holds until the next: the stick stays pushed.
    Player->InputAxis(EKeys::Gamepad_LeftY, 1.0f, Delta, 1, true);
    for (int32 I = 0; I < 3; ++I)
    {
        EXPECT_THAT(Frame(), ElementsAre("fwd 1.000")) << I;
    }
    // The last sample of a frame counts.
    Player->InputAxis(EKeys::Gamepad_LeftY, 0.4f, Delta, 1, true);
    // Stick samples replace one another instead of adding up like the mouse's. A sum of 0.4 would
    // have left "fwd 0.200".
    Player->InputAxis(EKeys::Gamepad_LeftY, 0.0f, Delta, 1, true);
    EXPECT_THAT(Frame(), IsEmpty());

    // Triggers have no dead zone; properties can be changed, and broken ones are not
    // taken.
    Player->InputAxis(EKeys::Gamepad_RightTriggerAxis, 0.1f, Delta, 1, true);
    EXPECT_THAT(Frame(), ElementsAre("trig 0.100"));
    // The pair is dead zone, then sensitivity. The trigger still stands at 0.1, inside the new
    // dead zone of 0.5, so the change takes effect without a new sample.
    Player->PlayerInput->SetAxisProperties(EKeys::Gamepad_RightTriggerAxis, {0.5f, 2.0f});
    EXPECT_THAT(Frame(), IsEmpty());
    Player->InputAxis(EKeys::Gamepad_RightTriggerAxis, 0.75f, Delta, 1, true);
    // (0.75 - 0.5) / 0.5 = 0.5, times the sensitivity of 2 gives 1.
    EXPECT_THAT(Frame(), ElementsAre("trig 1.000"));
    Player->PlayerInput->SetAxisProperties(EKeys::Gamepad_RightTriggerAxis,
                                           {std::numeric_limits<float>::quiet_NaN(), INFINITY});
    // The raw 0.75 comes through as it would with no dead zone and a sensitivity of 1. Keeping the
    // former properties would have given 1.000 again.
    EXPECT_THAT(Frame(), ElementsAre("trig 0.750"));
    // A dead zone of 1 leaves no travel to stretch. The result must be a plain 0, since a NaN
    // would be noted in the journal.
    Player->PlayerInput->SetAxisProperties(EKeys::Gamepad_RightTriggerAxis, {1.0f, 1.0f});
    EXPECT_THAT(Frame(), IsEmpty());
}

TEST_F(InputWorld, FlushingLetsGoOfEveryKeyAndAxisAtTheNextPass)
{
    Player->InputKey(EKeys::W, IE_Pressed, 1.0f, false);
    Player->InputAxis(EKeys::Gamepad_LeftY, 1.0f, Delta, 1, true);
    Frame();
    // A press still waiting is let go too.
    Player->InputKey(EKeys::SpaceBar, IE_Pressed, 1.0f, false);
    Player->FlushPressedKeys();
    // The waiting press is run first, then the releases, so SpaceBar gets both of its edges. The
    // stick is back at 0 in the same pass and leaves no "fwd" entry.
    EXPECT_THAT(Frame(), ElementsAre("jump", "stop jumping", "W up"));
    EXPECT_FALSE(Player->IsInputKeyDown(EKeys::W));
    EXPECT_FALSE(Player->IsInputKeyDown(EKeys::SpaceBar));
    EXPECT_EQ(Player->GetInputAnalogKeyState(EKeys::Gamepad_LeftY), 0.0f);
    // Nothing left to let go of.
    Player->FlushPressedKeys();
    // With everything up already, a second flush queues no releases.
    EXPECT_EQ(Player->PlayerInput->GetQueuedEventCount(), 0);
}

TEST_F(InputWorld, APawnBindsOncePerPossessionAndNotAfterIt)
{
    EXPECT_EQ(Pawn->SetupCount, 1);
    UInputComponent* First = Pawn->InputComponent;
    ASSERT_NE(First, nullptr);
    // Possessing the pawn it already has must not bind again, or handlers would run twice for one
    // press.
    Player->Possess(Pawn);
    EXPECT_EQ(Pawn->SetupCount, 1);

    Player->UnPossess();
    EXPECT_EQ(Pawn->InputComponent, nullptr);
    // The component is destroyed with the possession, not kept for the next one; First is tested
    // here but no longer used.
    EXPECT_FALSE(IsValid(First));
    Player->InputKey(EKeys::F, IE_Pressed, 1.0f, false);
    EXPECT_THAT(Frame(), IsEmpty());
    EXPECT_TRUE(Player->IsInputKeyDown(EKeys::F)); // the player still holds it

    Player->Possess(Pawn);
    EXPECT_EQ(Pawn->SetupCount, 2);
    // F is still held from the time without a pawn, so it is let go before the new press. The
    // release has no binding and leaves no entry.
    Player->InputKey(EKeys::F, IE_Released, 0.0f, false);
    Player->InputKey(EKeys::F, IE_Pressed, 1.0f, false);
    EXPECT_THAT(Frame(), ElementsAre("flash A", "flash B"));

    // A pawn destroyed by one of its own handlers runs nothing more.
    Pawn->InputComponent->BindKey(EKeys::G, IE_Pressed, [this] { Pawn->Destroy(); });
    // G comes first in the queue, so E and the mouse movement are handled when the pawn is already
    // destroyed: neither "use" nor a turn may follow.
    Player->InputKey(EKeys::G, IE_Pressed, 1.0f, false);
    Player->InputKey(EKeys::E, IE_Pressed, 1.0f, false);
    Player->InputAxis(EKeys::MouseX, 10.0f, Delta, 1, false);
    const float Yaw = Player->GetControlRotation().Yaw;
    // Frame still reads the pawn's journal, which works because a destroyed object stays in memory
    // until the purge below.
    EXPECT_THAT(Frame(), IsEmpty());
    EXPECT_EQ(Player->GetControlRotation().Yaw, Yaw);
    PurgePendingKillObjects();
    Player->InputKey(EKeys::E, IE_Pressed, 1.0f, false);
    // Ticks the world directly, because Frame would reach for the purged pawn. The player must get
    // through a press with no pawn behind it.
    World->Tick(Delta);
}

TEST_F(InputWorld, BadInputIsRefusedAndLeavesNoTrace)
{
    EXPECT_FALSE(Player->InputKey(FKey(), IE_Pressed, 1.0f, false));
    // An event value outside the handled kinds is refused, even with a valid key.
    EXPECT_FALSE(Player->InputKey(EKeys::W, static_cast<EInputEvent>(7), 1.0f, false));
    EXPECT_FALSE(Player->InputAxis(EKeys::MouseX, std::numeric_limits<float>::quiet_NaN(), Delta, 1, false));
    EXPECT_FALSE(Player->InputAxis(EKeys::Gamepad_LeftY, INFINITY, Delta, 1, true));
    EXPECT_FALSE(Player->InputAxis(FKey(), 1.0f, Delta, 1, false));
    // A press whose amount is not a number still presses, with value 1.
    EXPECT_TRUE(Player->InputKey(EKeys::W, IE_Pressed, std::numeric_limits<float>::quiet_NaN(), false));
    EXPECT_THAT(Frame(), ElementsAre("W 1.000"));
    // W is let go so that its axis entry does not turn up in the checks below.
    Player->InputKey(EKeys::W, IE_Released, 0.0f, false);
    Frame();

    // NaN view input is dropped.
    const FRotator Before = Player->GetControlRotation();
    Pawn->AddControllerYawInput(std::numeric_limits<float>::quiet_NaN());
    Frame();
    // Compared exactly: the NaN must not have touched the rotation, as it would stay in it from
    // then on.
    EXPECT_EQ(Player->GetControlRotation(), Before);

    // A controller that is not local takes no input.
    Player->bIsLocalPlayer = false;
    EXPECT_FALSE(Player->InputKey(EKeys::E, IE_Pressed, 1.0f, false));
    EXPECT_FALSE(Player->InputAxis(EKeys::MouseX, 1.0f, Delta, 1, false));
    Player->bIsLocalPlayer = true;

    // The queue is bounded; a pass empties it.
    for (int32 I = 0; I < UPlayerInput::MaxQueuedEvents; ++I)
    {
        // Samples of 0 take up room in the queue without turning the view, so the frame below can
        // be expected empty.
        ASSERT_TRUE(Player->InputAxis(EKeys::MouseX, 0.0f, Delta, 1, false));
    }
    EXPECT_FALSE(Player->InputKey(EKeys::E, IE_Pressed, 1.0f, false));
    // The refused press is lost, not kept back: E does not run here and has to be pressed again.
    EXPECT_THAT(Frame(), IsEmpty());
    EXPECT_TRUE(Player->InputKey(EKeys::E, IE_Pressed, 1.0f, false));
    EXPECT_THAT(Frame(), ElementsAre("use"));
}

TEST(InputBindings, BindingsWithoutKeyHandlerOrObjectAreNotMade)
{
    UInputComponent* Input = NewObject<UInputComponent>();
    Input->BindKey(FKey(), IE_Pressed, [] {});
    // An empty std::function would throw when called, so it has to be turned away when the binding
    // is made.
    Input->BindKey(EKeys::E, IE_Pressed, std::function<void()>());
    Input->BindKey(EKeys::E, static_cast<EInputEvent>(9), [] {});
    // The cast gives the null pointer a type, which selects the overload taking an object and a
    // method.
    Input->BindKey(EKeys::E, IE_Pressed, static_cast<AInputTestPawn*>(nullptr), &AInputTestPawn::Jump);
    Input->BindAxisKey(FKey(), [](float) {});
    Input->BindAxisKey(EKeys::MouseX, std::function<void(float)>());
    EXPECT_FALSE(Input->HasBindings());
    // The counterpart to the refusals above: a complete binding does count.
    Input->BindKey(EKeys::E, IE_Pressed, [] {});
    EXPECT_TRUE(Input->HasBindings());
    Input->ClearBindings();
    EXPECT_FALSE(Input->HasBindings());
    Input->MarkPendingKill();
    PurgePendingKillObjects();
}

TEST_F(InputWorld, MovementInputAddsUpUntilConsumed)
{
    Pawn->AddMovementInput(FVector(1, 0, 0), 0.5f);
    Pawn->AddMovementInput(FVector(0, 1, 0), -1.0f, true);
    Pawn->AddMovementInput(FVector(1, 0, 0), std::numeric_limits<float>::quiet_NaN());
    // 1 * 0.5 in X and 1 * -1 in Y; the NaN scale adds nothing. The sum is not cut to unit length,
    // being about 1.118 long.
    EXPECT_EQ(Pawn->GetPendingMovementInputVector(), FVector(0.5f, -1.0f, 0.0f));
    EXPECT_EQ(Pawn->ConsumeMovementInputVector(), FVector(0.5f, -1.0f, 0.0f));
    // Consuming hands the vector over and empties it, so one movement is not applied twice; the
    // last one stays readable.
    EXPECT_EQ(Pawn->GetPendingMovementInputVector(), FVector::ZeroVector);
    EXPECT_EQ(Pawn->GetLastMovementInputVector(), FVector(0.5f, -1.0f, 0.0f));
}
} // namespace
