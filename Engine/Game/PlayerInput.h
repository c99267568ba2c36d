#pragma once

// One player's input state: the keys down, the axis values, and the events that came
// in since the last input pass.
//
// Devices (Game/SDLInput.h) and simulated input alike hand their events to the
// player controller (APlayerController::InputKey / InputAxis), which queues them
// here. Once a frame the controller's tick runs an input pass (ProcessInputStack):
// the queued events are applied in arrival order, then the bindings of the input
// stack run (see Game/InputComponent.h). Key state queries answer for the last pass,
// so an event takes effect, for bindings and queries alike, at the next pass.

#include "Game/InputCoreTypes.h"
#include "Object/Class.h"
#include "Object/Object.h"

#include <map>
#include <vector>

class UInputComponent;

// How an axis key's value is shaped before bindings see it.
struct FInputAxisProperties
{
    // Values within the dead zone read 0; the rest of the range is stretched so that
    // a full deflection still reads 1.
    float DeadZone = 0.0f;
    float Sensitivity = 1.0f;
};

class UPlayerInput : public UObject
{
    QUARN_CLASS(UPlayerInput, UObject)
public:
    // Events waiting beyond this many are refused (a controller that never runs an
    // input pass must not grow without end).
    static constexpr int32 MaxQueuedEvents = 4096;

    UPlayerInput();

    // A press or release. A press sets the key down with AmountDepressed as its value
    // (1 when not finite); a release sets it up with value 0. False, and nothing
    // queued, for the none key, an unknown event kind or a full queue. bGamepad tells
    // where the event came from; it does not change what the event does.
    bool InputKey(const FKey& Key, EInputEvent Event, float AmountDepressed, bool bGamepad);
    // An axis sample. Delta axes (the mouse) add up the samples of one pass and read 0
    // in a pass without any; other axes take the last sample and keep it. False for
    // the none key, a value that is not finite or a full queue. DeltaTime and
    // NumSamples describe the sample; they do not scale it.
    bool InputAxis(const FKey& Key, float Delta, float DeltaTime, int32 NumSamples, bool bGamepad);

    // One input pass: applies the queued events, then runs the key bindings of every
    // component of Stack (first component first; within one, event order, then
    // binding order), then the axis bindings (first component first, binding order).
    // Components that are gone are skipped. Events queued by the bindings themselves
    // wait for the next pass.
    void ProcessInputStack(const std::vector<UInputComponent*>& Stack, float DeltaTime);

    // Queues a release of every key that is down (or pressed in the queue) and a zero
    // for every axis that does not rest at 0, so the next pass lets go of everything
    // and runs the release bindings. For a lost window focus.
    void FlushPressedKeys();

    // Down after the last pass.
    bool IsPressed(const FKey& Key) const;
    // Pressed (or released) at least once in the last pass.
    bool WasJustPressed(const FKey& Key) const;
    bool WasJustReleased(const FKey& Key) const;
    // The key's value after the last pass: 1 (the amount depressed) while a button is
    // down, the axis value of an axis.
    float GetRawKeyValue(const FKey& Key) const;
    // The value as axis bindings see it: the raw value through the key's dead zone and
    // sensitivity.
    float GetProcessedAxisValue(const FKey& Key) const;

    // Defaults: the gamepad sticks have a dead zone of 0.25; the mouse axes a
    // sensitivity of 0.07 (a value of 1 is one unit of mouse movement).
    void SetAxisProperties(const FKey& Key, const FInputAxisProperties& Properties);
    FInputAxisProperties GetAxisProperties(const FKey& Key) const;

    int32 GetQueuedEventCount() const { return static_cast<int32>(Queue.size()); }

private:
    enum class EQueued : uint8
    {
        Pressed,
        Released,
        Axis,
    };
    struct FQueuedEvent
    {
        FKey Key;
        EQueued Kind = EQueued::Axis;
        float Value = 0.0f;
    };
    struct FKeyState
    {
        bool bDown = false;
        float RawValue = 0.0f;
        int32 PressedCount = 0;  // in the last pass
        int32 ReleasedCount = 0; // in the last pass
        float DeltaSum = 0.0f;   // samples of a delta axis in the current pass
    };

    bool Enqueue(const FKey& Key, EQueued Kind, float Value);
    const FKeyState* FindState(const FKey& Key) const;

    // Ordered containers: the pass walks keys in one order on every machine.
    std::map<FKey, FKeyState> KeyStates;
    std::map<FKey, FInputAxisProperties> AxisProperties;
    std::vector<FQueuedEvent> Queue;
};
