#pragma once

// The reflected type system: one descriptor per C++ type that a reflected property,
// struct field or function parameter may have. The same descriptor reads and writes
// JSON (assets, maps, save games), compares and copies values (replication) and
// builds argument storage (calls by name).
//
// Descriptors are found with TypeOf<T>(). Built in: bool, the fixed-width integers,
// float, double, FString, FName, std::vector<T> of any of these, object pointers and
// references (Object.h, WeakObjectPtr.h, SoftObjectPtr.h, SubclassOf.h). A struct or
// an enum becomes reflected with one declaration and one definition:
//
//     // in a header seen wherever the type is used as a property
//     QUARN_DECLARE_STRUCT(FIntPoint);
//     QUARN_DECLARE_ENUM(EQuarnDirection);
//
//     // in one source file
//     QUARN_DEFINE_STRUCT(FIntPoint)
//     {
//         Builder.Property("X", &FIntPoint::X);
//         Builder.Property("Y", &FIntPoint::Y);
//     }
//     QUARN_DEFINE_ENUM(EQuarnDirection, {{EQuarnDirection::PosX, "PosX"}, {EQuarnDirection::PosY, "PosY"}});

#include "Core/CoreTypes.h"
#include "Core/Name.h"

#include <nlohmann/json_fwd.hpp>

#include <cstddef>
#include <initializer_list>
#include <memory>
#include <new>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

class UObject;
class UClass;
class FSoftObjectPath;
class FJsonReadContext;
class FJsonWriteContext;

// Property flags. Edit marks what a designer sets (informational: there is no
// editor); SaveGame selects the properties a save game writes; Replicated and
// RepNotify drive replication; Transient properties are never read from or written
// to files.
enum EPropertyFlags : uint32
{
    CPF_None = 0,
    CPF_Edit = 1u << 0,
    CPF_SaveGame = 1u << 1,
    CPF_Replicated = 1u << 2,
    CPF_RepNotify = 1u << 3,
    CPF_Transient = 1u << 4,
};

enum class EPropertyKind : uint8
{
    Bool,
    Int,
    Float,
    Double,
    String,
    Text, // FText
    Name,
    Enum,
    Struct,
    Array,
    Object,     // T* to a UObject class
    WeakObject, // TWeakObjectPtr<T>
    SoftObject, // TSoftObjectPtr<T>
    SoftClass,  // TSoftClassPtr<T>
    Class,      // UClass* or TSubclassOf<T>
};

// Storage operations of one C++ type, made by a template so that the descriptors
// themselves need none.
struct FTypeOps
{
    std::size_t Size = 0;
    std::size_t Alignment = 0;
    void (*Construct)(void* Memory) = nullptr; // default-constructs in place
    void (*Destruct)(void* Value) = nullptr;
    void (*Copy)(void* Dest, const void* Source) = nullptr; // copy assignment
};

template <class T>
FTypeOps MakeTypeOps()
{
    return {sizeof(T), alignof(T), [](void* Memory) { ::new (Memory) T(); },
            [](void* Value) { static_cast<T*>(Value)->~T(); },
            [](void* Dest, const void* Source) { *static_cast<T*>(Dest) = *static_cast<const T*>(Source); }};
}

class FPropertyType
{
public:
    FPropertyType(EPropertyKind InKind, FString InName, const FTypeOps& InOps);
    virtual ~FPropertyType() = default;
    FPropertyType(const FPropertyType&) = delete;
    FPropertyType& operator=(const FPropertyType&) = delete;

    EPropertyKind GetKind() const { return Kind; }
    const FTypeOps& GetOps() const { return Ops; }

    // The type as messages name it: "int32", "FIntPoint", "array of FName",
    // "UQuarnTheme reference".
    virtual FString GetName() const { return Name; }

    // True when values hold hard object pointers, which a purge of destroyed objects
    // clears (weak and soft references look after themselves).
    bool HasObjectReferences() const { return bHasObjectReferences; }

    // Bitwise for floating-point values: -0 differs from 0 and a NaN equals itself,
    // so "unchanged" means "would serialise the same".
    virtual bool Identical(const void* A, const void* B) const = 0;

    virtual void WriteJson(const void* Value, nlohmann::json& Out, FJsonWriteContext& Context) const = 0;

    // False with a message in the context when the JSON does not fit. The value may
    // then be partly written; callers discard it.
    virtual bool ReadJson(void* Value, const nlohmann::json& In, FJsonReadContext& Context) const = 0;

    // Sets hard pointers to destroyed objects inside the value to null.
    virtual void ClearDeadReferences(void* Value) const;

protected:
    EPropertyKind Kind;
    FString Name;
    FTypeOps Ops;
    bool bHasObjectReferences = false;
};

