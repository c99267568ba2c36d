#pragma once

// Engine objects.
//
// Ownership: every object is owned by the object registry, never by whoever made it.
// NewObject registers it; MarkPendingKill ends its life at once (weak pointers turn
// null, IsValid turns false, objects it is the outer of die with it) but keeps its
// memory; PurgePendingKillObjects, run by the engine at a safe point of the frame,
// first sets every reflected hard pointer that points at a dead object to null and
// then frees the dead objects. So a raw pointer stays safe to test with IsValid until
// the next purge; a pointer kept across frames must be a reflected property (cleared
// by the purge) or a TWeakObjectPtr. There is no collector: nothing dies unless
// someone marks it.
//
// Declaring a class:
//
//     class UQuarnThing : public UObject
//     {
//         QUARN_CLASS(UQuarnThing, UObject)
//     public:
//         int32 Count = 3;
//         void Reset();
//         static void RegisterReflection(TClassBuilder<UQuarnThing>& Builder); // optional
//     };
//
//     // in its source file
//     QUARN_IMPLEMENT_CLASS(UQuarnThing, "QuarnDungeon") // "/Script/QuarnDungeon.QuarnThing"
//     void UQuarnThing::RegisterReflection(TClassBuilder<UQuarnThing>& Builder)
//     {
//         Builder.Property("Count", &UQuarnThing::Count, CPF_Edit | CPF_SaveGame);
//         Builder.Function("Reset", &UQuarnThing::Reset);
//     }

#include "Core/CoreTypes.h"
#include "Core/Name.h"
#include "Object/PropertyType.h"

#include <type_traits>
#include <vector>

class UClass;
class UWorld;
struct FClassFactory;
template <class T>
class TClassBuilder;

enum EObjectFlags : uint32
{
    RF_NoFlags = 0,
    RF_ClassDefaultObject = 1u << 0,
    RF_PendingKill = 1u << 1,
    RF_Transient = 1u << 2, // never saved (actors spawned into preview worlds)
};

#define QUARN_CLASS(TClass, TSuperClass)                                                                       \
public:                                                                                                        \
    using ThisClass = TClass;                                                                                  \
    using Super = TSuperClass;                                                                                 \
    static UClass* StaticClass();                                                                              \
                                                                                                               \
public:

namespace ObjectDetail
{
class FObjectRegistry;
}

class UObject
{
public:
    using ThisClass = UObject;
    static UClass* StaticClass();

    // Objects are made only by NewObject (or the content loader), which tells this
    // constructor their class, outer and name.
    UObject();
    virtual ~UObject();
    UObject(const UObject&) = delete;
    UObject& operator=(const UObject&) = delete;

    UClass* GetClass() const { return Class; }
    const FName& GetFName() const { return Name; }
    FString GetName() const { return Name.ToString(); }
    UObject* GetOuter() const { return Outer; }

    // An asset's path ("/QuarnDungeon/Themes/Mine/DA_Quarn_Theme_Mine.DA_Quarn_Theme_Mine");
    // an object inside an asset adds ":Name", deeper ones ".Name"; an object without
    // outer that is no asset has just its name.
    FString GetPathName() const;
    // Loaded from a content file.
    bool IsAsset() const { return !PackageName.IsNone(); }

    bool IsA(const UClass* SomeBase) const;
    template <class T>
    bool IsA() const
    {
        return IsA(T::StaticClass());
    }

    uint32 GetFlags() const { return Flags; }
    bool HasAnyFlags(uint32 Mask) const { return (Flags & Mask) != 0; }
    bool IsDefaultObject() const { return HasAnyFlags(RF_ClassDefaultObject); }
    bool IsPendingKill() const { return HasAnyFlags(RF_PendingKill); }

    // Ends the object's life and that of every object whose outer chain leads to it
    // (see the ownership note above). Default objects live as long as their class: to
    // mark one is a programming error.
    void MarkPendingKill();

