/*
 * Sorts keys into gamepad keys, mouse buttons and axes by looking their names up in one table of
 * bit flags. The four FKey queries each test one bit of what KeyFlags returns, so a key's traits
 * are changed in the table and nowhere else.
 */
#include "Game/InputCoreTypes.h"

#include <unordered_map>

QUARN_DEFINE_STRUCT(FKey)
{
    Builder.Property("KeyName", &FKey::KeyName);
}

QUARN_DEFINE_ENUM(EInputEvent, {{IE_Pressed, "IE_Pressed"}, {IE_Released, "IE_Released"}});

namespace
{
// Bits, so that one key can have several traits: MouseX holds 4 | 8 = 12, and both IsAxis1D (12 &
// 4) and IsDeltaAxis (12 & 8) are true.
enum EKeyFlag : uint8
{
    KF_Gamepad = 1 << 0,
    KF_MouseButton = 1 << 1,
    KF_Axis1D = 1 << 2,
    KF_Delta = 1 << 3,
};

// Details of the keys devices produce; every other key is a plain button.
uint8 KeyFlags(const FName& Name)
{
    // Built on the first call and kept for the rest of the run; later calls only search it.
    static const std::unordered_map<FName, uint8> Table = []
    {
        std::unordered_map<FName, uint8> Out;
        for (const char* Axis : {"MouseX", "MouseY"})
        {
            Out.emplace(Axis, KF_Axis1D | KF_Delta);
        }
        for (const char* Button :
             {"LeftMouseButton", "RightMouseButton", "MiddleMouseButton", "ThumbMouseButton", "ThumbMouseButton2"})
        {
            Out.emplace(Button, KF_MouseButton);
        }
        for (const char* Axis : {"Gamepad_LeftX", "Gamepad_LeftY", "Gamepad_RightX", "Gamepad_RightY",
                                 "Gamepad_LeftTriggerAxis", "Gamepad_RightTriggerAxis"})
        {
            Out.emplace(Axis, KF_Gamepad | KF_Axis1D);
        }
        // The trigger buttons are separate keys from the trigger axes above, so
        // Gamepad_LeftTrigger is not an axis while Gamepad_LeftTriggerAxis is.
        for (const char* Button :
             {"Gamepad_FaceButton_Bottom", "Gamepad_FaceButton_Right", "Gamepad_FaceButton_Left",
              "Gamepad_FaceButton_Top", "Gamepad_LeftShoulder", "Gamepad_RightShoulder", "Gamepad_LeftTrigger",
              "Gamepad_RightTrigger", "Gamepad_Special_Left", "Gamepad_Special_Right", "Gamepad_LeftThumbstick",
              "Gamepad_RightThumbstick", "Gamepad_DPad_Up", "Gamepad_DPad_Down", "Gamepad_DPad_Left",
              "Gamepad_DPad_Right"})
        {
            Out.emplace(Button, KF_Gamepad);
        }
        return Out;
    }();
    const auto It = Table.find(Name);
    // An unlisted name, such as a letter key or the none key, has no flags and all four queries
    // answer false.
    return It != Table.end() ? It->second : 0;
}
} // namespace

bool FKey::IsGamepadKey() const
{
    return (KeyFlags(KeyName) & KF_Gamepad) != 0;
}

bool FKey::IsMouseButton() const
{
    return (KeyFlags(KeyName) & KF_MouseButton) != 0;
}

bool FKey::IsAxis1D() const
{
    return (KeyFlags(KeyName) & KF_Axis1D) != 0;
}

bool FKey::IsDeltaAxis() const
{
    return (KeyFlags(KeyName) & KF_Delta) != 0;
}
