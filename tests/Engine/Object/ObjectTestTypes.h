/*
 * Declares the reflected types that the object layer's tests build, write and compare. Plain
 * structs hold their fields in a separate base wrapped by TValueRecord, while the classes pair a
 * QUARN_CLASS declaration with a RegisterReflection function that lists their members. Default
 * values are mostly distinctive, so a test can tell an untouched field from one that was read.
 * UTestThing also records its own hook, handler and destruction calls in counters and a list.
 */
#pragma once

#include "ScratchDir.h"

// Reflected classes, structs and enums the object layer's tests share.

#include "Core/CoreTypes.h"
#include "Core/IntPoint.h"
#include "Core/Name.h"
#include "Core/ValueRecord.h"
#include "Object/Class.h"
#include "Object/CoreStructs.h"
#include "Object/DataAsset.h"
#include "Object/Delegate.h"
#include "Object/Interface.h"
#include "Object/Object.h"
#include "Object/SaveGame.h"
#include "Object/SoftObjectPtr.h"
#include "Object/SubclassOf.h"
#include "Object/WeakObjectPtr.h"

#include <filesystem>
#include <vector>

// An enum with an entry spelled "None", which is not the none name here.
enum class ETestColour : uint8
{
    Red,
    Green,
    Blue,
    None,
};
QUARN_DECLARE_ENUM(ETestColour);

// Values on both sides of zero in a 16-bit type, so sign and width both matter when a number is
// read or written.
enum class ETestSigned : int16
{
    Low = -300,
    High = 300,
};
QUARN_DECLARE_ENUM(ETestSigned);

class UTestThing;
class UTestAsset;

// The non-zero defaults matter: an array element read from {"Scale": 4} must end with Count 1,
// which shows that it began as a fresh struct.
struct FTestInnerFields
{
    int32 Count = 1;
    FName Tag = FName("Inner");
    float Scale = 1.5f;
    UTestThing* Thing = nullptr;
};
struct FTestInner : TValueRecord<FTestInnerFields>
{
};
QUARN_DECLARE_STRUCT(FTestInner);

// A field of every supported type.
struct FTestRecordFields
{
    bool bFlag = false;
    int8 I8 = 0;
    uint8 U8 = 0;
    int16 I16 = 0;
    uint16 U16 = 0;
    int32 I32 = 0;
    uint32 U32 = 0;
    int64 I64 = 0;
    uint64 U64 = 0;
    float F = 0.0f;
    double D = 0.0;
    FString Text;
    FName Name;
    ETestColour Colour = ETestColour::Red;
    // Low is -300, so the default is a named value. Zero has no name in this enum.
    ETestSigned Signed = ETestSigned::Low;
    FIntPoint Point;
    FTestInner Inner;
    std::vector<int32> Numbers;
    std::vector<float> Floats;
    std::vector<double> Doubles;
    std::vector<FName> Names;
    std::vector<FTestInner> Inners;
    // A nested array, whose inner rows may have different lengths or be empty.
    std::vector<std::vector<uint8>> Grid;
    UTestAsset* Asset = nullptr;
    TWeakObjectPtr<UTestAsset> WeakAsset;
    TSoftObjectPtr<UTestAsset> SoftAsset;
    TSoftClassPtr<UTestThing> SoftClass;
    TSubclassOf<UTestThing> ThingClass;
    UClass* AnyClass = nullptr;
};
struct FTestRecord : TValueRecord<FTestRecordFields>
{
};
QUARN_DECLARE_STRUCT(FTestRecord);

class UTestThing : public UObject
{
    QUARN_CLASS(UTestThing, UObject)

    static void RegisterReflection(TClassBuilder<UTestThing>& Builder);

    // Tests rely on these defaults. For instance, Secret must still be 7 after a refused read.
    int32 Count = 3;
    FString Label = "thing";
    float Health = 100.0f;
    int32 Secret = 7;
    UTestThing* Friend = nullptr;
    std::vector<UTestThing*> Friends;
    FTestInner Inner;
    TWeakObjectPtr<UTestThing> WeakFriend;

    // Calls seen by the hooks, handlers and notifications.
    int32 CountAtPostInit = -1;
    int32 RepNotifies = 0;
    std::vector<FString> Calls;

