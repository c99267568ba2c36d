/*
 * Drains SDL's event queue and turns keyboard, mouse and game controller events into key and axis
 * input for the first local player controller. Initialize must succeed before Poll does anything,
 * and Shutdown closes the open controllers. Poll passes each event to HandleEvent, which deals
 * with quitting, focus and devices itself and gives the rest to Translate; what neither consumes
 * goes to OnOtherEvent. Pads remembers, per SDL instance id, the handle, the buttons held and the
 * last axis values, so that a controller that is unplugged can be let go of cleanly.
 */
#include "Game/SDLInput.h"

#include "Game/GameFramework.h"

#include <SDL.h>

#include <algorithm>

namespace
{
// Used for both start and quit: SDL counts references per subsystem, so the two calls must name
// the same set.
constexpr Uint32 Subsystems = SDL_INIT_EVENTS | SDL_INIT_GAMECONTROLLER;

// -32768..32767 to -1..1.
float StickValue(Sint16 Raw)
{
    // The raw range is lopsided: -32768 / 32767 is slightly below -1, and the clamp brings it back
    // to exactly -1.
    return std::clamp(static_cast<float>(Raw) / 32767.0f, -1.0f, 1.0f);
}
} // namespace

FSDLInput::~FSDLInput()
{
    Shutdown();
}

// Calling it again after success does nothing, so the subsystems are taken only once. After a
// failure bInitialized stays false, so a later call tries again and Shutdown has nothing to undo.
bool FSDLInput::Initialize(FString* OutError)
{
    if (bInitialized)
    {
        return true;
    }
    // No window may have focus (a headless run): controllers are read all the same.
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    if (SDL_InitSubSystem(Subsystems) != 0)
    {
        if (OutError)
        {
            *OutError = FString("SDL input cannot start: ") + SDL_GetError();
        }
        return false;
    }
    bInitialized = true;
    return true;
}

void FSDLInput::Shutdown()
{
    if (!bInitialized)
    {
        return;
    }
    // Controllers are closed before the subsystem that owns them quits.
    for (auto& [Id, Pad] : Pads)
    {
        // An entry has no handle when a button or axis event created it without a device having
        // been opened for that id.
        if (Pad.Handle)
        {
            SDL_GameControllerClose(Pad.Handle);
        }
    }
    Pads.clear();
    SDL_QuitSubSystem(Subsystems);
    bInitialized = false;
}

void FSDLInput::Poll(UWorld* World)
{
    if (!bInitialized)
    {
        return;
    }
    APlayerController* Controller = World ? World->GetFirstPlayerController() : nullptr;
    // A controller that is not local is treated as none. Events are still drained and pad state
    // still tracked, but no input is delivered.
    if (Controller && !Controller->IsLocalController())
    {
        Controller = nullptr;
    }
    // Kept for the axis samples Translate and ReleasePad send during this poll.
    FrameDeltaSeconds = World ? World->GetDeltaSeconds() : 0.0f;
    SDL_Event Event;
    while (SDL_PollEvent(&Event) == 1)
    {
        HandleEvent(Event, Controller);
    }
}

// Cases that return have consumed the event; those that break pass it on to OnOtherEvent. Losing
// focus flushes the keys and is still passed on, as are all other window events.
void FSDLInput::HandleEvent(const SDL_Event& Event, APlayerController* Controller)
{
    switch (Event.type)
    {
    case SDL_QUIT:
        RequestEngineExit("the window was closed");
        return;
    case SDL_WINDOWEVENT:
        // Keys let go while another window has focus would otherwise stay down.
        if (Event.window.event == SDL_WINDOWEVENT_FOCUS_LOST && Controller)
        {
            Controller->FlushPressedKeys();
        }
        break;
    case SDL_CONTROLLERDEVICEADDED:
        // Nothing is opened while uninitialized, because Shutdown would then return before closing
        // it.
        if (bInitialized && SDL_IsGameController(Event.cdevice.which))
        {
            if (SDL_GameController* Handle = SDL_GameControllerOpen(Event.cdevice.which))
            {
                // For an added device, SDL's which is a device index; button, axis and removal
                // events carry the instance id instead. Pads is keyed by the instance id so that
                // those later events find this entry.
                const SDL_JoystickID Id = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(Handle));
                FPad& Pad = Pads[Id];
                if (Pad.Handle && Pad.Handle != Handle)
                {
                    SDL_GameControllerClose(Pad.Handle);
                }
                Pad.Handle = Handle;
            }
        }
        return;
    case SDL_CONTROLLERDEVICEREMOVED:
        if (const auto It = Pads.find(Event.cdevice.which); It != Pads.end())
        {
            // Must come before the erase: it reads the held buttons and axes from the entry.
            // Without it, a button held while the controller is unplugged would stay down, as no
            // release event would follow.
            ReleasePad(It->second, Controller);
            if (It->second.Handle)
            {
                SDL_GameControllerClose(It->second.Handle);
            }
            Pads.erase(It);
        }
        return;
    default:
        if (Translate(Event, Controller))
        {
            return;
        }
        break;
    }
    if (OnOtherEvent)
    {
        OnOtherEvent(Event);
    }
}

