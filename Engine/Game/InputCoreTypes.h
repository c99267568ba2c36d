#pragma once

// Input keys by the engine's key names ("W", "SpaceBar", "MouseX",
// "Gamepad_LeftY", ...) and the kinds of key event.
//
// A key is its name: FKey("t") is the key T, since names ignore ASCII case. Any name is
// a key; the names listed in EKeys are the ones real devices produce (Game/SDLInput.h)
// and carry details (gamepad, mouse button, axis). EKeys' members are made at static
// initialisation: do not read them from another static initialiser.

#include "Core/CoreTypes.h"
#include "Core/Name.h"
#include "Object/PropertyType.h"

#include <functional>

struct FKey
{
    FName KeyName;

    FKey() = default;
    FKey(FName InName) : KeyName(std::move(InName)) {}
    FKey(const char* InName) : KeyName(InName) {}

    // Any key but the none key.
    bool IsValid() const { return !KeyName.IsNone(); }
    FName GetFName() const { return KeyName; }
    FString ToString() const { return KeyName.ToString(); }

    // A key of a gamepad (buttons, sticks and triggers).
    bool IsGamepadKey() const;
    bool IsMouseButton() const;
    // A key with a float value rather than up and down: sticks, triggers, the mouse.
    bool IsAxis1D() const;
    // An axis whose value is the movement of one frame (the mouse): the frame's
    // samples add up, and a frame without samples reads 0. Other axes keep their last
    // value until a new one arrives.
    bool IsDeltaAxis() const;

    friend bool operator==(const FKey& A, const FKey& B) { return A.KeyName == B.KeyName; }
    friend bool operator!=(const FKey& A, const FKey& B) { return A.KeyName != B.KeyName; }
    friend bool operator<(const FKey& A, const FKey& B) { return A.KeyName < B.KeyName; }
};
QUARN_DECLARE_STRUCT(FKey);

template <>
struct std::hash<FKey>
{
    std::size_t operator()(const FKey& Key) const noexcept { return Key.KeyName.Hash(); }
};

enum EInputEvent : uint8
{
    IE_Pressed = 0,
    IE_Released = 1,
};
QUARN_DECLARE_ENUM(EInputEvent);

struct EKeys
{
    // Letters and digits.
    static inline const FKey A{"A"}, B{"B"}, C{"C"}, D{"D"}, E{"E"}, F{"F"}, G{"G"}, H{"H"}, I{"I"}, J{"J"},
        K{"K"}, L{"L"}, M{"M"}, N{"N"}, O{"O"}, P{"P"}, Q{"Q"}, R{"R"}, S{"S"}, T{"T"}, U{"U"}, V{"V"}, W{"W"},
        X{"X"}, Y{"Y"}, Z{"Z"};
    static inline const FKey Zero{"Zero"}, One{"One"}, Two{"Two"}, Three{"Three"}, Four{"Four"}, Five{"Five"},
        Six{"Six"}, Seven{"Seven"}, Eight{"Eight"}, Nine{"Nine"};

    // Other keys of the keyboard.
    static inline const FKey SpaceBar{"SpaceBar"}, Tab{"Tab"}, Enter{"Enter"}, Escape{"Escape"},
        BackSpace{"BackSpace"};
    static inline const FKey LeftShift{"LeftShift"}, RightShift{"RightShift"}, LeftControl{"LeftControl"},
        RightControl{"RightControl"}, LeftAlt{"LeftAlt"}, RightAlt{"RightAlt"};
    static inline const FKey Up{"Up"}, Down{"Down"}, Left{"Left"}, Right{"Right"};

    // The mouse: X grows to the right, Y upwards.
    static inline const FKey MouseX{"MouseX"}, MouseY{"MouseY"};
    static inline const FKey LeftMouseButton{"LeftMouseButton"}, RightMouseButton{"RightMouseButton"},
        MiddleMouseButton{"MiddleMouseButton"}, ThumbMouseButton{"ThumbMouseButton"},
        ThumbMouseButton2{"ThumbMouseButton2"};

    // Gamepad sticks (-1..1; X to the right, Y upwards) and triggers (0..1).
    static inline const FKey Gamepad_LeftX{"Gamepad_LeftX"}, Gamepad_LeftY{"Gamepad_LeftY"},
        Gamepad_RightX{"Gamepad_RightX"}, Gamepad_RightY{"Gamepad_RightY"},
        Gamepad_LeftTriggerAxis{"Gamepad_LeftTriggerAxis"}, Gamepad_RightTriggerAxis{"Gamepad_RightTriggerAxis"};
    // Gamepad buttons; the trigger buttons go down when a trigger is pulled past a
    // threshold.
    static inline const FKey Gamepad_FaceButton_Bottom{"Gamepad_FaceButton_Bottom"},
        Gamepad_FaceButton_Right{"Gamepad_FaceButton_Right"}, Gamepad_FaceButton_Left{"Gamepad_FaceButton_Left"},
        Gamepad_FaceButton_Top{"Gamepad_FaceButton_Top"}, Gamepad_LeftShoulder{"Gamepad_LeftShoulder"},
        Gamepad_RightShoulder{"Gamepad_RightShoulder"}, Gamepad_LeftTrigger{"Gamepad_LeftTrigger"},
        Gamepad_RightTrigger{"Gamepad_RightTrigger"}, Gamepad_Special_Left{"Gamepad_Special_Left"},
        Gamepad_Special_Right{"Gamepad_Special_Right"}, Gamepad_LeftThumbstick{"Gamepad_LeftThumbstick"},
        Gamepad_RightThumbstick{"Gamepad_RightThumbstick"}, Gamepad_DPad_Up{"Gamepad_DPad_Up"},
        Gamepad_DPad_Down{"Gamepad_DPad_Down"}, Gamepad_DPad_Left{"Gamepad_DPad_Left"},
        Gamepad_DPad_Right{"Gamepad_DPad_Right"};
};