    int32 Add(int32 A, int32 B) { return A + B; }
    void SetLabel(const FString& NewLabel) { Label = NewLabel; }
    // Integer division truncates toward zero and Rest takes what is left, so the two always add up
    // to Value. 7 gives 3 and 4 and returns true; -7 gives -3 and -4 and returns false.
    bool Split(int32 Value, int32& Half, int32& Rest)
    {
        Half = Value / 2;
        Rest = Value - Half;
        return Value >= 0;
    }
    UTestThing* GetFriend() const { return Friend; }
    void TakeFriend(UTestThing* NewFriend) { Friend = NewFriend; }
    // A null argument gives -1, which differs from the default Count of 3.
    int32 CountOf(const UTestThing* Other) const { return Other ? Other->Count : -1; }
    // The product is computed in double and narrowed once at the end, so Factor keeps its full
    // precision.
    float Scale(float Value, double Factor) { return static_cast<float>(Value * Factor); }
    FTestInner MakeInner(int32 NewCount) const
    {
        FTestInner Made;
        Made.Count = NewCount;
        return Made;
    }
    // The 4 is the number of entries in ETestColour and has to change with it. Blue (2) gives None
    // (3), and None wraps round to Red (0).
    ETestColour NextColour(ETestColour Colour) { return static_cast<ETestColour>((static_cast<int>(Colour) + 1) % 4); }
    void OnRep_Health() { ++RepNotifies; }
    static int32 Twice(int32 Value) { return Value * 2; }

    void HandleBuilt(UTestThing* Source);
    void HandleBuiltAsObject(UObject* Source);
    void HandleReasons(UTestThing* Source, const std::vector<FString>& Reasons);
    void HandleCount(int32 Value);
    void HandleCountAndRemoveSelf(int32 Value);
    void HandleCountAndClear(int32 Value);
    void HandleCountAndAdd(int32 Value);
    void HandleCountAndDestroy(int32 Value);
    void HandleWrongType(float Value) { (void)Value; }

    // CountAtPostInit stays -1 until this hook runs, then holds the Count seen at that moment,
    // which is 3 if nothing has changed the default.
    void PostInitProperties() override { CountAtPostInit = Count; }
    void BeginDestroy() override;
    ~UTestThing() override;

    static int32 BeginDestroyCount;
    static int32 DestructorCount;
};

// The event the self-changing handlers act on.
using FTestCountEvent = TMulticastDelegate<int32>;
// Defined in the source file as null; the test that owns the event sets it.
extern FTestCountEvent* GTestCountEvent;

class UTestUsable : public UInterface
{
    QUARN_CLASS(UTestUsable, UInterface)
};

// The C++ side of the interface, holding the virtual functions. UClassType ties it to UTestUsable,
// the reflected class that stands for it.
class ITestUsable
{
public:
    using UClassType = UTestUsable;
    virtual ~ITestUsable() = default;
    virtual FString Use() = 0;
};

// Derives from a class and implements an interface after it.
class UTestChild : public UTestThing, public ITestUsable
{
    // ITestUsable is the second base, so its part of the object usually lies at another address
    // than the UTestThing part. Converting between the two needs a real cast, not a
    // reinterpretation of the pointer.
    QUARN_CLASS(UTestChild, UTestThing)

    static void RegisterReflection(TClassBuilder<UTestChild>& Builder);

    bool bChildFlag = true;
    FString Use() override { return "used " + GetName(); }
};

// Adds no members, so the interface and the properties reach it only through its parent.
class UTestGrandChild : public UTestChild
{
    QUARN_CLASS(UTestGrandChild, UTestChild)
};

// Abstract only through its registration. It has no pure virtual function, so the C++ compiler
// itself would allow an instance.
class UTestAbstract : public UObject
{
    QUARN_CLASS(UTestAbstract, UObject)

    static void RegisterReflection(TClassBuilder<UTestAbstract>& Builder);
};

class UTestAsset : public UPrimaryDataAsset
{
    QUARN_CLASS(UTestAsset, UPrimaryDataAsset)

    static void RegisterReflection(TClassBuilder<UTestAsset>& Builder);
    // Counts the calls, so a test can tell whether the hook ran once, more than once or not at
    // all.
    void PostLoad() override { ++PostLoads; }

    float CellSize = 400.0f;
    FString DisplayName;
    // Points to the same type, so assets can form chains or loops.
    UTestAsset* Next = nullptr;
    TSubclassOf<UTestThing> ThingClass;
    TSoftObjectPtr<UTestAsset> SoftNext;
    std::vector<ETestColour> Colours;
    FTestRecord Record;
    int32 PostLoads = 0;
};

class UTestSaveGame : public USaveGame
{
    QUARN_CLASS(UTestSaveGame, USaveGame)

    static void RegisterReflection(TClassBuilder<UTestSaveGame>& Builder);

    int32 Seed = 0;
    int32 Version = 1;
    FTestRecord Record;
    TSoftObjectPtr<UTestAsset> Theme;
    std::vector<int32> VisitedRooms;
    int32 NotSaved = 5;
};