// Reaches a member inside its container.
class FPropertyAccess
{
public:
    virtual ~FPropertyAccess() = default;
    virtual void* Get(void* Container) const = 0;
};

// TContainer is what the container pointer really points at (UObject for a class's
// properties, the struct itself for a struct's fields); TOwner the type the member
// pointer applies to.
template <class TContainer, class TOwner, class TValue>
class TMemberAccess final : public FPropertyAccess
{
public:
    explicit TMemberAccess(TValue TOwner::*InMember) : Member(InMember) {}
    void* Get(void* Container) const override
    {
        return &(static_cast<TOwner*>(static_cast<TContainer*>(Container))->*Member);
    }

private:
    TValue TOwner::*Member;
};

// A reflected property of a class or a field of a reflected struct.
class FProperty
{
public:
    FProperty(FName InName, const FPropertyType& InType, uint32 InFlags, FName InRepNotify,
              std::unique_ptr<FPropertyAccess> InAccess);

    const FName& GetFName() const { return Name; }
    const FString& GetName() const { return Name.GetPlainText(); }
    const FPropertyType& GetType() const { return *Type; }
    uint32 GetFlags() const { return Flags; }
    bool HasAnyFlags(uint32 Mask) const { return (Flags & Mask) != 0; }
    // The function run on a client when a new value arrives; none without RepNotify.
    FName GetRepNotifyFunction() const { return RepNotify; }

    // The value inside its container: the object for a class's property, the record
    // for a struct's field.
    void* GetValuePtr(void* Container) const { return Access->Get(Container); }
    const void* GetValuePtr(const void* Container) const { return Access->Get(const_cast<void*>(Container)); }
    void* GetValuePtr(UObject* Object) const { return Access->Get(static_cast<void*>(Object)); }
    const void* GetValuePtr(const UObject* Object) const
    {
        return Access->Get(const_cast<void*>(static_cast<const void*>(Object)));
    }

private:
    FName Name;
    const FPropertyType* Type;
    uint32 Flags;
    FName RepNotify;
    std::unique_ptr<FPropertyAccess> Access;
};

// The descriptor of a C++ type. The primary template is deliberately incomplete in
// use: a type without a declaration is a compile error, not a silent gap.
template <class T>
struct TPropertyTypeOf
{
    static_assert(sizeof(T) == 0,
                  "not a reflected type: declare it with QUARN_DECLARE_STRUCT or QUARN_DECLARE_ENUM");
};

template <class T>
decltype(auto) TypeOf()
{
    return TPropertyTypeOf<T>::Get();
}

#define QUARN_DECLARE_BUILTIN_PROPERTY_TYPE(T)                                                                 \
    template <>                                                                                                \
    struct TPropertyTypeOf<T>                                                                                  \
    {                                                                                                          \
        static const FPropertyType& Get();                                                                     \
    }

QUARN_DECLARE_BUILTIN_PROPERTY_TYPE(bool);
QUARN_DECLARE_BUILTIN_PROPERTY_TYPE(int8);
QUARN_DECLARE_BUILTIN_PROPERTY_TYPE(int16);
QUARN_DECLARE_BUILTIN_PROPERTY_TYPE(int32);
QUARN_DECLARE_BUILTIN_PROPERTY_TYPE(int64);
QUARN_DECLARE_BUILTIN_PROPERTY_TYPE(uint8);
QUARN_DECLARE_BUILTIN_PROPERTY_TYPE(uint16);
QUARN_DECLARE_BUILTIN_PROPERTY_TYPE(uint32);
QUARN_DECLARE_BUILTIN_PROPERTY_TYPE(uint64);
QUARN_DECLARE_BUILTIN_PROPERTY_TYPE(float);
QUARN_DECLARE_BUILTIN_PROPERTY_TYPE(double);
QUARN_DECLARE_BUILTIN_PROPERTY_TYPE(FString);
QUARN_DECLARE_BUILTIN_PROPERTY_TYPE(FName);

// ---------------------------------------------------------------------------------
// Structs

class FStructType final : public FPropertyType
{
public:
    FStructType(FString InName, const FTypeOps& InOps);

    const std::vector<std::unique_ptr<FProperty>>& GetFields() const { return Fields; }
    const FProperty* FindField(const FName& FieldName) const;

    bool Identical(const void* A, const void* B) const override;
    void WriteJson(const void* Value, nlohmann::json& Out, FJsonWriteContext& Context) const override;
    bool ReadJson(void* Value, const nlohmann::json& In, FJsonReadContext& Context) const override;
    void ClearDeadReferences(void* Value) const override;