// Returns true for each event type it knows, even when there is no controller or the key has no
// mapping, so such events do not reach OnOtherEvent.
bool FSDLInput::Translate(const SDL_Event& Event, APlayerController* Controller)
{
    // The none key is filtered here, so the mapping functions can return it for anything they do
    // not cover.
    const auto Key = [Controller](const FKey& Which, bool bDown, bool bGamepad)
    {
        if (Controller && Which.IsValid())
        {
            Controller->InputKey(Which, bDown ? IE_Pressed : IE_Released, bDown ? 1.0f : 0.0f, bGamepad);
        }
    };
    const auto Axis = [this, Controller](const FKey& Which, float Value, bool bGamepad)
    {
        if (Controller && Which.IsValid())
        {
            Controller->InputAxis(Which, Value, FrameDeltaSeconds, 1, bGamepad);
        }
    };

    switch (Event.type)
    {
    case SDL_KEYDOWN:
    case SDL_KEYUP:
        // Auto-repeat of a held key is dropped; otherwise each repeat would count as a new press.
        if (!Event.key.repeat)
        {
            Key(KeyFromScancode(Event.key.keysym.scancode), Event.type == SDL_KEYDOWN, false);
        }
        return true;
    case SDL_MOUSEMOTION:
        // SDL also makes mouse events out of touches. They are consumed but not delivered, as with
        // the mouse buttons below.
        if (Event.motion.which != SDL_TOUCH_MOUSEID)
        {
            if (Event.motion.xrel != 0)
            {
                Axis(EKeys::MouseX, static_cast<float>(Event.motion.xrel), false);
            }
            if (Event.motion.yrel != 0)
            {
                // SDL counts downwards; the engine's mouse Y grows upwards.
                Axis(EKeys::MouseY, -static_cast<float>(Event.motion.yrel), false);
            }
        }
        return true;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
        if (Event.button.which != SDL_TOUCH_MOUSEID)
        {
            Key(KeyFromMouseButton(Event.button.button), Event.type == SDL_MOUSEBUTTONDOWN, false);
        }
        return true;
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERBUTTONUP:
    {
        const FKey Button = KeyFromControllerButton(Event.cbutton.button);
        if (Button.IsValid())
        {
            const bool bDown = Event.type == SDL_CONTROLLERBUTTONDOWN;
            // The held set is updated even without a player controller, so it matches the device
            // when one appears.
            FPad& Pad = Pads[Event.cbutton.which];
            if (bDown)
            {
                Pad.ButtonsDown.insert(Button);
            }
            else
            {
                Pad.ButtonsDown.erase(Button);
            }
            Key(Button, bDown, true);
        }
        return true;
    }
    case SDL_CONTROLLERAXISMOTION:
    {
        const FKey AxisKey = KeyFromControllerAxis(Event.caxis.axis);
        if (!AxisKey.IsValid())
        {
            return true;
        }
        FPad& Pad = Pads[Event.caxis.which];
        float Value = StickValue(Event.caxis.value);
        const bool bTrigger = Event.caxis.axis == SDL_CONTROLLER_AXIS_TRIGGERLEFT ||
                              Event.caxis.axis == SDL_CONTROLLER_AXIS_TRIGGERRIGHT;
        // A trigger rests at 0 and moves one way, so it is held to 0..1 and not flipped like the
        // vertical sticks.
        if (bTrigger)
        {
            Value = std::max(Value, 0.0f);
        }
        else if (Event.caxis.axis == SDL_CONTROLLER_AXIS_LEFTY || Event.caxis.axis == SDL_CONTROLLER_AXIS_RIGHTY)
        {
            // SDL's sticks count downwards; the engine's grow upwards (and a centred
            // stick reads +0, as a simulated one does).
            Value = 0.0f - Value;
        }
        Pad.Axes[AxisKey] = Value;
        Axis(AxisKey, Value, true);
        // A trigger acts as an axis and as a button. The axis sample goes out on every motion, the
        // button event only when the value crosses TriggerThreshold.
        if (bTrigger)
        {
            const FKey Button = Event.caxis.axis == SDL_CONTROLLER_AXIS_TRIGGERLEFT ? EKeys::Gamepad_LeftTrigger
                                                                                    : EKeys::Gamepad_RightTrigger;
            // ButtonsDown holds the previous side of the threshold. While the trigger moves
            // further without crossing it, bDown equals bWasDown and no extra press is sent.
            const bool bWasDown = Pad.ButtonsDown.contains(Button);
            const bool bDown = Value > TriggerThreshold;
            if (bDown != bWasDown)
            {
                if (bDown)
                {
                    Pad.ButtonsDown.insert(Button);
                }
                else
                {
                    Pad.ButtonsDown.erase(Button);
                }
                Key(Button, bDown, true);
            }
        }
        return true;
    }
    default:
        return false;
    }
}

