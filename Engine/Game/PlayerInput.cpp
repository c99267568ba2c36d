/*
 * Queues key and axis events, then folds them into per-key state once a pass and runs the bound
 * handlers. Enqueue is the one way into Queue, and ProcessInputStack swaps the queue out, updates
 * KeyStates and only then calls handlers. The query methods read KeyStates, so their answers
 * change only when a pass runs. FlushPressedKeys works through the same queue by adding ordinary
 * releases and zeros, so bindings hear of them in the next pass.
 */
#include "Game/PlayerInput.h"

#include "Game/InputComponent.h"

#include <cmath>
#include <functional>

QUARN_IMPLEMENT_CLASS(UPlayerInput, "EngineGame");

namespace
{
// Rescales what lies beyond the dead zone and keeps the sign. With a dead zone of 0.25, a raw
// -0.625 becomes -(0.625 - 0.25) / 0.75 = -0.5, then is multiplied by the sensitivity.
float ApplyAxisProperties(float Value, const FInputAxisProperties& Properties)
{
    const float DeadZone = Properties.DeadZone;
    if (DeadZone > 0.0f)
    {
        const float Magnitude = std::fabs(Value);
        // A dead zone of 1 or more swallows every value; it must return here because the division
        // below would be by zero or a negative number.
        if (DeadZone >= 1.0f || Magnitude <= DeadZone)
        {
            return 0.0f;
        }
        Value = std::copysign((Magnitude - DeadZone) / (1.0f - DeadZone), Value);
    }
    return Value * Properties.Sensitivity;
}
} // namespace

UPlayerInput::UPlayerInput()
{
    for (const FKey& Stick : {EKeys::Gamepad_LeftX, EKeys::Gamepad_LeftY, EKeys::Gamepad_RightX, EKeys::Gamepad_RightY})
    {
        AxisProperties[Stick] = FInputAxisProperties{0.25f, 1.0f};
    }
    for (const FKey& Mouse : {EKeys::MouseX, EKeys::MouseY})
    {
        // Ten units of mouse movement in one pass read as 10 * 0.07 = 0.7.
        AxisProperties[Mouse] = FInputAxisProperties{0.0f, 0.07f};
    }
}

bool UPlayerInput::Enqueue(const FKey& Key, EQueued Kind, float Value)
{
    if (!Key.IsValid() || Queue.size() >= static_cast<std::size_t>(MaxQueuedEvents))
    {
        return false;
    }
    Queue.push_back({Key, Kind, Value});
    return true;
}

bool UPlayerInput::InputKey(const FKey& Key, EInputEvent Event, float AmountDepressed, bool)
{
    switch (Event)
    {
    case IE_Pressed:
        return Enqueue(Key, EQueued::Pressed, std::isfinite(AmountDepressed) ? AmountDepressed : 1.0f);
    case IE_Released:
        return Enqueue(Key, EQueued::Released, 0.0f);
    }
    return false;
}

// The finite check comes first, so a bad sample never takes a place in the queue or reaches
// DeltaSum, where it would spoil the total.
bool UPlayerInput::InputAxis(const FKey& Key, float Delta, float, int32, bool)
{
    return std::isfinite(Delta) && Enqueue(Key, EQueued::Axis, Delta);
}

void UPlayerInput::ProcessInputStack(const std::vector<UInputComponent*>& Stack, float)
{
    // Only the per-pass figures are cleared; bDown and the raw value of an ordinary axis carry
    // over until an event changes them.
    for (auto& [Key, State] : KeyStates)
    {
        State.PressedCount = 0;
        State.ReleasedCount = 0;
        State.DeltaSum = 0.0f;
    }
    std::vector<FQueuedEvent> Events;
    // The swap leaves Queue empty before any handler runs, so events a handler queues go to the
    // next pass and cannot disturb the loops over Events.
    Events.swap(Queue);
    for (const FQueuedEvent& Event : Events)
    {
        FKeyState& State = KeyStates[Event.Key];
        switch (Event.Kind)
        {
        case EQueued::Pressed:
            State.bDown = true;
            State.RawValue = Event.Value;
            // Edges are counted rather than derived from bDown, so a quick tap is not lost: press
            // and release in one pass leave the key up with both counts at 1.
            ++State.PressedCount;
            break;
        case EQueued::Released:
            State.bDown = false;
            State.RawValue = 0.0f;
            ++State.ReleasedCount;
            break;
        case EQueued::Axis:
            if (Event.Key.IsDeltaAxis())
            {
                State.DeltaSum += Event.Value;
            }
            else
            {
                State.RawValue = Event.Value;
            }
            break;
        }
    }
    // Walks every known delta axis, not just those with events, so one without samples drops to 0.
    // Samples of 3 and -1 read 2 in this pass and 0 in the next if none follow.
    for (auto& [Key, State] : KeyStates)
    {
        if (Key.IsDeltaAxis())
        {
            State.RawValue = State.DeltaSum;
        }
    }

    // Handlers are gathered before any runs: a handler may bind, unbind or possess,
    // and none of that changes what this pass delivers, except that a component that
    // is gone (its actor destroyed) runs nothing more.
    std::vector<std::pair<UInputComponent*, std::function<void()>>> KeyCalls;
    for (UInputComponent* Component : Stack)
    {
        if (!IsValid(Component))
        {
            continue;
        }
        for (const FQueuedEvent& Event : Events)
        {
            if (Event.Kind == EQueued::Axis)
            {
                continue;
            }
            const EInputEvent Edge = Event.Kind == EQueued::Pressed ? IE_Pressed : IE_Released;
            for (const FInputKeyBinding& Binding : Component->KeyBindings)
            {
                if (Binding.KeyEvent == Edge && Binding.Key == Event.Key)
                {
                    // The handler is copied, so it stays callable even if an earlier handler
                    // changes the component's bindings.
                    KeyCalls.emplace_back(Component, Binding.Handler);
                }
            }
        }
    }
    struct FAxisCall
    {
        UInputComponent* Component;
        std::function<void(float)> Handler;
        float Value;
    };
    std::vector<FAxisCall> AxisCalls;
    for (UInputComponent* Component : Stack)
    {
        if (!IsValid(Component))
        {
            continue;
        }
        for (FInputAxisKeyBinding& Binding : Component->AxisKeyBindings)
        {
            // The value is also stored on the binding, and for all components this happens before
            // the first handler of the pass runs. Axis handlers are called every pass, also with
            // 0.
            Binding.AxisValue = GetProcessedAxisValue(Binding.AxisKey) * Binding.Scale;
            AxisCalls.push_back({Component, Binding.Handler, Binding.AxisValue});
        }
    }
    // Components stay in memory until the next purge, which never runs inside a pass.
    for (const auto& [Component, Handler] : KeyCalls)
    {
        if (IsValid(Component))
        {
            Handler();
        }
    }
    for (const FAxisCall& Call : AxisCalls)
    {
        if (IsValid(Call.Component))
        {
            Call.Handler(Call.Value);
        }
    }
}

