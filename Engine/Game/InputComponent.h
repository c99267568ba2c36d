#pragma once

// Input bindings of a pawn or a player controller.
//
//     void AQuarnThing::SetupPlayerInputComponent(UInputComponent* Input)
//     {
//         Super::SetupPlayerInputComponent(Input);
//         Input->BindKey(EKeys::SpaceBar, IE_Pressed, this, &ACharacter::Jump);
//         Input->BindAxisKey(EKeys::MouseX, this, &AQuarnThing::Turn);
//     }
//
// Key bindings run on their edge, once per event (a key pressed twice in one frame
// runs its press bindings twice). Axis bindings run every input pass with the key's
// value (after the player's dead zone and sensitivity) times the binding's scale, 0
// included. Bindings to an object are skipped once the object is gone. Nothing is
// consumed: every component of the input stack sees every key, and bindings of one
// edge all run, in the order they were made.

#include "Game/InputCoreTypes.h"
#include "Object/WeakObjectPtr.h"
#include "World/ActorComponent.h"

#include <functional>
#include <type_traits>
#include <vector>

struct FInputKeyBinding
{
    FKey Key;
    EInputEvent KeyEvent = IE_Pressed;
    std::function<void()> Handler;
};

struct FInputAxisKeyBinding
{
    FKey AxisKey;
    float Scale = 1.0f;
    std::function<void(float)> Handler;
    // What the handler was given in the last input pass.
    float AxisValue = 0.0f;
};

class UInputComponent : public UActorComponent
{
    QUARN_CLASS(UInputComponent, UActorComponent)
public:
    // A binding with no key or no handler is not made.
    void BindKey(const FKey& Key, EInputEvent KeyEvent, std::function<void()> Handler);
    template <class TObject, class TClass>
    void BindKey(const FKey& Key, EInputEvent KeyEvent, TObject* Object, void (TClass::*Func)())
    {
        static_assert(std::is_base_of_v<TClass, TObject>, "the function must be a member of the object's class");
        if (Object && Func)
        {
            BindKey(Key, KeyEvent, [Weak = TWeakObjectPtr<TObject>(Object), Func]
                    {
                        if (TObject* Live = Weak.Get())
                        {
                            (Live->*Func)();
                        }
                    });
        }
    }

    void BindAxisKey(const FKey& AxisKey, std::function<void(float)> Handler, float Scale = 1.0f);
    template <class TObject, class TClass>
    void BindAxisKey(const FKey& AxisKey, TObject* Object, void (TClass::*Func)(float), float Scale = 1.0f)
    {
        static_assert(std::is_base_of_v<TClass, TObject>, "the function must be a member of the object's class");
        if (Object && Func)
        {
            BindAxisKey(AxisKey, [Weak = TWeakObjectPtr<TObject>(Object), Func](float Value)
                        {
                            if (TObject* Live = Weak.Get())
                            {
                                (Live->*Func)(Value);
                            }
                        },
                        Scale);
        }
    }

    void ClearBindings();
    bool HasBindings() const { return !KeyBindings.empty() || !AxisKeyBindings.empty(); }
    const std::vector<FInputKeyBinding>& GetKeyBindings() const { return KeyBindings; }
    const std::vector<FInputAxisKeyBinding>& GetAxisKeyBindings() const { return AxisKeyBindings; }

    // What the first binding of the axis key was given in the last input pass; 0 when
    // the key is not bound.
    float GetAxisKeyValue(const FKey& AxisKey) const;

private:
    friend class UPlayerInput;

    std::vector<FInputKeyBinding> KeyBindings;
    std::vector<FInputAxisKeyBinding> AxisKeyBindings;
};