// Sends releases for this pad's held buttons and zeros for its deflected axes. Unlike
// FlushPressedKeys, it leaves keys of the keyboard, the mouse and other pads alone, unless another
// pad holds the same button.
void FSDLInput::ReleasePad(FPad& Pad, APlayerController* Controller)
{
    if (!Controller)
    {
        return;
    }
    for (const FKey& Button : Pad.ButtonsDown)
    {
        Controller->InputKey(Button, IE_Released, 0.0f, true);
    }
    for (const auto& [AxisKey, Value] : Pad.Axes)
    {
        // An axis already at 0 needs no event, since the player input keeps the last sample it was
        // given.
        if (Value != 0.0f)
        {
            Controller->InputAxis(AxisKey, 0.0f, FrameDeltaSeconds, 1, true);
        }
    }
    Pad.ButtonsDown.clear();
    Pad.Axes.clear();
}

// Scancodes name physical key positions, not characters, so the mapping stays the same under any
// keyboard layout.
FKey FSDLInput::KeyFromScancode(int32 Scancode)
{
    if (Scancode >= SDL_SCANCODE_A && Scancode <= SDL_SCANCODE_Z)
    {
        // SDL numbers the letters without gaps, so the offset from A gives the name: offset 3 is
        // 'A' + 3, the key "D".
        const char Letter[2] = {static_cast<char>('A' + (Scancode - SDL_SCANCODE_A)), '\0'};
        return FKey(Letter);
    }
    // SDL orders the digit row 1..9, 0.
    static const char* const Digits[] = {"One", "Two", "Three", "Four", "Five", "Six", "Seven", "Eight", "Nine", "Zero"};
    if (Scancode >= SDL_SCANCODE_1 && Scancode <= SDL_SCANCODE_0)
    {
        // SDL_SCANCODE_3 gives index 2, "Three"; SDL_SCANCODE_0 comes last and gives index 9,
        // "Zero".
        return FKey(Digits[Scancode - SDL_SCANCODE_1]);
    }
    switch (Scancode)
    {
    case SDL_SCANCODE_SPACE: return EKeys::SpaceBar;
    case SDL_SCANCODE_TAB: return EKeys::Tab;
    case SDL_SCANCODE_RETURN:
    // The keypad's Enter shares a key with Return, so bindings cannot tell them apart, and
    // releasing either one releases the key.
    case SDL_SCANCODE_KP_ENTER: return EKeys::Enter;
    case SDL_SCANCODE_ESCAPE: return EKeys::Escape;
    case SDL_SCANCODE_BACKSPACE: return EKeys::BackSpace;
    case SDL_SCANCODE_LSHIFT: return EKeys::LeftShift;
    case SDL_SCANCODE_RSHIFT: return EKeys::RightShift;
    case SDL_SCANCODE_LCTRL: return EKeys::LeftControl;
    case SDL_SCANCODE_RCTRL: return EKeys::RightControl;
    case SDL_SCANCODE_LALT: return EKeys::LeftAlt;
    case SDL_SCANCODE_RALT: return EKeys::RightAlt;
    case SDL_SCANCODE_UP: return EKeys::Up;
    case SDL_SCANCODE_DOWN: return EKeys::Down;
    case SDL_SCANCODE_LEFT: return EKeys::Left;
    case SDL_SCANCODE_RIGHT: return EKeys::Right;
    default: return FKey();
    }
}

