/*
 * Implements the descriptors through which code handles a value knowing only its address: compare
 * two, write one as JSON, read it back, clear references to dying objects. Simple kinds work on
 * the memory directly; structs and arrays pass the same call on to their fields or elements, so
 * one call walks a nested value. The reads of one walk share a context that carries the path and
 * collects messages, and a failure below makes the outer read return false. Built-in descriptors
 * are statics made on first use; a struct type gets its fields through AddField and needs them
 * before another type contains it.
 */
#include "Object/PropertyType.h"

#include "Object/Class.h"
#include "Object/Content.h"
#include "Object/ObjectLog.h"
#include "Object/PropertyJson.h"
#include "Object/SoftObjectPtr.h"
#include "Object/SubclassOf.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstring>
#include <limits>

using nlohmann::json;

namespace
{
// Limit on the element storage of one array: 64 MiB, or 67108864 bytes. With elements of 4 bytes
// that allows 16777216 of them, with elements of 64 bytes 1048576.
constexpr std::size_t MaxArrayBytes = 64u << 20;

// The results complete the sentence "expected ..., got ..." that Expected builds, hence the
// articles.
const char* DescribeJson(const json& Value)
{
    switch (Value.type())
    {
    case json::value_t::null:
        return "null";
    case json::value_t::object:
        return "an object";
    case json::value_t::array:
        return "an array";
    case json::value_t::string:
        return "a string";
    case json::value_t::boolean:
        return "true or false";
    case json::value_t::number_integer:
    case json::value_t::number_unsigned:
        return "an integer";
    // The parser also gives this type to 1.0, to 1e3 and to whole numbers too large for 64 bits,
    // so those are refused where an integer is needed.
    case json::value_t::number_float:
        return "a number with a fraction";
    default:
        return "something else";
    }
}

// Returns false in every case, so that a reader can report the problem and fail in a single return
// statement.
bool Expected(FJsonReadContext& Context, const char* What, const json& Got)
{
    Context.AddError(FString("expected ") + What + ", got " + DescribeJson(Got));
    return false;
}

// Reads a JSON integer into the range of a type of Bits bits; false for fractions,
// other kinds and values out of range.
bool ReadInteger(const json& In, bool bSigned, std::size_t Bytes, int64& OutSigned, uint64& OutUnsigned,
                 FJsonReadContext& Context)
{
    // Tests the JSON type, not the value: 2.0 is refused although it is whole.
    if (!In.is_number_integer())
    {
        return Expected(Context, "a whole number", In);
    }
    const int Bits = static_cast<int>(Bytes * 8);
    if (bSigned)
    {
        // One byte gives 8 bits, so Min is -(1 << 7) = -128 and Max is (1 << 7) - 1 = 127. For 64
        // bits the same shift would overflow int64, so the limits come from the library.
        const int64 Min = Bits == 64 ? std::numeric_limits<int64>::min() : -(int64(1) << (Bits - 1));
        const int64 Max = Bits == 64 ? std::numeric_limits<int64>::max() : (int64(1) << (Bits - 1)) - 1;
        // Must come before the conversion to int64, which would wrap a large unsigned number:
        // 18446744073709551615 would turn into -1 and pass the range check below.
        if (In.is_number_unsigned() && In.get<uint64>() > static_cast<uint64>(Max))
        {
            Context.AddError("the number is out of range");
            return false;
        }
        const int64 Value = In.get<int64>();
        if (Value < Min || Value > Max)
        {
            Context.AddError("the number is out of range");
            return false;
        }
        OutSigned = Value;
        return true;
    }
    // Two bytes give (1 << 16) - 1 = 65535. Shifting a 64-bit one by 64 is undefined, hence the
    // separate case.
    const uint64 Max = Bits == 64 ? std::numeric_limits<uint64>::max() : (uint64(1) << Bits) - 1;
    // A negative number has to be caught before it is read as uint64: -1 would become the largest
    // uint64 and be accepted for an 8-byte type. A signed JSON number that is not negative is
    // fine.
    if (!In.is_number_unsigned() && In.get<int64>() < 0)
    {
        Context.AddError("the number is out of range");
        return false;
    }
    const uint64 Value = In.get<uint64>();
    if (Value > Max)
    {
        Context.AddError("the number is out of range");
        return false;
    }
    OutUnsigned = Value;
    return true;
}

// Accepts the JSON literals true and false only; 0, 1 and "true" are errors and leave the value as
// it was.
class FBoolType final : public FPropertyType
{
public:
    FBoolType() : FPropertyType(EPropertyKind::Bool, "bool", MakeTypeOps<bool>()) {}
    bool Identical(const void* A, const void* B) const override
    {
        return *static_cast<const bool*>(A) == *static_cast<const bool*>(B);
    }
    void WriteJson(const void* Value, json& Out, FJsonWriteContext&) const override
    {
        Out = *static_cast<const bool*>(Value);
    }
    bool ReadJson(void* Value, const json& In, FJsonReadContext& Context) const override
    {
        if (!In.is_boolean())
        {
            return Expected(Context, "true or false", In);
        }
        *static_cast<bool*>(Value) = In.get<bool>();
        return true;
    }
};

// Serves all the integer widths: size and signedness of T select the range that ReadInteger
// checks, so the casts to T lose nothing.
template <class T>
class TIntType final : public FPropertyType
{
public:
    explicit TIntType(const char* InName) : FPropertyType(EPropertyKind::Int, InName, MakeTypeOps<T>()) {}
    bool Identical(const void* A, const void* B) const override
    {
        return *static_cast<const T*>(A) == *static_cast<const T*>(B);
    }
    void WriteJson(const void* Value, json& Out, FJsonWriteContext&) const override
    {
        Out = *static_cast<const T*>(Value);
    }
    bool ReadJson(void* Value, const json& In, FJsonReadContext& Context) const override
    {
        // ReadInteger fills just the one that matches the signedness of T, and the other stays 0.
        // On failure neither reaches the value.
        int64 Signed = 0;
        uint64 Unsigned = 0;
        if (!ReadInteger(In, std::is_signed_v<T>, sizeof(T), Signed, Unsigned, Context))
        {
            return false;
        }
        *static_cast<T*>(Value) = std::is_signed_v<T> ? static_cast<T>(Signed) : static_cast<T>(Unsigned);
        return true;
    }
};

class FFloatType final : public FPropertyType
{
public:
    FFloatType() : FPropertyType(EPropertyKind::Float, "float", MakeTypeOps<float>()) {}
    // Compares bits, not numbers: 0.0 and -0.0 count as different, and a NaN equals a NaN with the
    // same bits. With == a value holding NaN would look changed on every comparison.
    bool Identical(const void* A, const void* B) const override { return std::memcmp(A, B, sizeof(float)) == 0; }
    void WriteJson(const void* Value, json& Out, FJsonWriteContext&) const override
    {
        Out = FloatToJson(*static_cast<const float*>(Value));
    }
    bool ReadJson(void* Value, const json& In, FJsonReadContext& Context) const override
    {
        FString Error;
        // FloatFromJson writes its output only on success, so passing the value itself still keeps
        // the old number when the read fails. It has no context, so the message is added here,
        // with the path.
        if (!FloatFromJson(In, *static_cast<float*>(Value), Error))
        {
            Context.AddError(Error);
            return false;
        }
        return true;
    }
};

class FDoubleType final : public FPropertyType
{
public:
    FDoubleType() : FPropertyType(EPropertyKind::Double, "double", MakeTypeOps<double>()) {}
    // Bitwise for the same reasons as for float: the sign of zero counts and an unchanged NaN is
    // equal to itself.
    bool Identical(const void* A, const void* B) const override { return std::memcmp(A, B, sizeof(double)) == 0; }
    void WriteJson(const void* Value, json& Out, FJsonWriteContext&) const override
    {
        Out = DoubleToJson(*static_cast<const double*>(Value));
    }
    bool ReadJson(void* Value, const json& In, FJsonReadContext& Context) const override
    {
        FString Error;
        if (!DoubleFromJson(In, *static_cast<double*>(Value), Error))
        {
            Context.AddError(Error);
            return false;
        }
        return true;
    }
};

// Strings compare exactly, case included, and are copied as they are. A JSON null is an error
// here, not an empty string.
class FStringType final : public FPropertyType
{
public:
    FStringType() : FPropertyType(EPropertyKind::String, "FString", MakeTypeOps<FString>()) {}
    bool Identical(const void* A, const void* B) const override
    {
        return *static_cast<const FString*>(A) == *static_cast<const FString*>(B);
    }
    void WriteJson(const void* Value, json& Out, FJsonWriteContext&) const override
    {
        Out = *static_cast<const FString*>(Value);
    }
    bool ReadJson(void* Value, const json& In, FJsonReadContext& Context) const override
    {
        if (!In.is_string())
        {
            return Expected(Context, "a string", In);
        }
        *static_cast<FString*>(Value) = In.get_ref<const std::string&>();
        return true;
    }
};

class FNameType final : public FPropertyType
{
public:
    FNameType() : FPropertyType(EPropertyKind::Name, "FName", MakeTypeOps<FName>()) {}
    // Names compare ignoring case, but a change of spelling is a change to send.
    bool Identical(const void* A, const void* B) const override
    {
        return static_cast<const FName*>(A)->GetPlainText() == static_cast<const FName*>(B)->GetPlainText();
    }
    void WriteJson(const void* Value, json& Out, FJsonWriteContext&) const override
    {
        Out = static_cast<const FName*>(Value)->ToString();
    }
    bool ReadJson(void* Value, const json& In, FJsonReadContext& Context) const override
    {
        // Unlike a reference, a name does not take null; the none name has to be given as a
        // string.
        if (!In.is_string())
        {
            return Expected(Context, "a name", In);
        }
        *static_cast<FName*>(Value) = FName(In.get_ref<const std::string&>());
        return true;
    }
};

// Decides which JSON means "refers to nothing": null, an empty string, or text that FName takes
// for the none name. Numbers, objects and arrays give false and are judged later by the reader.
bool IsNullReference(const json& In)
{
    if (In.is_null())
    {
        return true;
    }
    if (In.is_string())
    {
        const std::string& Text = In.get_ref<const std::string&>();
        return Text.empty() || FName(Text).IsNone();
    }
    return false;
}
} // namespace

