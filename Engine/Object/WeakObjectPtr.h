#pragma once

#include "Core/CoreTypes.h"
#include "Object/Object.h"

#include <cstddef>
#include <functional>
#include <type_traits>

// Points at an object without keeping it: Get() is null once the object has been
// marked pending kill, and stays null when its registry slot is reused. Two weak
// pointers are equal when they were made from the same object, alive or not, so they
// serve as map keys that outlive their objects.
class FWeakObjectPtr
{
public:
    FWeakObjectPtr() = default;
    FWeakObjectPtr(const UObject* Object);

    UObject* Get() const;
    bool IsValid() const { return Get() != nullptr; }
    // Was made from an object that is now gone.
    bool IsStale() const { return Index >= 0 && Get() == nullptr; }
    void Reset()
    {
        Index = -1;
        Serial = 0;
    }

    friend bool operator==(const FWeakObjectPtr& A, const FWeakObjectPtr& B)
    {
        return A.Index == B.Index && A.Serial == B.Serial;
    }
    std::size_t Hash() const
    {
        return std::hash<uint64>{}((static_cast<uint64>(static_cast<uint32>(Index)) << 32) | Serial);
    }

private:
    int32 Index = -1;
    uint32 Serial = 0;
};

template <class T>
class TWeakObjectPtr : public FWeakObjectPtr
{
public:
    TWeakObjectPtr() = default;
    TWeakObjectPtr(const T* Object) : FWeakObjectPtr(Object) {}
    TWeakObjectPtr(std::nullptr_t) {}

    T* Get() const { return static_cast<T*>(FWeakObjectPtr::Get()); }
    T* operator->() const { return Get(); }
    T& operator*() const { return *Get(); }
    explicit operator bool() const { return IsValid(); }
};

template <>
struct std::hash<FWeakObjectPtr>
{
    std::size_t operator()(const FWeakObjectPtr& Ptr) const noexcept { return Ptr.Hash(); }
};

template <class T>
struct std::hash<TWeakObjectPtr<T>>
{
    std::size_t operator()(const TWeakObjectPtr<T>& Ptr) const noexcept { return Ptr.Hash(); }
};

template <class T>
struct TPropertyTypeOf<TWeakObjectPtr<T>>
{
    static const FObjectReferenceType& Get()
    {
        FReferenceOps Ops;
        Ops.GetObject = [](const void* Value) -> UObject*
        { return const_cast<std::remove_const_t<T>*>(static_cast<const TWeakObjectPtr<T>*>(Value)->Get()); };
        Ops.SetObject = [](void* Value, UObject* Object)
        { *static_cast<TWeakObjectPtr<T>*>(Value) = TWeakObjectPtr<T>(static_cast<T*>(Object)); };
        static const FObjectReferenceType Type(EPropertyKind::WeakObject, MakeTypeOps<TWeakObjectPtr<T>>(),
                                               &T::StaticClass, Ops);
        return Type;
    }
};
