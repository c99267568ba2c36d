/*
 * Keeps key and axis bindings in two lists, in the order they were made. The header's templates
 * wrap a member function and end in the two functions here.
 */
#include "Game/InputComponent.h"

QUARN_IMPLEMENT_CLASS(UInputComponent, "EngineGame");

void UInputComponent::BindKey(const FKey& Key, EInputEvent KeyEvent, std::function<void()> Handler)
{
    if (!Key.IsValid() || !Handler || (KeyEvent != IE_Pressed && KeyEvent != IE_Released))
    {
        return;
    }
    KeyBindings.push_back({Key, KeyEvent, std::move(Handler)});
}

void UInputComponent::BindAxisKey(const FKey& AxisKey, std::function<void(float)> Handler, float Scale)
{
    if (!AxisKey.IsValid() || !Handler)
    {
        return;
    }
    // The last value starts at 0, which GetAxisKeyValue returns until an input pass stores
    // another.
    AxisKeyBindings.push_back({AxisKey, Scale, std::move(Handler), 0.0f});
}

void UInputComponent::ClearBindings()
{
    KeyBindings.clear();
    AxisKeyBindings.clear();
}

float UInputComponent::GetAxisKeyValue(const FKey& AxisKey) const
{
    for (const FInputAxisKeyBinding& Binding : AxisKeyBindings)
    {
        // With several bindings of one key, the earliest decides, its own scale included.
        if (Binding.AxisKey == AxisKey)
        {
            return Binding.AxisValue;
        }
    }
    return 0.0f;
}