    // Registration only.
    void AddField(std::unique_ptr<FProperty> Field);

private:
    std::vector<std::unique_ptr<FProperty>> Fields;
};

template <class TStruct>
class TStructBuilder
{
public:
    explicit TStructBuilder(FStructType& InType) : Type(InType) {}

    // Fields are read and written in the order they are added. The member may belong
    // to a base of the struct (a TValueRecord's ...Fields).
    template <class TValue, class TOwner>
    void Property(FName FieldName, TValue TOwner::*Member)
    {
        static_assert(std::is_base_of_v<TOwner, TStruct>, "the field must be a member of the struct");
        TValue TStruct::*StructMember = Member;
        Type.AddField(std::make_unique<FProperty>(
            std::move(FieldName), TypeOf<TValue>(), CPF_None, FName(),
            std::make_unique<TMemberAccess<TStruct, TStruct, TValue>>(StructMember)));
    }

private:
    FStructType& Type;
};

namespace ObjectDetail
{
template <class TStruct>
const FStructType* MakeStructType(const char* Name, void (*Describe)(TStructBuilder<TStruct>&))
{
    // Descriptors live for the whole program.
    FStructType* Type = new FStructType(Name, MakeTypeOps<TStruct>());
    TStructBuilder<TStruct> Builder(*Type);
    Describe(Builder);
    return Type;
}
} // namespace ObjectDetail

#define QUARN_DECLARE_STRUCT(TStruct)                                                                          \
    template <>                                                                                                \
    struct TPropertyTypeOf<TStruct>                                                                            \
    {                                                                                                          \
        static const FStructType& Get();                                                                       \
    }

