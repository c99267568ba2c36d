#pragma once

// References by path: they name an asset or a class without loading it. Get()
// resolves without loading (null until something has loaded it); LoadSynchronous()
// loads through the content loader, with its path checks.

#include "Core/CoreTypes.h"
#include "Object/Object.h"
#include "Object/WeakObjectPtr.h"

#include <type_traits>

class UClass;

// "/QuarnDungeon/Themes/Mine/DA_Quarn_Theme_Mine.DA_Quarn_Theme_Mine", a content
// class path ending in "_C", a native class path "/Script/Module.Name", or empty.
// Text after ":" is a sub-path inside the asset.
class FSoftObjectPath
{
public:
    FSoftObjectPath() = default;
    explicit FSoftObjectPath(FString InPath);
    // The object's path name; empty for null.
    explicit FSoftObjectPath(const UObject* Object);

    bool IsNull() const { return Path.empty(); }
    const FString& ToString() const { return Path; }
    // The text before ":" and after it.
    FString GetAssetPathString() const;
    FString GetSubPathString() const;

    // The loaded object (an asset found among the loaded ones), else null.
    UObject* ResolveObject() const;
    UObject* TryLoad(FString* OutError = nullptr) const;

    // Paths compare ignoring ASCII case, like the names they are made of.
    friend bool operator==(const FSoftObjectPath& A, const FSoftObjectPath& B);

private:
    FString Path;
};

class FSoftObjectPtr
{
public:
    FSoftObjectPtr() = default;
    explicit FSoftObjectPtr(FSoftObjectPath InPath) : Path(std::move(InPath)) {}
    explicit FSoftObjectPtr(const UObject* Object) : Path(Object), Cached(Object) {}

    const FSoftObjectPath& ToSoftObjectPath() const { return Path; }
    const FString& ToString() const { return Path.ToString(); }
    bool IsNull() const { return Path.IsNull(); }

    // Null unless the object is in memory and of Class.
    UObject* Get(const UClass* Class) const;
    UObject* LoadSynchronous(const UClass* Class, FString* OutError = nullptr) const;

    friend bool operator==(const FSoftObjectPtr& A, const FSoftObjectPtr& B) { return A.Path == B.Path; }

private:
    FSoftObjectPath Path;
    mutable FWeakObjectPtr Cached;
};

template <class T>
class TSoftObjectPtr : public FSoftObjectPtr
{
public:
    TSoftObjectPtr() = default;
    explicit TSoftObjectPtr(FSoftObjectPath InPath) : FSoftObjectPtr(std::move(InPath)) {}
    TSoftObjectPtr(const T* Object) : FSoftObjectPtr(static_cast<const UObject*>(Object)) {}

    T* Get() const { return static_cast<T*>(FSoftObjectPtr::Get(T::StaticClass())); }
    bool IsValid() const { return Get() != nullptr; }
    // Names something that is not in memory.
    bool IsPending() const { return !IsNull() && !IsValid(); }
    T* LoadSynchronous(FString* OutError = nullptr) const
    {
        return static_cast<T*>(FSoftObjectPtr::LoadSynchronous(T::StaticClass(), OutError));
    }
};

class FSoftClassPtr
{
public:
    FSoftClassPtr() = default;
    explicit FSoftClassPtr(FSoftObjectPath InPath) : Path(std::move(InPath)) {}
    explicit FSoftClassPtr(const UClass* Class);

    const FSoftObjectPath& ToSoftObjectPath() const { return Path; }
    const FString& ToString() const { return Path.ToString(); }
    bool IsNull() const { return Path.IsNull(); }

    // A native class or a loaded content class that is Base or a child of it.
    UClass* Get(const UClass* Base) const;
    UClass* LoadSynchronous(const UClass* Base, FString* OutError = nullptr) const;

    friend bool operator==(const FSoftClassPtr& A, const FSoftClassPtr& B) { return A.Path == B.Path; }

private:
    FSoftObjectPath Path;
};

template <class T>
class TSoftClassPtr : public FSoftClassPtr
{
public:
    TSoftClassPtr() = default;
    explicit TSoftClassPtr(FSoftObjectPath InPath) : FSoftClassPtr(std::move(InPath)) {}
    TSoftClassPtr(const UClass* Class) : FSoftClassPtr(Class) {}

    UClass* Get() const { return FSoftClassPtr::Get(T::StaticClass()); }
    bool IsValid() const { return Get() != nullptr; }
    bool IsPending() const { return !IsNull() && !IsValid(); }
    UClass* LoadSynchronous(FString* OutError = nullptr) const
    {
        return FSoftClassPtr::LoadSynchronous(T::StaticClass(), OutError);
    }
};

template <class T>
struct TPropertyTypeOf<TSoftObjectPtr<T>>
{
    static const FObjectReferenceType& Get()
    {
        FReferenceOps Ops;
        Ops.GetPath = [](const void* Value) -> const FSoftObjectPath&
        { return static_cast<const TSoftObjectPtr<T>*>(Value)->ToSoftObjectPath(); };
        Ops.SetPath = [](void* Value, const FSoftObjectPath& Path)
        { *static_cast<TSoftObjectPtr<T>*>(Value) = TSoftObjectPtr<T>(Path); };
        static const FObjectReferenceType Type(EPropertyKind::SoftObject, MakeTypeOps<TSoftObjectPtr<T>>(),
                                               &T::StaticClass, Ops);
        return Type;
    }
};

template <class T>
struct TPropertyTypeOf<TSoftClassPtr<T>>
{
    static const FObjectReferenceType& Get()
    {
        FReferenceOps Ops;
        Ops.GetPath = [](const void* Value) -> const FSoftObjectPath&
        { return static_cast<const TSoftClassPtr<T>*>(Value)->ToSoftObjectPath(); };
        Ops.SetPath = [](void* Value, const FSoftObjectPath& Path)
        { *static_cast<TSoftClassPtr<T>*>(Value) = TSoftClassPtr<T>(Path); };
        static const FObjectReferenceType Type(EPropertyKind::SoftClass, MakeTypeOps<TSoftClassPtr<T>>(),
                                               &T::StaticClass, Ops);
        return Type;
    }
};