// Works out where each key will end up, then queues only what is needed. A key that is down but
// already has a release waiting ends up, so no second release is added.
void UPlayerInput::FlushPressedKeys()
{
    // What each key will be once the queue is applied.
    std::map<FKey, std::pair<bool, float>> Ends;
    for (const auto& [Key, State] : KeyStates)
    {
        // Delta axes count as resting, since a pass without samples zeroes them anyway.
        Ends[Key] = {State.bDown, Key.IsDeltaAxis() ? 0.0f : State.RawValue};
    }
    for (const FQueuedEvent& Event : Queue)
    {
        auto& [bDown, Value] = Ends[Event.Key];
        switch (Event.Kind)
        {
        case EQueued::Pressed: bDown = true; Value = Event.Value; break;
        case EQueued::Released: bDown = false; Value = 0.0f; break;
        case EQueued::Axis: Value = Event.Key.IsDeltaAxis() ? 0.0f : Event.Value; break;
        }
    }
    for (const auto& [Key, End] : Ends)
    {
        // A release also sets the value to 0, so a key that is down needs no separate axis event.
        if (End.first)
        {
            Enqueue(Key, EQueued::Released, 0.0f);
        }
        else if (End.second != 0.0f)
        {
            Enqueue(Key, EQueued::Axis, 0.0f);
        }
    }
}

// Null for a key no pass has seen an event for. Queries use find rather than operator[] so that
// asking never adds an entry.
const UPlayerInput::FKeyState* UPlayerInput::FindState(const FKey& Key) const
{
    const auto It = KeyStates.find(Key);
    return It != KeyStates.end() ? &It->second : nullptr;
}

bool UPlayerInput::IsPressed(const FKey& Key) const
{
    const FKeyState* State = FindState(Key);
    return State && State->bDown;
}

bool UPlayerInput::WasJustPressed(const FKey& Key) const
{
    const FKeyState* State = FindState(Key);
    return State && State->PressedCount > 0;
}

bool UPlayerInput::WasJustReleased(const FKey& Key) const
{
    const FKeyState* State = FindState(Key);
    return State && State->ReleasedCount > 0;
}

float UPlayerInput::GetRawKeyValue(const FKey& Key) const
{
    const FKeyState* State = FindState(Key);
    return State ? State->RawValue : 0.0f;
}

float UPlayerInput::GetProcessedAxisValue(const FKey& Key) const
{
    return ApplyAxisProperties(GetRawKeyValue(Key), GetAxisProperties(Key));
}

void UPlayerInput::SetAxisProperties(const FKey& Key, const FInputAxisProperties& Properties)
{
    if (!Key.IsValid())
    {
        return;
    }
    // Values that are not finite fall back to the neutral shape.
    FInputAxisProperties Checked = Properties;
    Checked.DeadZone = std::isfinite(Checked.DeadZone) ? Checked.DeadZone : 0.0f;
    Checked.Sensitivity = std::isfinite(Checked.Sensitivity) ? Checked.Sensitivity : 1.0f;
    AxisProperties[Key] = Checked;
}

// A key without an entry gets the default shape, dead zone 0 and sensitivity 1, which leaves its
// raw value unchanged.
FInputAxisProperties UPlayerInput::GetAxisProperties(const FKey& Key) const
{
    const auto It = AxisProperties.find(Key);
    return It != AxisProperties.end() ? It->second : FInputAxisProperties();
}