    // The objects this one is the outer of, in creation order (live ones and those
    // marked but not yet purged).
    const std::vector<UObject*>& GetInnerObjects() const { return InnerObjects; }

    // The world the object lives in (an actor's, a component's, a game instance's);
    // null for objects outside any world. The world layer overrides it.
    virtual UWorld* GetWorld() const { return nullptr; }

    // After construction, and after a content class has applied its defaults.
    virtual void PostInitProperties() {}
    // After an asset's properties have been read from its file.
    virtual void PostLoad() {}
    // When the object is marked pending kill, before its inner objects are.
    virtual void BeginDestroy() {}

private:
    friend class ObjectDetail::FObjectRegistry;
    friend class FWeakObjectPtr;
    friend struct FClassFactory;

    UClass* Class = nullptr;
    UObject* Outer = nullptr;
    FName Name;
    FName PackageName; // "/Path/Name" of an asset, none otherwise
    uint32 Flags = RF_NoFlags;
    int32 RegistryIndex = -1;
    std::vector<UObject*> InnerObjects;
};

// Made with NewObject, not yet marked pending kill.
inline bool IsValid(const UObject* Object)
{
    return Object != nullptr && !Object->IsPendingKill();
}

// Makes an object of Class (T's class when null), which must be T or derive from it,
// be neither abstract nor an interface. Without a name the object is named
// "ClassName_N". Names are not made unique: FindObject finds the first live match.
UObject* StaticConstructObject(UClass* Class, UObject* Outer, FName Name, uint32 Flags);

namespace ObjectDetail
{
void CheckNewObjectClass(const UClass* Class, const UClass* Required);
}

template <class T>
T* NewObject(UObject* Outer = nullptr, UClass* Class = nullptr, FName Name = FName(), uint32 Flags = RF_NoFlags)
{
    static_assert(std::is_base_of_v<UObject, T>, "NewObject makes engine objects");
    UClass* UseClass = Class ? Class : T::StaticClass();
    ObjectDetail::CheckNewObjectClass(UseClass, T::StaticClass());
    return static_cast<T*>(StaticConstructObject(UseClass, Outer, std::move(Name), Flags));
}

template <class T>
    requires std::is_base_of_v<UObject, T>
T* Cast(UObject* Object)
{
    return (Object && Object->IsA(T::StaticClass())) ? static_cast<T*>(Object) : nullptr;
}

template <class T>
    requires std::is_base_of_v<UObject, T>
const T* Cast(const UObject* Object)
{
    return (Object && Object->IsA(T::StaticClass())) ? static_cast<const T*>(Object) : nullptr;
}

// The first live object with this outer (null: an object without outer) and name.
UObject* FindObjectWithOuter(const UObject* Outer, const FName& Name);

template <class T>
T* FindObject(const UObject* Outer, const FName& Name)
{
    return Cast<T>(FindObjectWithOuter(Outer, Name));
}

// Frees the objects marked pending kill (see the ownership note). Safe to call at
// any time outside a constructor or destructor of an object.
void PurgePendingKillObjects();

// Objects in the registry, default objects and those awaiting the purge included.
int32 GetObjectCount();

// Hard object pointers as reflected values.
template <class T>
    requires std::is_base_of_v<UObject, T>
struct TPropertyTypeOf<T*>
{
    static const FObjectReferenceType& Get()
    {
        FReferenceOps Ops;
        // Pointers to const objects are reflected too (const parameters); the
        // descriptor hands out plain pointers.
        Ops.GetObject = [](const void* Value) -> UObject*
        { return const_cast<std::remove_const_t<T>*>(*static_cast<T* const*>(Value)); };
        Ops.SetObject = [](void* Value, UObject* Object) { *static_cast<T**>(Value) = static_cast<T*>(Object); };
        static const FObjectReferenceType Type(EPropertyKind::Object, MakeTypeOps<T*>(), &T::StaticClass, Ops);
        return Type;
    }
};