#define QUARN_DEFINE_STRUCT(TStruct)                                                                           \
    static void QuarnDescribeStruct_##TStruct(TStructBuilder<TStruct>& Builder);                               \
    const FStructType& TPropertyTypeOf<TStruct>::Get()                                                         \
    {                                                                                                          \
        static const FStructType* const Type =                                                                 \
            ::ObjectDetail::MakeStructType<TStruct>(#TStruct, &QuarnDescribeStruct_##TStruct);                 \
        return *Type;                                                                                          \
    }                                                                                                          \
    static void QuarnDescribeStruct_##TStruct([[maybe_unused]] TStructBuilder<TStruct>& Builder)

// ---------------------------------------------------------------------------------
// Enums: written by name. A value without a name (a stray byte) is written as its
// number and read back from it, so every value round-trips.

class FEnumType final : public FPropertyType
{
public:
    struct FEntry
    {
        int64 Value = 0;
        FString Name;
    };

    FEnumType(FString InName, const FTypeOps& InOps, bool bInSigned, std::vector<FEntry> InEntries);

    const std::vector<FEntry>& GetEntries() const { return Entries; }
    const FEntry* FindEntryByValue(int64 Value) const;
    // Names match ignoring ASCII case.
    const FEntry* FindEntryByName(std::string_view EntryName) const;

    int64 GetValue(const void* Value) const;
    void SetValue(void* Value, int64 NewValue) const;

    bool Identical(const void* A, const void* B) const override;
    void WriteJson(const void* Value, nlohmann::json& Out, FJsonWriteContext& Context) const override;
    bool ReadJson(void* Value, const nlohmann::json& In, FJsonReadContext& Context) const override;

private:
    bool bSigned;
    std::vector<FEntry> Entries;
};

namespace ObjectDetail
{
template <class TEnum>
FEnumType MakeEnumType(const char* Name, std::initializer_list<std::pair<TEnum, const char*>> Names)
{
    static_assert(std::is_enum_v<TEnum>);
    std::vector<FEnumType::FEntry> Entries;
    for (const auto& [Value, Text] : Names)
    {
        Entries.push_back({static_cast<int64>(static_cast<std::underlying_type_t<TEnum>>(Value)), FString(Text)});
    }
    return FEnumType(Name, MakeTypeOps<TEnum>(), std::is_signed_v<std::underlying_type_t<TEnum>>,
                     std::move(Entries));
}
} // namespace ObjectDetail

#define QUARN_DECLARE_ENUM(TEnum)                                                                              \
    template <>                                                                                                \
    struct TPropertyTypeOf<TEnum>                                                                              \
    {                                                                                                          \
        static const FEnumType& Get();                                                                         \
    }

#define QUARN_DEFINE_ENUM(TEnum, ...)                                                                          \
    const FEnumType& TPropertyTypeOf<TEnum>::Get()                                                             \
    {                                                                                                          \
        static const FEnumType Type = ::ObjectDetail::MakeEnumType<TEnum>(#TEnum, __VA_ARGS__);                \
        return Type;                                                                                           \
    }

// The name of an enum value ("PosX"); empty for a value without a name.
template <class TEnum>
FString GetEnumValueName(TEnum Value)
{
    const FEnumType::FEntry* Entry =
        TypeOf<TEnum>().FindEntryByValue(static_cast<int64>(static_cast<std::underlying_type_t<TEnum>>(Value)));
    return Entry ? Entry->Name : FString();
}

// ---------------------------------------------------------------------------------
// Arrays (std::vector)

struct FArrayOps
{
    std::size_t (*Num)(const void* Array) = nullptr;
    void (*Resize)(void* Array, std::size_t Count) = nullptr;
    void* (*At)(void* Array, std::size_t Index) = nullptr;
};

class FArrayType final : public FPropertyType
{
public:
    FArrayType(const FTypeOps& InOps, const FArrayOps& InArrayOps, const FPropertyType& InElement);

    FString GetName() const override;
    const FPropertyType& GetElementType() const { return *Element; }
    std::size_t Num(const void* Array) const { return ArrayOps.Num(Array); }
    void Resize(void* Array, std::size_t Count) const { ArrayOps.Resize(Array, Count); }
    void* GetElement(void* Array, std::size_t Index) const { return ArrayOps.At(Array, Index); }
    const void* GetElement(const void* Array, std::size_t Index) const
    {
        return ArrayOps.At(const_cast<void*>(Array), Index);
    }

    bool Identical(const void* A, const void* B) const override;
    void WriteJson(const void* Value, nlohmann::json& Out, FJsonWriteContext& Context) const override;
    bool ReadJson(void* Value, const nlohmann::json& In, FJsonReadContext& Context) const override;
    void ClearDeadReferences(void* Value) const override;

private:
    FArrayOps ArrayOps;
    const FPropertyType* Element;
};

template <class T>
struct TPropertyTypeOf<std::vector<T>>
{
    static_assert(!std::is_same_v<T, bool>, "std::vector<bool> has no element storage: use an array of uint8");

    static const FArrayType& Get()
    {
        static const FArrayType Type(
            MakeTypeOps<std::vector<T>>(),
            FArrayOps{[](const void* A) { return static_cast<const std::vector<T>*>(A)->size(); },
                      [](void* A, std::size_t Count) { static_cast<std::vector<T>*>(A)->resize(Count); },
                      [](void* A, std::size_t Index) -> void* { return &(*static_cast<std::vector<T>*>(A))[Index]; }},
            TypeOf<T>());
        return Type;
    }
};

// ---------------------------------------------------------------------------------
// Object references: hard pointers, weak pointers, soft object and soft class
// pointers, class pointers. The class they are restricted to is looked up lazily, so
// classes may refer to each other in any order.

using FClassGetter = UClass* (*)();

struct FReferenceOps
{
    // Object and WeakObject kinds.
    UObject* (*GetObject)(const void* Value) = nullptr;
    void (*SetObject)(void* Value, UObject* Object) = nullptr;
    // Class kind.
    UClass* (*GetClass)(const void* Value) = nullptr;
    void (*SetClass)(void* Value, UClass* Class) = nullptr;
    // SoftObject and SoftClass kinds.
    const FSoftObjectPath& (*GetPath)(const void* Value) = nullptr;
    void (*SetPath)(void* Value, const FSoftObjectPath& Path) = nullptr;
};

class FObjectReferenceType final : public FPropertyType
{
public:
    FObjectReferenceType(EPropertyKind InKind, const FTypeOps& InOps, FClassGetter InClassGetter,
                         const FReferenceOps& InRefOps);

    FString GetName() const override;

    // The class the referenced object (or, for class references, the class itself)
    // must be or derive from.
    UClass* GetReferencedClass() const { return ClassGetter(); }

    UObject* GetObject(const void* Value) const { return RefOps.GetObject(Value); }
    void SetObject(void* Value, UObject* Object) const { RefOps.SetObject(Value, Object); }
    UClass* GetClassValue(const void* Value) const { return RefOps.GetClass(Value); }
    void SetClassValue(void* Value, UClass* Class) const { RefOps.SetClass(Value, Class); }
    const FSoftObjectPath& GetPath(const void* Value) const { return RefOps.GetPath(Value); }
    void SetPath(void* Value, const FSoftObjectPath& Path) const { RefOps.SetPath(Value, Path); }

    bool Identical(const void* A, const void* B) const override;
    void WriteJson(const void* Value, nlohmann::json& Out, FJsonWriteContext& Context) const override;
    bool ReadJson(void* Value, const nlohmann::json& In, FJsonReadContext& Context) const override;
    void ClearDeadReferences(void* Value) const override;

private:
    FClassGetter ClassGetter;
    FReferenceOps RefOps;
};
