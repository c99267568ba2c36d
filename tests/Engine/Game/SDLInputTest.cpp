/*
 * Checks that SDL events turn into the same engine input as direct calls on the player controller.
 * Small helpers build SDL events; they go either through SDL's queue and Poll, which finds the
 * player from the world, or straight to HandleEvent with a player given. Both end in the
 * controller's queue, so a world tick has to follow before key state or journal show anything. The
 * fixture adds SDL start-up and shutdown around the input world and also puts back the engine's
 * exit request. Controllers exist here as ids in events; no device is needed.
 */
#include "Game/SDLInput.h"

#include "InputFixture.h"

#include <gmock/gmock.h>

#include <SDL.h>

#include <cstdlib>
#include <functional>

namespace
{
using ::testing::ElementsAre;
using ::testing::IsEmpty;

SDL_Event KeyEvent(SDL_Scancode Code, bool bDown, bool bRepeat = false)
{
    SDL_Event E{};
    E.type = bDown ? SDL_KEYDOWN : SDL_KEYUP;
    E.key.state = bDown ? SDL_PRESSED : SDL_RELEASED;
    // SDL marks the key-downs it makes for a held key this way; they must not count as new
    // presses.
    E.key.repeat = bRepeat ? 1 : 0;
    E.key.keysym.scancode = Code;
    return E;
}

// The id in Which tells a real mouse from SDL_TOUCH_MOUSEID, which SDL puts on mouse events it
// derives from touch. SDL's Y grows downwards, so a negative value is a movement up.
SDL_Event MouseMotion(int32 X, int32 Y, Uint32 Which = 0)
{
    SDL_Event E{};
    E.type = SDL_MOUSEMOTION;
    E.motion.which = Which;
    E.motion.xrel = X;
    E.motion.yrel = Y;
    return E;
}

SDL_Event MouseButton(Uint8 Button, bool bDown, Uint32 Which = 0)
{
    SDL_Event E{};
    E.type = bDown ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    E.button.which = Which;
    E.button.button = Button;
    E.button.state = bDown ? SDL_PRESSED : SDL_RELEASED;
    return E;
}

// The default pad id matches that of PadAxis and PadRemoved, so the helpers speak of the same
// controller unless told otherwise.
SDL_Event PadButton(SDL_GameControllerButton Button, bool bDown, SDL_JoystickID Pad = 3)
{
    SDL_Event E{};
    E.type = bDown ? SDL_CONTROLLERBUTTONDOWN : SDL_CONTROLLERBUTTONUP;
    E.cbutton.which = Pad;
    E.cbutton.button = static_cast<Uint8>(Button);
    E.cbutton.state = bDown ? SDL_PRESSED : SDL_RELEASED;
    return E;
}

SDL_Event PadAxis(SDL_GameControllerAxis Axis, Sint16 Value, SDL_JoystickID Pad = 3)
{
    SDL_Event E{};
    E.type = SDL_CONTROLLERAXISMOTION;
    E.caxis.which = Pad;
    E.caxis.axis = static_cast<Uint8>(Axis);
    E.caxis.value = Value;
    return E;
}

SDL_Event PadRemoved(SDL_JoystickID Pad = 3)
{
    SDL_Event E{};
    E.type = SDL_CONTROLLERDEVICEREMOVED;
    // For a removal SDL puts the instance id here, the same id that button and axis events carry.
    E.cdevice.which = Pad;
    return E;
}

class SDLInputWorld : public InputWorld
{
protected:
    void SetUp() override
    {
        // No sound device, no display: SDL runs its queue and controllers only.
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        // Runs after the drivers are named and before SDL starts, since SDL reads these variables
        // when its subsystems start.
        InputWorld::SetUp();
        FString Error;
        ASSERT_TRUE(Input.Initialize(&Error)) << Error;
        // Starting SDL can queue events of its own. They are thrown away so that the first poll
        // sees just what the test pushed.
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    }

    void TearDown() override
    {
        Input.Shutdown();
        // The exit request is not part of the fixture, so the quit test would otherwise leave it
        // set for the tests after it.
        ResetEngineExitRequest();
        InputWorld::TearDown();
    }

    // Pushes the events through SDL's own queue, polls as the launcher does, plays a
    // frame.
    std::vector<std::string> PushAndPlay(const std::vector<SDL_Event>& Events)
    {
        // Taken by value because SDL_PushEvent wants a pointer to a non-const event.
        for (SDL_Event E : Events)
        {
            // 1 means queued; 0 would mean a filter dropped the event, and a negative value is an
            // error.
            EXPECT_EQ(SDL_PushEvent(&E), 1) << SDL_GetError();
        }
        Input.Poll(World);
        return Frame();
    }

