/*
 * Holds a class pointer and checks it against T when it is read, not when it is stored.
 * Conversion, arrow and default-object access go through that one check. The rest describes such
 * holders to the property system, with callbacks that read and write a class through untyped
 * memory.
 */
#pragma once

#include "Object/Class.h"
#include "Object/Object.h"

#include <type_traits>

// A class that is T or derives from T. Holding any other class reads as null.
template <class T>
class TSubclassOf
{
public:
    TSubclassOf() = default;
    TSubclassOf(UClass* InClass) : Class(InClass) {}
    TSubclassOf(std::nullptr_t) {}

    UClass* Get() const { return (Class && Class->IsChildOf(T::StaticClass())) ? Class : nullptr; }
    operator UClass*() const { return Get(); }
    UClass* operator->() const { return Get(); }
    T* GetDefaultObject() const { return Get() ? Cast<T>(Get()->GetDefaultObject()) : nullptr; }

    // Compares the stored pointers, not what Get() returns: two holders of different unrelated
    // classes are unequal although both read as null.
    friend bool operator==(const TSubclassOf& A, const TSubclassOf& B) { return A.Class == B.Class; }

private:
    UClass* Class = nullptr;
};

namespace ObjectDetail
{
template <class TValue>
FReferenceOps MakeClassReferenceOps()
{
    FReferenceOps Ops;
    // The inner cast runs TValue's conversion to UClass*, so for a TSubclassOf an unrelated class
    // comes out as null.
    Ops.GetClass = [](const void* Value) -> UClass* { return static_cast<UClass*>(*static_cast<const TValue*>(Value)); };
    Ops.SetClass = [](void* Value, UClass* Class) { *static_cast<TValue*>(Value) = TValue(Class); };
    return Ops;
}
} // namespace ObjectDetail

template <class T>
struct TPropertyTypeOf<TSubclassOf<T>>
{
    static const FObjectReferenceType& Get()
    {
        // Built on the first call; later calls return the same object, so its address is stable.
        static const FObjectReferenceType Type(EPropertyKind::Class, MakeTypeOps<TSubclassOf<T>>(), &T::StaticClass,
                                               ObjectDetail::MakeClassReferenceOps<TSubclassOf<T>>());
        return Type;
    }
};

template <>
struct TPropertyTypeOf<UClass*>
{
    static const FObjectReferenceType& Get();
};