// The function-local static is built when Get is first called, so types registered during static
// initialisation can use it whatever the order of the source files. Each call returns the same
// object, so its address stays valid for a property that keeps it.
#define QUARN_DEFINE_BUILTIN_PROPERTY_TYPE(T, Implementation)                                                  \
    const FPropertyType& TPropertyTypeOf<T>::Get()                                                             \
    {                                                                                                          \
        static const Implementation Type;                                                                      \
        return Type;                                                                                           \
    }
// Like the macro above, but also turns the type's name into text: for int32 the descriptor is
// TIntType<int32> and calls itself "int32".
#define QUARN_DEFINE_INT_PROPERTY_TYPE(T)                                                                      \
    const FPropertyType& TPropertyTypeOf<T>::Get()                                                             \
    {                                                                                                          \
        static const TIntType<T> Type(#T);                                                                     \
        return Type;                                                                                           \
    }

QUARN_DEFINE_BUILTIN_PROPERTY_TYPE(bool, FBoolType)
QUARN_DEFINE_INT_PROPERTY_TYPE(int8)
QUARN_DEFINE_INT_PROPERTY_TYPE(int16)
QUARN_DEFINE_INT_PROPERTY_TYPE(int32)
QUARN_DEFINE_INT_PROPERTY_TYPE(int64)
QUARN_DEFINE_INT_PROPERTY_TYPE(uint8)
QUARN_DEFINE_INT_PROPERTY_TYPE(uint16)
QUARN_DEFINE_INT_PROPERTY_TYPE(uint32)
QUARN_DEFINE_INT_PROPERTY_TYPE(uint64)
QUARN_DEFINE_BUILTIN_PROPERTY_TYPE(float, FFloatType)
QUARN_DEFINE_BUILTIN_PROPERTY_TYPE(double, FDoubleType)
QUARN_DEFINE_BUILTIN_PROPERTY_TYPE(FString, FStringType)
QUARN_DEFINE_BUILTIN_PROPERTY_TYPE(FName, FNameType)

const FObjectReferenceType& TPropertyTypeOf<UClass*>::Get()
{
    // StaticClass is passed as a function, not called, so making this descriptor does not need the
    // class yet. UObject as the referenced class means that no narrower base class is asked for.
    static const FObjectReferenceType Type(EPropertyKind::Class, MakeTypeOps<UClass*>(), &UObject::StaticClass,
                                           ObjectDetail::MakeClassReferenceOps<UClass*>());
    return Type;
}

FPropertyType::FPropertyType(EPropertyKind InKind, FString InName, const FTypeOps& InOps)
    : Kind(InKind), Name(std::move(InName)), Ops(InOps)
{
}

// Kinds that hold no object references inherit this and do nothing, so a caller may run it on a
// value of any kind. Structs, arrays and references override it.
void FPropertyType::ClearDeadReferences(void*) const
{
}

// Keeps the address of the type descriptor, which must therefore outlive the property, but takes
// ownership of the accessor.
FProperty::FProperty(FName InName, const FPropertyType& InType, uint32 InFlags, FName InRepNotify,
                     std::unique_ptr<FPropertyAccess> InAccess)
    : Name(std::move(InName)), Type(&InType), Flags(InFlags), RepNotify(std::move(InRepNotify)),
      Access(std::move(InAccess))
{
}

// ---------------------------------------------------------------------------------

FStructType::FStructType(FString InName, const FTypeOps& InOps)
    : FPropertyType(EPropertyKind::Struct, std::move(InName), InOps)
{
}

// A linear search with FName's comparison, so the JSON key weight finds a field registered as
// Weight. Returns null when there is none, which AddField takes as "free" and ReadJson as an
// error.
const FProperty* FStructType::FindField(const FName& FieldName) const
{
    for (const std::unique_ptr<FProperty>& Field : Fields)
    {
        if (Field->GetFName() == FieldName)
        {
            return Field.get();
        }
    }
    return nullptr;
}

// Takes ownership of the field and appends it, so fields are compared and written in the order
// they were added. A none name or one already present stops the program; since names ignore case,
// Speed and speed clash.
void FStructType::AddField(std::unique_ptr<FProperty> Field)
{
    if (Field->GetFName().IsNone() || FindField(Field->GetFName()))
    {
        ObjectFatal(Name + ": the field name " + Field->GetName() + " is empty or taken");
    }
    // Taken from the field's type at this moment. A struct type must have its own fields before it
    // is added as a field here, or references it gains later would be skipped by
    // ClearDeadReferences.
    bHasObjectReferences = bHasObjectReferences || Field->GetType().HasObjectReferences();
    Fields.push_back(std::move(Field));
}

// Goes field by field instead of comparing the memory, so padding bytes do not matter and members
// that were not registered are ignored. A struct type without fields is always identical.
bool FStructType::Identical(const void* A, const void* B) const
{
    for (const std::unique_ptr<FProperty>& Field : Fields)
    {
        if (!Field->GetType().Identical(Field->GetValuePtr(A), Field->GetValuePtr(B)))
        {
            return false;
        }
    }
    return true;
}

void FStructType::WriteJson(const void* Value, json& Out, FJsonWriteContext& Context) const
{
    // Set first, so that a struct without fields is written as {} and not as null.
    Out = json::object();
    for (const std::unique_ptr<FProperty>& Field : Fields)
    {
        Field->GetType().WriteJson(Field->GetValuePtr(Value), Out[Field->GetName()], Context);
    }
}

// Driven by the keys in the JSON, not by the fields. It goes on after a bad entry to report the
// others too, and fields already read are not rolled back: {"X": 1, "Y": "a"} for two numbers sets
// X, keeps Y and returns false.
bool FStructType::ReadJson(void* Value, const json& In, FJsonReadContext& Context) const
{
    if (!In.is_object())
    {
        return Expected(Context, "an object", In);
    }
    bool bOk = true;
    for (auto It = In.begin(); It != In.end(); ++It)
    {
        const FProperty* Field = FindField(FName(It.key()));
        if (!Field)
        {
            // Pushed even though no field exists, so that the message names the unknown key and
            // its place.
            Context.PushField(It.key());
            Context.AddError("no such field in " + Name);
            Context.PopPath();
            bOk = false;
            continue;
        }
        Context.PushField(Field->GetName());
        // The read comes before bOk in the expression, otherwise && would skip the remaining
        // fields after the first failure.
        bOk = Field->GetType().ReadJson(Field->GetValuePtr(Value), It.value(), Context) && bOk;
        Context.PopPath();
    }
    return bOk;
}

void FStructType::ClearDeadReferences(void* Value) const
{
    // Saves the walk over all fields for structs that cannot hold a hard reference, at any depth.
    if (!bHasObjectReferences)
    {
        return;
    }
    for (const std::unique_ptr<FProperty>& Field : Fields)
    {
        Field->GetType().ClearDeadReferences(Field->GetValuePtr(Value));
    }
}

// ---------------------------------------------------------------------------------

FEnumType::FEnumType(FString InName, const FTypeOps& InOps, bool bInSigned, std::vector<FEntry> InEntries)
    : FPropertyType(EPropertyKind::Enum, std::move(InName), InOps), bSigned(bInSigned), Entries(std::move(InEntries))
{
}

// The first match wins, so when two entries share a value, the one listed first is the name that
// gets written. Null means the number has no name.
const FEnumType::FEntry* FEnumType::FindEntryByValue(int64 Value) const
{
    for (const FEntry& Entry : Entries)
    {
        if (Entry.Value == Value)
        {
            return &Entry;
        }
    }
    return nullptr;
}

const FEnumType::FEntry* FEnumType::FindEntryByName(std::string_view EntryName) const
{
    // Folds ASCII letters by hand, so the result does not depend on the locale; other bytes must
    // match exactly.
    const auto Lower = [](char C) { return (C >= 'A' && C <= 'Z') ? static_cast<char>(C - 'A' + 'a') : C; };
    for (const FEntry& Entry : Entries)
    {
        // The size test has to come first: std::equal reads as many characters from EntryName as
        // Entry.Name has.
        if (Entry.Name.size() == EntryName.size() &&
            std::equal(Entry.Name.begin(), Entry.Name.end(), EntryName.begin(),
                       [&](char A, char B) { return Lower(A) == Lower(B); }))
        {
            return &Entry;
        }
    }
    return nullptr;
}

// Reads the enum through an integer of its storage size and widens it by its signedness: the byte
// 0xFF gives -1 for a signed enum and 255 for an unsigned one. An unsigned 8-byte value above the
// int64 maximum comes out negative, with its bits intact.
int64 FEnumType::GetValue(const void* Value) const
{
    switch (Ops.Size)
    {
    case 1:
        return bSigned ? int64(*static_cast<const int8*>(Value)) : int64(*static_cast<const uint8*>(Value));
    case 2:
        return bSigned ? int64(*static_cast<const int16*>(Value)) : int64(*static_cast<const uint16*>(Value));
    case 4:
        return bSigned ? int64(*static_cast<const int32*>(Value)) : int64(*static_cast<const uint32*>(Value));
    default:
        return *static_cast<const int64*>(Value);
    }
}

// Stores the low bytes of NewValue. Unsigned types serve both signs, as the bits are the same: -1
// is stored in one byte as 0xFF, which GetValue reads back as -1 for a signed enum. There is no
// range check here, so ReadJson checks numbers before the call.
void FEnumType::SetValue(void* Value, int64 NewValue) const
{
    switch (Ops.Size)
    {
    case 1:
        *static_cast<uint8*>(Value) = static_cast<uint8>(NewValue);
        break;
    case 2:
        *static_cast<uint16*>(Value) = static_cast<uint16>(NewValue);
        break;
    case 4:
        *static_cast<uint32*>(Value) = static_cast<uint32>(NewValue);
        break;
    default:
        *static_cast<int64*>(Value) = NewValue;
        break;
    }
}

// Compares the numbers, so values without an entry compare correctly too.
bool FEnumType::Identical(const void* A, const void* B) const
{
    return GetValue(A) == GetValue(B);
}

// A value without an entry, such as 3 made by combining the flags 1 and 2, is written as its
// number instead of being lost; ReadJson takes that number back.
void FEnumType::WriteJson(const void* Value, json& Out, FJsonWriteContext&) const
{
    const int64 Number = GetValue(Value);
    if (const FEntry* Entry = FindEntryByValue(Number))
    {
        Out = Entry->Name;
    }
    else if (!bSigned && Ops.Size == 8)
    {
        // GetValue returned the bits as int64. The cast undoes that, so the largest uint64 is
        // written as 18446744073709551615 and not as -1.
        Out = static_cast<uint64>(Number);
    }
    else
    {
        Out = Number;
    }
}

bool FEnumType::ReadJson(void* Value, const json& In, FJsonReadContext& Context) const
{
    if (In.is_string())
    {
        const std::string& Text = In.get_ref<const std::string&>();
        const FEntry* Entry = FindEntryByName(Text);
        if (!Entry)
        {
            // An unknown name leaves the value unchanged. Digits inside a string are looked up as
            // a name too, so "3" is not the number 3.
            Context.AddError("\"" + Text + "\" is not a value of " + Name);
            return false;
        }
        SetValue(Value, Entry->Value);
        return true;
    }
    // The number need not belong to an entry, since WriteJson emits such values. It only has to
    // fit the enum's storage: 300 is refused for a one-byte enum.
    if (In.is_number_integer())
    {
        int64 Signed = 0;
        uint64 Unsigned = 0;
        if (!ReadInteger(In, bSigned, Ops.Size, Signed, Unsigned, Context))
        {
            return false;
        }
        // The cast of a large unsigned number keeps its bits, which is what SetValue stores.
        SetValue(Value, bSigned ? Signed : static_cast<int64>(Unsigned));
        return true;
    }
    return Expected(Context, "the name of a value", In);
}

// ---------------------------------------------------------------------------------

FArrayType::FArrayType(const FTypeOps& InOps, const FArrayOps& InArrayOps, const FPropertyType& InElement)
    : FPropertyType(EPropertyKind::Array, FString(), InOps), ArrayOps(InArrayOps), Element(&InElement)
{
    // Copied once, so the element type must be complete before its array type is made.
    bHasObjectReferences = InElement.HasObjectReferences();
}

// Built on each call, since the base class is given an empty name. Nested arrays repeat the
// prefix: "array of array of int32".
FString FArrayType::GetName() const
{
    return "array of " + Element->GetName();
}

bool FArrayType::Identical(const void* A, const void* B) const
{
    // The counts are compared first, which also keeps every index below valid in both arrays. Two
    // empty arrays are identical.
    const std::size_t Count = Num(A);
    if (Count != Num(B))
    {
        return false;
    }
    for (std::size_t I = 0; I < Count; ++I)
    {
        if (!Element->Identical(GetElement(A, I), GetElement(B, I)))
        {
            return false;
        }
    }
    return true;
}

void FArrayType::WriteJson(const void* Value, json& Out, FJsonWriteContext& Context) const
{
    // An empty array is thus written as [] and not as null.
    Out = json::array();
    const std::size_t Count = Num(Value);
    for (std::size_t I = 0; I < Count; ++I)
    {
        json Item;
        Element->WriteJson(GetElement(Value, I), Item, Context);
        Out.push_back(std::move(Item));
    }
}

bool FArrayType::ReadJson(void* Value, const json& In, FJsonReadContext& Context) const
{
    if (!In.is_array())
    {
        return Expected(Context, "an array", In);
    }
    // A short text can ask for many large elements ("[{},{},...]"): bound the storage
    // one array may claim, so that a hostile file gives a message, not an exhausted heap.
    if (In.size() > MaxArrayBytes / Element->GetOps().Size)
    {
        // Reported before the resize, so an array that is too long leaves the old elements in
        // place.
        Context.AddError("the array has more than " + std::to_string(MaxArrayBytes / Element->GetOps().Size) +
                         " elements");
        return false;
    }
    // Elements start from their defaults, then take what the JSON gives.
    Resize(Value, 0);
    // From here on the old content is gone, even if an element fails. For an int32 array, [1, "x",
    // 3] leaves three elements: 1, the default and 3, and the result is false.
    Resize(Value, In.size());
    bool bOk = true;
    for (std::size_t I = 0; I < In.size(); ++I)
    {
        Context.PushIndex(I);
        // Reads the element before looking at bOk, so that the rest of the array is read, and its
        // problems listed, after a failure.
        bOk = Element->ReadJson(GetElement(Value, I), In[I], Context) && bOk;
        Context.PopPath();
    }
    return bOk;
}

// Clears references where they stand and keeps the length: an array whose second object is dying
// ends up with a null second element, and the other indices stay valid.
void FArrayType::ClearDeadReferences(void* Value) const
{
    if (!bHasObjectReferences)
    {
        return;
    }
    const std::size_t Count = Num(Value);
    for (std::size_t I = 0; I < Count; ++I)
    {
        Element->ClearDeadReferences(GetElement(Value, I));
    }
}

// ---------------------------------------------------------------------------------

FObjectReferenceType::FObjectReferenceType(EPropertyKind InKind, const FTypeOps& InOps, FClassGetter InClassGetter,
                                           const FReferenceOps& InRefOps)
    : FPropertyType(InKind, FString(), InOps), ClassGetter(InClassGetter), RefOps(InRefOps)
{
    // Only hard references count as object references here. Weak, soft and class references are
    // not cleared by ClearDeadReferences, so containers holding nothing else can skip the walk.
    bHasObjectReferences = InKind == EPropertyKind::Object;
}

// Made on demand, because it needs the referenced class, which the constructor deliberately does
// not ask for.
FString FObjectReferenceType::GetName() const
{
    const FString ClassName = GetReferencedClass()->GetName();
    switch (Kind)
    {
    case EPropertyKind::Object:
        return "reference to " + ClassName;
    case EPropertyKind::WeakObject:
        return "weak reference to " + ClassName;
    case EPropertyKind::SoftObject:
        return "soft reference to " + ClassName;
    case EPropertyKind::SoftClass:
        return "soft class reference to " + ClassName;
    default:
        return "class reference to " + ClassName;
    }
}

// Hard and weak references are equal when they give the same object, not when two objects have
// equal contents. Soft references compare their paths, so the comparison loads nothing.
bool FObjectReferenceType::Identical(const void* A, const void* B) const
{
    switch (Kind)
    {
    case EPropertyKind::Object:
    case EPropertyKind::WeakObject:
        return GetObject(A) == GetObject(B);
    case EPropertyKind::Class:
        return GetClassValue(A) == GetClassValue(B);
    default:
        return GetPath(A) == GetPath(B);
    }
}

void FObjectReferenceType::WriteJson(const void* Value, json& Out, FJsonWriteContext& Context) const
{
    // The default result. Each return below that assigns nothing, for an invalid object, an object
    // that is no asset or an empty path, leaves null.
    Out = nullptr;
    switch (Kind)
    {
    case EPropertyKind::Object:
    case EPropertyKind::WeakObject:
    {
        const UObject* Object = GetObject(Value);
        if (!IsValid(Object))
        {
            return;
        }
        // The context's writer comes first and decides for assets as well. Out is still null when
        // it is called, so a writer that sets nothing yields null.
        if (Context.WriteObject)
        {
            Context.WriteObject(*Object, Out);
        }
        else if (Object->IsAsset())
        {
            Out = Object->GetPathName();
        }
        return;
    }
    case EPropertyKind::Class:
        if (const UClass* Class = GetClassValue(Value))
        {
            Out = Class->GetPathName();
        }
        return;
    default:
        // The path is written as text without resolving it, so a soft reference whose target is
        // not loaded keeps its path.
        if (!GetPath(Value).IsNull())
        {
            Out = GetPath(Value).ToString();
        }
        return;
    }
}

bool FObjectReferenceType::ReadJson(void* Value, const json& In, FJsonReadContext& Context) const
{
    UClass* Required = GetReferencedClass();
    // Handled before anything else, so a null clears the reference and does not reach
    // ResolveObject or the loaders. It counts as a successful read.
    if (IsNullReference(In))
    {
        switch (Kind)
        {
        case EPropertyKind::Object:
        case EPropertyKind::WeakObject:
            SetObject(Value, nullptr);
            break;
        case EPropertyKind::Class:
            SetClassValue(Value, nullptr);
            break;
        default:
            SetPath(Value, FSoftObjectPath());
            break;
        }
        return true;
    }
    // A JSON object edits the object the reference already holds in place: the
    // components an actor made in its constructor, set up by a map or a content
    // class. Assets and default objects are never edited this way.
    if (In.is_object() && Kind == EPropertyKind::Object)
    {
        UObject* Current = GetObject(Value);
        // When this fails, because the reference is empty or holds an asset or a default object,
        // the JSON object falls through: to ResolveObject if that is set, else to the error below.
        if (IsValid(Current) && !Current->IsAsset() && !Current->IsDefaultObject())
        {
            // The filter is left at its default, so transient properties of the inner object are
            // refused whatever filter the outer read used. The reference itself does not change,
            // and the path goes on growing through the shared context.
            return ReadObjectPropertiesFromJson(Current, In, Context);
        }
    }
    // Past this test the JSON is a string, except for a hard or weak reference with a
    // ResolveObject, which may understand other forms. The get_ref calls below rely on that, as
    // get_ref throws on another type.
    if (!In.is_string() && !(Context.ResolveObject && (Kind == EPropertyKind::Object || Kind == EPropertyKind::WeakObject)))
    {
        return Expected(Context, "a path or null", In);
    }
    FString Error;
    switch (Kind)
    {
    case EPropertyKind::Object:
    case EPropertyKind::WeakObject:
    {
        // A resolver replaces the content loader entirely; there is no second try with LoadObject
        // when it returns null.
        UObject* Object = Context.ResolveObject ? Context.ResolveObject(In, *Required, Error)
                                                : LoadObject(Required, In.get_ref<const std::string&>(), &Error);
        // Checked for both sources, because the stored reference is typed: an object of an
        // unrelated class must not get into it. The object is dropped, so the failure is reported
        // below with this message.
        if (Object && !Object->IsA(Required))
        {
            Error = Object->GetPathName() + " is not a " + Required->GetName();
            Object = nullptr;
        }
        if (!Object)
        {
            // The fallback text covers a resolver that returns null without saying why. The
            // reference keeps its old value.
            Context.AddError(Error.empty() ? FString("the reference does not resolve") : Error);
            return false;
        }
        SetObject(Value, Object);
        return true;
    }
    case EPropertyKind::Class:
    {
        // A hard class reference is resolved during the read, so a path that gives no class fails
        // here; a soft one only has its text examined.
        UClass* Class = LoadClass(Required, In.get_ref<const std::string&>(), &Error);
        if (!Class)
        {
            Context.AddError(Error);
            return false;
        }
        SetClassValue(Value, Class);
        return true;
    }
    default:
    {
        // Soft references: the text is examined and stored, with no call to LoadObject or
        // LoadClass, so a well-formed path is accepted without finding out whether its target
        // exists.
        const std::string& Text = In.get_ref<const std::string&>();
        FContentPath Parsed;
        bool bFits = false;
        // Native class paths are tested first, since they do not go through ParseContentPath. They
        // suit only a soft class reference; a soft object reference always takes the branch below.
        if (Kind == EPropertyKind::SoftClass && IsNativeClassPath(Text))
        {
            bFits = true;
        }
        else if (ParseContentPath(Text, Parsed, Error))
        {
            // A soft class needs a class path without a sub-path, and a soft object needs a path
            // that is not a class path. When the path parses but is of the wrong sort, Error is
            // still to be filled in.
            bFits = Kind == EPropertyKind::SoftClass ? (Parsed.bIsClass && Parsed.SubPath.empty()) : !Parsed.bIsClass;
            if (!bFits)
            {
                Error = "\"" + Text + (Kind == EPropertyKind::SoftClass ? "\" is not a class path" : "\" is a class path");
            }
        }
        if (!bFits)
        {
            Context.AddError(Error);
            return false;
        }
        // Reached only with a path of the right sort; the failures above return with the old path
        // still in place.
        SetPath(Value, FSoftObjectPath(Text));
        return true;
    }
    }
}

void FObjectReferenceType::ClearDeadReferences(void* Value) const
{
    // Weak references are left alone, as they resolve through a slot and serial number that change
    // when an object is freed, and soft references hold just a path. A hard reference would go on
    // pointing at freed memory.
    if (Kind == EPropertyKind::Object)
    {
        const UObject* Object = GetObject(Value);
        // Asks the object itself, so this must run while objects pending kill still exist, before
        // they are freed.
        if (Object && Object->IsPendingKill())
        {
            SetObject(Value, nullptr);
        }
    }
}