    FSDLInput Input;
};

TEST(SDLInputKeys, DevicesMapToTheEnginesKeyNames)
{
    // Both Enter keys may share one engine name, as the keypad's shows. F1 stands for keys without
    // a match, whose invalid key prints as "None".
    const std::pair<SDL_Scancode, const char*> Keyboard[] = {
        {SDL_SCANCODE_W, "W"},          {SDL_SCANCODE_A, "A"},         {SDL_SCANCODE_Z, "Z"},
        {SDL_SCANCODE_UP, "Up"},        {SDL_SCANCODE_DOWN, "Down"},   {SDL_SCANCODE_LEFT, "Left"},
        {SDL_SCANCODE_RIGHT, "Right"},  {SDL_SCANCODE_LSHIFT, "LeftShift"}, {SDL_SCANCODE_SPACE, "SpaceBar"},
        {SDL_SCANCODE_TAB, "Tab"},      {SDL_SCANCODE_1, "One"},       {SDL_SCANCODE_9, "Nine"},
        {SDL_SCANCODE_0, "Zero"},       {SDL_SCANCODE_KP_ENTER, "Enter"}, {SDL_SCANCODE_F1, "None"},
    };
    for (const auto& [Code, Name] : Keyboard)
    {
        EXPECT_EQ(FSDLInput::KeyFromScancode(Code).ToString(), Name) << Code;
    }
    // Values outside SDL's scancode range must give an invalid key instead of a read past the
    // table's ends.
    EXPECT_FALSE(FSDLInput::KeyFromScancode(-1).IsValid());
    EXPECT_FALSE(FSDLInput::KeyFromScancode(100000).IsValid());
    EXPECT_EQ(FSDLInput::KeyFromMouseButton(SDL_BUTTON_LEFT), EKeys::LeftMouseButton);
    EXPECT_EQ(FSDLInput::KeyFromMouseButton(SDL_BUTTON_X2), EKeys::ThumbMouseButton2);
    EXPECT_FALSE(FSDLInput::KeyFromMouseButton(9).IsValid());
    // Face buttons are named by position, not by letter: A is the bottom one and X the left one.
    EXPECT_EQ(FSDLInput::KeyFromControllerButton(SDL_CONTROLLER_BUTTON_A), EKeys::Gamepad_FaceButton_Bottom);
    EXPECT_EQ(FSDLInput::KeyFromControllerButton(SDL_CONTROLLER_BUTTON_X), EKeys::Gamepad_FaceButton_Left);
    EXPECT_EQ(FSDLInput::KeyFromControllerButton(SDL_CONTROLLER_BUTTON_DPAD_LEFT), EKeys::Gamepad_DPad_Left);
    EXPECT_FALSE(FSDLInput::KeyFromControllerButton(SDL_CONTROLLER_BUTTON_GUIDE).IsValid());
    EXPECT_EQ(FSDLInput::KeyFromControllerAxis(SDL_CONTROLLER_AXIS_LEFTY), EKeys::Gamepad_LeftY);
    EXPECT_EQ(FSDLInput::KeyFromControllerAxis(SDL_CONTROLLER_AXIS_TRIGGERRIGHT), EKeys::Gamepad_RightTriggerAxis);
    // SDL_CONTROLLER_AXIS_MAX is the number of axes, one past the last real one.
    EXPECT_FALSE(FSDLInput::KeyFromControllerAxis(SDL_CONTROLLER_AXIS_MAX).IsValid());
}

// The same play, once from SDL's queue and once from the calls simulated input
// makes: the bindings and the key state cannot tell them apart.
TEST_F(SDLInputWorld, SDLEventsAndSimulatedInputAreIndistinguishable)
{
    // Turns key state, raw axis values and view into strings, so both runs can be compared as a
    // whole. It reads Player through the fixture at the time of the call and so follows the new
    // player after the restart.
    const auto Snapshot = [this]
    {
        std::vector<std::string> Out;
        for (const FKey& Key : {EKeys::W, EKeys::F, EKeys::LeftMouseButton, EKeys::Gamepad_FaceButton_Bottom,
                                EKeys::Gamepad_RightTrigger})
        {
            Out.push_back(Printf("%s down=%d just=%d", Key.ToString().c_str(), Player->IsInputKeyDown(Key),
                                 Player->WasInputKeyJustPressed(Key)));
        }
        for (const FKey& Key : {EKeys::MouseX, EKeys::MouseY, EKeys::Gamepad_LeftY, EKeys::Gamepad_RightTriggerAxis})
        {
            Out.push_back(Printf("%s=%.4f", Key.ToString().c_str(), Player->GetInputAnalogKeyState(Key)));
        }
        Out.push_back(Printf("yaw=%.4f pitch=%.4f", Player->GetControlRotation().Yaw,
                             Player->GetControlRotation().Pitch));
        return Out;
    };

    std::vector<std::vector<std::string>> FromSDL;
    FromSDL.push_back(PushAndPlay({KeyEvent(SDL_SCANCODE_W, true), KeyEvent(SDL_SCANCODE_F, true),
                                   KeyEvent(SDL_SCANCODE_F, true, true), MouseMotion(10, -5),
                                   MouseButton(SDL_BUTTON_LEFT, true), PadAxis(SDL_CONTROLLER_AXIS_LEFTY, -32767),
                                   PadAxis(SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 32767),
                                   PadButton(SDL_CONTROLLER_BUTTON_A, true)}));
    FromSDL.push_back(Snapshot());
    // A frame without events shows what lasts: keys and sticks hold, while mouse movement falls
    // back to 0.
    FromSDL.push_back(PushAndPlay({}));
    FromSDL.push_back(Snapshot());
    FromSDL.push_back(PushAndPlay({KeyEvent(SDL_SCANCODE_W, false), KeyEvent(SDL_SCANCODE_F, false),
                                   MouseButton(SDL_BUTTON_LEFT, false), PadAxis(SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 0),
                                   PadButton(SDL_CONTROLLER_BUTTON_A, false), PadAxis(SDL_CONTROLLER_AXIS_LEFTY, 0)}));
    FromSDL.push_back(Snapshot());

    // The start again, for the simulated run.
    TearDown();
    // SetUp and TearDown are called by hand to get a new world and player; GoogleTest still runs
    // its own TearDown at the end. FromSDL survives because it holds nothing but strings.
    SetUp();
    std::vector<std::vector<std::string>> Simulated;
    Player->InputKey(EKeys::W, IE_Pressed, 1.0f, false);
    Player->InputKey(EKeys::F, IE_Pressed, 1.0f, false);
    Player->InputAxis(EKeys::MouseX, 10.0f, Delta, 1, false);
    // Positive here against -5 in the SDL event, because the engine counts upwards. The stick's
    // 1.0 stands for -32767 in the same way.
    Player->InputAxis(EKeys::MouseY, 5.0f, Delta, 1, false);
    Player->InputKey(EKeys::LeftMouseButton, IE_Pressed, 1.0f, false);
    Player->InputAxis(EKeys::Gamepad_LeftY, 1.0f, Delta, 1, true);
    Player->InputAxis(EKeys::Gamepad_RightTriggerAxis, 1.0f, Delta, 1, true);
    // One SDL trigger event yields two engine events, the axis value and then the button press, so
    // the simulated run has to make both in this order.
    Player->InputKey(EKeys::Gamepad_RightTrigger, IE_Pressed, 1.0f, true);
    Player->InputKey(EKeys::Gamepad_FaceButton_Bottom, IE_Pressed, 1.0f, true);
    Simulated.push_back(Frame());
    Simulated.push_back(Snapshot());
    Simulated.push_back(Frame());
    Simulated.push_back(Snapshot());
    Player->InputKey(EKeys::W, IE_Released, 0.0f, false);
    Player->InputKey(EKeys::F, IE_Released, 0.0f, false);
    Player->InputKey(EKeys::LeftMouseButton, IE_Released, 0.0f, false);
    Player->InputAxis(EKeys::Gamepad_RightTriggerAxis, 0.0f, Delta, 1, true);
    Player->InputKey(EKeys::Gamepad_RightTrigger, IE_Released, 0.0f, true);
    Player->InputKey(EKeys::Gamepad_FaceButton_Bottom, IE_Released, 0.0f, true);
    Player->InputAxis(EKeys::Gamepad_LeftY, 0.0f, Delta, 1, true);
    Simulated.push_back(Frame());
    Simulated.push_back(Snapshot());

    EXPECT_EQ(FromSDL, Simulated);
    // And what they did: the key repeat added nothing, the mouse moved up 5, the stick
    // pushed up, the trigger pulled past its threshold.
    EXPECT_THAT(FromSDL[0], ElementsAre("flash A", "flash B", "flash A", "flash A", "jump", "turn 0.700",
                                        "look 0.350", "fwd 1.000", "trig 1.000", "W 1.000"));
    EXPECT_THAT(FromSDL[2], ElementsAre("fwd 1.000", "trig 1.000", "W 1.000"));
    EXPECT_THAT(FromSDL[4], ElementsAre("W up", "trigger up"));
    // 0.7 * 2.5 = 1.75 and 0.35 * 2.5 = 0.875.
    EXPECT_EQ(FromSDL[1].back(), "yaw=1.7500 pitch=0.8750");
}

TEST_F(SDLInputWorld, TriggerButtonsFollowTheThresholdAndSticksCountUpwards)
{
    // Trigger travel in SDL units and whether the button is down afterwards (the
    // threshold, 0.12 of the travel, lies at 3932).
    const std::pair<Sint16, bool> Travel[] = {{0, false},    {3000, false}, {3900, false}, {6000, true},
                                              {32767, true}, {3900, false}, {0, false},    {-100, false}};
    int32 Presses = 0;
    int32 Releases = 0;
    for (const auto& [Value, bDown] : Travel)
    {
        // Goes to the player directly, without SDL's queue; the frame after it works the event in
        // before the state is read.
        Input.HandleEvent(PadAxis(SDL_CONTROLLER_AXIS_TRIGGERRIGHT, Value), Player);
        Frame();
        EXPECT_EQ(Player->IsInputKeyDown(EKeys::Gamepad_RightTrigger), bDown) << Value;
        Presses += Player->WasInputKeyJustPressed(EKeys::Gamepad_RightTrigger) ? 1 : 0;
        Releases += Player->WasInputKeyJustReleased(EKeys::Gamepad_RightTrigger) ? 1 : 0;
        // The raw -100 at the end must come out as 0, since a trigger has no negative travel.
        EXPECT_GE(Player->GetInputAnalogKeyState(EKeys::Gamepad_RightTriggerAxis), 0.0f);
    }
    // The trigger crosses the threshold once each way, at 6000 and on the way back at 3900. Going
    // on from 6000 to 32767 must not press again.
    EXPECT_EQ(Presses, 1);
    EXPECT_EQ(Releases, 1);

    // Raw values are divided by 32767 and the Y axes flipped. -32768 would give 1.00003, outside
    // the tolerance, so it has to be cut to 1; 16384 gives 0.500015, which is why a plain 0.5
    // would not match.
    const std::pair<Sint16, float> Sticks[] = {{-32768, 1.0f}, {32767, -1.0f}, {16384, -0.50002f}, {0, 0.0f}};
    for (const auto& [Raw, Up] : Sticks)
    {
        Input.HandleEvent(PadAxis(SDL_CONTROLLER_AXIS_LEFTY, Raw), Player);
        Input.HandleEvent(PadAxis(SDL_CONTROLLER_AXIS_RIGHTY, Raw), Player);
        Input.HandleEvent(PadAxis(SDL_CONTROLLER_AXIS_LEFTX, Raw), Player);
        Frame();
        EXPECT_NEAR(Player->GetInputAnalogKeyState(EKeys::Gamepad_LeftY), Up, 1e-5f) << Raw;
        EXPECT_NEAR(Player->GetInputAnalogKeyState(EKeys::Gamepad_RightY), Up, 1e-5f) << Raw;
        // X is not flipped, so it is the opposite of what the Y axes give for the same raw value.
        EXPECT_NEAR(Player->GetInputAnalogKeyState(EKeys::Gamepad_LeftX), -Up, 1e-5f) << Raw;
    }
    // Past the stick's dead zone of 0.25 the bindings see the stretched value.
    Input.HandleEvent(PadAxis(SDL_CONTROLLER_AXIS_LEFTY, -16384), Player);
    // About 0.50002 is left after the division, and (0.50002 - 0.25) / 0.75 is 0.333. The -6000
    // below is about 0.183, inside the dead zone.
    EXPECT_THAT(Frame(), ElementsAre("fwd 0.333"));
    Input.HandleEvent(PadAxis(SDL_CONTROLLER_AXIS_LEFTY, -6000), Player);
    EXPECT_THAT(Frame(), IsEmpty());
}

TEST_F(SDLInputWorld, ALostControllerLetsGoOfItsButtonsAndSticks)
{
    Input.HandleEvent(PadButton(SDL_CONTROLLER_BUTTON_A, true), Player);
    Input.HandleEvent(PadAxis(SDL_CONTROLLER_AXIS_LEFTY, -32767), Player);
    Input.HandleEvent(PadAxis(SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 32767), Player);
    Input.HandleEvent(PadButton(SDL_CONTROLLER_BUTTON_B, true, 4), Player); // another pad
    Frame();
    ASSERT_TRUE(Player->IsInputKeyDown(EKeys::Gamepad_FaceButton_Bottom));
    Input.HandleEvent(PadRemoved(3), Player);
    // The bottom button is released too, but has no release binding, so the trigger's is the one
    // entry.
    EXPECT_THAT(Frame(), ElementsAre("trigger up"));
    EXPECT_FALSE(Player->IsInputKeyDown(EKeys::Gamepad_FaceButton_Bottom));
    EXPECT_FALSE(Player->IsInputKeyDown(EKeys::Gamepad_RightTrigger));
    EXPECT_EQ(Player->GetInputAnalogKeyState(EKeys::Gamepad_LeftY), 0.0f);
    EXPECT_EQ(Player->GetInputAnalogKeyState(EKeys::Gamepad_RightTriggerAxis), 0.0f);
    // Pad 4 is still there, so its button stays down: the adapter has to keep track of what is
    // held by pad.
    EXPECT_TRUE(Player->IsInputKeyDown(EKeys::Gamepad_FaceButton_Right));
    // A pad never seen: nothing to let go of.
    Input.HandleEvent(PadRemoved(99), Player);
    EXPECT_THAT(Frame(), IsEmpty());
}

TEST_F(SDLInputWorld, LostFocusQuitAndOtherEventsTakeTheirOwnWay)
{
    PushAndPlay({KeyEvent(SDL_SCANCODE_W, true), PadAxis(SDL_CONTROLLER_AXIS_LEFTY, -32767)});
    ASSERT_TRUE(Player->IsInputKeyDown(EKeys::W));

    std::vector<Uint32> Others;
    Input.OnOtherEvent = [&Others](const SDL_Event& E) { Others.push_back(E.type); };
    SDL_Event Focus{};
    Focus.type = SDL_WINDOWEVENT;
    Focus.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
    SDL_Event User{};
    User.type = SDL_USEREVENT;
    // Losing focus lets go of what is held, as key-up events may go to another window from then
    // on. W's axis is silent in the same frame.
    EXPECT_THAT(PushAndPlay({Focus, User}), ElementsAre("W up"));
    EXPECT_FALSE(Player->IsInputKeyDown(EKeys::W));
    EXPECT_EQ(Player->GetInputAnalogKeyState(EKeys::Gamepad_LeftY), 0.0f);
    // The focus event is acted on and still passed to the handler; W's key event had no part in
    // this list.
    EXPECT_THAT(Others, ElementsAre(Uint32(SDL_WINDOWEVENT), Uint32(SDL_USEREVENT)));

    // Touch-made mouse events are the touch's, not the mouse's.
    EXPECT_THAT(PushAndPlay({MouseMotion(30, 0, SDL_TOUCH_MOUSEID), MouseButton(SDL_BUTTON_LEFT, true, SDL_TOUCH_MOUSEID)}),
                IsEmpty());

    // Checked beforehand, so that the request seen below must come from the quit event.
    EXPECT_FALSE(IsEngineExitRequested());
    SDL_Event Quit{};
    Quit.type = SDL_QUIT;
    PushAndPlay({Quit});
    EXPECT_TRUE(IsEngineExitRequested());
}

TEST_F(SDLInputWorld, InputWithoutALocalPlayerIsDropped)
{
    Player->bIsLocalPlayer = false;
    PushAndPlay({KeyEvent(SDL_SCANCODE_E, true)});
    Player->bIsLocalPlayer = true;
    // The event was taken from SDL's queue and dropped, not saved up: E does not run once the
    // player is local again.
    EXPECT_THAT(Frame(), IsEmpty());
    EXPECT_FALSE(Player->IsInputKeyDown(EKeys::E));
    // A missing world or player is allowed, and the calls below have nothing to deliver to. They
    // pass by returning normally.
    Input.Poll(nullptr);
    Input.HandleEvent(KeyEvent(SDL_SCANCODE_E, true), nullptr);
    Input.HandleEvent(PadRemoved(3), nullptr);
}
} // namespace
