#pragma once

// Keyboard, mouse and game controllers through SDL2, as input of the local player.
//
// Each SDL input event becomes the key or axis events a player controller takes
// (APlayerController::InputKey / InputAxis), the same calls simulated input makes,
// so bindings and key queries cannot tell the two apart. The launcher polls once a
// frame, before the core ticker (Launch/EngineLoop.h).
//
// Translation:
// - keyboard: by scancode (the key's place, whatever the layout), letters, digits
//   ("Zero".."Nine"), arrows, shifts, controls, alts, space, tab, enter (both),
//   escape, backspace; key repeats are dropped (a held key is one press);
// - mouse: motion as "MouseX" (right positive) and "MouseY" (up positive) deltas,
//   the five buttons; touch-made mouse events are dropped;
// - game controllers: buttons by the engine's gamepad names; sticks as -1..1 with Y up
//   positive, triggers as 0..1 axes plus "Gamepad_LeftTrigger" / "Gamepad_RightTrigger"
//   buttons that go down past TriggerThreshold. Dead zones are the player input's
//   (UPlayerInput::SetAxisProperties), so simulated stick values pass through them
//   too. A controller that goes away lets go of its buttons and axes.
// Other events: a quit request ends the engine (RequestEngineExit); a window that
// loses focus lets go of every key (FlushPressedKeys); the rest, and window events,
// go to OnOtherEvent (for the renderer).
//
// Without a video subsystem (-nullrender) SDL still runs its event queue and the game
// controller subsystem, so events pushed with SDL_PushEvent arrive as real ones do.

#include "Core/CoreTypes.h"
#include "Game/InputCoreTypes.h"

#include <functional>
#include <map>
#include <set>

union SDL_Event;
struct _SDL_GameController;
class APlayerController;
class UWorld;

class FSDLInput
{
public:
    // Part of a trigger's travel that still leaves its button up.
    static constexpr float TriggerThreshold = 0.12f;

    FSDLInput() = default;
    FSDLInput(const FSDLInput&) = delete;
    FSDLInput& operator=(const FSDLInput&) = delete;
    ~FSDLInput();

    // Starts SDL's event and game controller subsystems (video is the renderer's).
    // False with SDL's reason when SDL cannot run; input can then only be simulated.
    bool Initialize(FString* OutError = nullptr);
    void Shutdown();
    bool IsInitialized() const { return bInitialized; }

    // Handles every event waiting in SDL's queue; input goes to the world's first
    // player controller when it is local, and is dropped otherwise.
    void Poll(UWorld* World);

    // One event: device bookkeeping, quit and focus, or translation into input calls
    // on Controller (which may be null: the event is then only noted).
    void HandleEvent(const SDL_Event& Event, APlayerController* Controller);

    // Events that are no input, and window events.
    std::function<void(const SDL_Event&)> OnOtherEvent;

    // The key of an SDL scancode, mouse button, game controller button or axis; the
    // none key for one without a key.
    static FKey KeyFromScancode(int32 Scancode);
    static FKey KeyFromMouseButton(int32 Button);
    static FKey KeyFromControllerButton(int32 Button);
    static FKey KeyFromControllerAxis(int32 Axis);

private:
    // What one game controller holds down or deflected, so that losing it lets go.
    struct FPad
    {
        _SDL_GameController* Handle = nullptr;
        std::set<FKey> ButtonsDown;
        std::map<FKey, float> Axes;
    };

    // False when the event is no input event this class translates.
    bool Translate(const SDL_Event& Event, APlayerController* Controller);
    void ReleasePad(FPad& Pad, APlayerController* Controller);

    std::map<int32, FPad> Pads; // by joystick instance id
    float FrameDeltaSeconds = 0.0f;
    bool bInitialized = false;
};