// A button beyond these five gives the none key, which Translate drops.
FKey FSDLInput::KeyFromMouseButton(int32 Button)
{
    switch (Button)
    {
    case SDL_BUTTON_LEFT: return EKeys::LeftMouseButton;
    case SDL_BUTTON_MIDDLE: return EKeys::MiddleMouseButton;
    case SDL_BUTTON_RIGHT: return EKeys::RightMouseButton;
    case SDL_BUTTON_X1: return EKeys::ThumbMouseButton;
    case SDL_BUTTON_X2: return EKeys::ThumbMouseButton2;
    default: return FKey();
    }
}

// Face buttons are named by position, so A becomes the bottom one and Y the top one. The triggers
// are absent because SDL reports them as axes; Translate makes their button events.
FKey FSDLInput::KeyFromControllerButton(int32 Button)
{
    switch (Button)
    {
    case SDL_CONTROLLER_BUTTON_A: return EKeys::Gamepad_FaceButton_Bottom;
    case SDL_CONTROLLER_BUTTON_B: return EKeys::Gamepad_FaceButton_Right;
    case SDL_CONTROLLER_BUTTON_X: return EKeys::Gamepad_FaceButton_Left;
    case SDL_CONTROLLER_BUTTON_Y: return EKeys::Gamepad_FaceButton_Top;
    case SDL_CONTROLLER_BUTTON_BACK: return EKeys::Gamepad_Special_Left;
    case SDL_CONTROLLER_BUTTON_START: return EKeys::Gamepad_Special_Right;
    case SDL_CONTROLLER_BUTTON_LEFTSTICK: return EKeys::Gamepad_LeftThumbstick;
    case SDL_CONTROLLER_BUTTON_RIGHTSTICK: return EKeys::Gamepad_RightThumbstick;
    case SDL_CONTROLLER_BUTTON_LEFTSHOULDER: return EKeys::Gamepad_LeftShoulder;
    case SDL_CONTROLLER_BUTTON_RIGHTSHOULDER: return EKeys::Gamepad_RightShoulder;
    case SDL_CONTROLLER_BUTTON_DPAD_UP: return EKeys::Gamepad_DPad_Up;
    case SDL_CONTROLLER_BUTTON_DPAD_DOWN: return EKeys::Gamepad_DPad_Down;
    case SDL_CONTROLLER_BUTTON_DPAD_LEFT: return EKeys::Gamepad_DPad_Left;
    case SDL_CONTROLLER_BUTTON_DPAD_RIGHT: return EKeys::Gamepad_DPad_Right;
    default: return FKey();
    }
}

// The triggers map to their axis keys here, which are separate from the Gamepad_LeftTrigger and
// Gamepad_RightTrigger button keys.
FKey FSDLInput::KeyFromControllerAxis(int32 Axis)
{
    switch (Axis)
    {
    case SDL_CONTROLLER_AXIS_LEFTX: return EKeys::Gamepad_LeftX;
    case SDL_CONTROLLER_AXIS_LEFTY: return EKeys::Gamepad_LeftY;
    case SDL_CONTROLLER_AXIS_RIGHTX: return EKeys::Gamepad_RightX;
    case SDL_CONTROLLER_AXIS_RIGHTY: return EKeys::Gamepad_RightY;
    case SDL_CONTROLLER_AXIS_TRIGGERLEFT: return EKeys::Gamepad_LeftTriggerAxis;
    case SDL_CONTROLLER_AXIS_TRIGGERRIGHT: return EKeys::Gamepad_RightTriggerAxis;
    default: return FKey();
    }
}
