#pragma once

// Classes: native classes registered from C++ (QUARN_IMPLEMENT_CLASS) and content
// classes loaded from a JSON file that names a native parent and overrides some of
// its property defaults (Content.h). Classes are never freed.
//
// A native class is found by "/Script/Module.Name", its C++ name without the U or A
// prefix ("/Script/QuarnDungeon.QuarnTheme" for UQuarnTheme). Registration happens
// when the class is first used or at static initialisation of its source file; a
// module whose classes are only ever found by path calls their StaticClass() from its
// start-up code, since a static library drops source files nothing refers to.

#include "Core/CoreTypes.h"
#include "Core/Name.h"
#include "Object/Function.h"
#include "Object/Object.h"
#include "Object/PropertyType.h"

#include <nlohmann/json_fwd.hpp>

#include <initializer_list>
#include <memory>
#include <type_traits>
#include <unordered_map>
#include <vector>

class FJsonReadContext;

enum EClassFlags : uint32
{
    CLASS_None = 0,
    CLASS_Abstract = 1u << 0,  // no NewObject; a default object is still made
    CLASS_Interface = 1u << 1, // an interface marker class (Interface.h)
    CLASS_Native = 1u << 2,    // registered from C++
};

class UClass
{
public:
    ~UClass();
    UClass(const UClass&) = delete;
    UClass& operator=(const UClass&) = delete;

    const FName& GetFName() const { return Name; }
    // "QuarnTheme" for a native class, "BP_Quarn_Door_C" for a content class.
    FString GetName() const { return Name.ToString(); }
    // "/Script/QuarnDungeon.QuarnTheme" or "/QuarnDungeon/Props/BP_Quarn_Door.BP_Quarn_Door_C".
    const FString& GetPathName() const { return PathName; }

    UClass* GetSuperClass() const { return SuperClass; }
    // True for the class itself and for every class derived from SomeBase.
    bool IsChildOf(const UClass* SomeBase) const;
    template <class T>
    bool IsChildOf() const
    {
        return IsChildOf(T::StaticClass());
    }

    uint32 GetClassFlags() const { return ClassFlags; }
    bool HasAnyClassFlags(uint32 Mask) const { return (ClassFlags & Mask) != 0; }
    bool IsNative() const { return HasAnyClassFlags(CLASS_Native); }
    bool IsAbstract() const { return HasAnyClassFlags(CLASS_Abstract); }
    bool IsInterface() const { return HasAnyClassFlags(CLASS_Interface); }
    // The class itself when native, else its native parent.
    UClass* GetNativeClass() const;

    // Made on first request: the native constructor's values, then a content class's
    // overrides. Null for a class whose C++ type is abstract (no object can be made).
    UObject* GetDefaultObject(bool bCreateIfNeeded = true) const;
    template <class T>
    T* GetDefaultObject() const
    {
        return Cast<T>(GetDefaultObject(true));
    }

    // Every property, the base classes' first, each class's in registration order.
    const std::vector<const FProperty*>& GetProperties() const { return AllProperties; }
    const FProperty* FindPropertyByName(const FName& PropertyName) const;
    // Searches the class, then its bases.
    const UFunction* FindFunctionByName(const FName& FunctionName) const;

    bool ImplementsInterface(const UClass* Interface) const;
    // The address of the interface's C++ mix-in inside Object (whose class is this
    // class or a child of it), or null.
    void* GetInterfaceAddress(UObject* Object, const UClass* Interface) const;

    // Properties holding hard object pointers, for the purge.
    const std::vector<const FProperty*>& GetReferenceProperties() const { return ReferenceProperties; }

    // Reads a content class's overrides into an object of that class (none for a
    // native class). Used for the default object and for every new object.
    bool ApplyContentDefaults(UObject* Object, FJsonReadContext& Context) const;

private:
    template <class T>
    friend class TClassBuilder;
    friend struct FClassFactory;

    UClass() = default;

    struct FInterfaceEntry
    {
        UClass* Interface = nullptr;
        void* (*CastToInterface)(UObject* Object) = nullptr;
    };

    FName Name;
    FString PathName;
    UClass* SuperClass = nullptr;
    uint32 ClassFlags = CLASS_None;
    UObject* (*Factory)() = nullptr;
    mutable UObject* DefaultObject = nullptr;
    mutable bool bMakingDefaultObject = false;

    std::vector<std::unique_ptr<FProperty>> OwnProperties;
    std::vector<const FProperty*> AllProperties;
    std::vector<const FProperty*> ReferenceProperties;
    std::unordered_map<FName, std::unique_ptr<UFunction>> OwnFunctions;
    std::vector<FInterfaceEntry> Interfaces;
    std::unique_ptr<nlohmann::json> ContentDefaults;

    friend class ObjectDetail::FObjectRegistry;
    uint32 NextAutoNameIndex = 0; // "ClassName_N" for objects made without a name
};

// Native classes by "/Script/Module.Name"; null when not registered.
UClass* FindNativeClass(const FString& ScriptPath);
// Every registered native class deriving from Base (Base itself excluded), ordered by
// path name so that callers that make one object per class do so in a fixed order.
std::vector<UClass*> GetDerivedNativeClasses(const UClass* Base);

// Registration of a class's reflection, handed to T::RegisterReflection.
template <class T>
class TClassBuilder
{
public:
    explicit TClassBuilder(UClass& InClass) : Class(InClass) {}

    // Registration runs T's public static RegisterReflection(TClassBuilder<T>&), when it
    // has one.
    //
    // A reflected property. Giving a RepNotify function makes it replicated with
    // notification; the function must be registered on the class (or a base) by the
    // end of RegisterReflection and take no parameter or the previous value.
    template <class TValue, class TOwner>
    void Property(FName Name, TValue TOwner::*Member, uint32 Flags = CPF_None, FName RepNotify = FName())
    {
        static_assert(std::is_base_of_v<TOwner, T>, "the property must be a member of the class");
        TValue T::*ClassMember = Member;
        if (!RepNotify.IsNone())
        {
            Flags |= CPF_Replicated | CPF_RepNotify;
        }
        AddProperty(std::make_unique<FProperty>(std::move(Name), TypeOf<TValue>(), Flags, std::move(RepNotify),
                                                std::make_unique<TMemberAccess<UObject, T, TValue>>(ClassMember)));
    }

    // A member function callable by name. ParamNames, when given, name every
    // parameter; otherwise they are "Param0", "Param1"...
    template <class TMethod>
    void Function(FName Name, TMethod Method, uint32 Flags = FUNC_Callable,
                  std::initializer_list<const char*> ParamNames = {})
    {
        static_assert(std::is_member_function_pointer_v<TMethod>, "use StaticFunction for static functions");
        AddFunction(ObjectDetail::MakeMethod<T>(std::move(Name), Method, Flags, ParamNames));
    }

    template <class TFunction>
    void StaticFunction(FName Name, TFunction* Function, uint32 Flags = FUNC_Callable,
                        std::initializer_list<const char*> ParamNames = {})
    {
        AddFunction(ObjectDetail::MakeStaticFunction(std::move(Name), Function, Flags, ParamNames));
    }

    // T implements the native interface TInterface (Interface.h).
    template <class TInterface>
    void Implements()
    {
        static_assert(std::is_base_of_v<TInterface, T>, "the class must derive from the interface");
        Class.Interfaces.push_back(UClass::FInterfaceEntry{
            TInterface::UClassType::StaticClass(),
            [](UObject* Object) -> void* { return static_cast<TInterface*>(static_cast<T*>(Object)); }});
    }

    void Abstract() { Class.ClassFlags |= CLASS_Abstract; }
    void InterfaceMarker() { Class.ClassFlags |= CLASS_Interface | CLASS_Abstract; }

private:
    void AddProperty(std::unique_ptr<FProperty> Property);
    void AddFunction(std::unique_ptr<UFunction> Function);

    UClass& Class;
};

// Class creation, for the registration macro and the content loader.
struct FClassFactory
{
    static UClass* CreateNativeClass(const char* CppName, const char* Module, UClass* Super, UObject* (*Factory)());
    static void FinishNativeClass(UClass* Class);
    static void AddProperty(UClass& Class, std::unique_ptr<FProperty> Property);
    static void AddFunction(UClass& Class, std::unique_ptr<UFunction> Function);
    // A content class: owned by the class system for the rest of the program.
    static UClass* CreateContentClass(const FString& Name, const FString& PathName, UClass* NativeParent,
                                      const nlohmann::json& Defaults);
    // Makes a content class's default object, collecting the errors of its
    // defaults; on failure there is no default object.
    static bool MakeContentDefaultObject(UClass* Class, FJsonReadContext& Context);
    static UObject* (*GetFactory(const UClass* Class))();
};

template <class T>
void TClassBuilder<T>::AddProperty(std::unique_ptr<FProperty> Property)
{
    FClassFactory::AddProperty(Class, std::move(Property));
}

template <class T>
void TClassBuilder<T>::AddFunction(std::unique_ptr<UFunction> Function)
{
    FClassFactory::AddFunction(Class, std::move(Function));
}

namespace ObjectDetail
{
template <class T>
concept HasOwnReflection = requires(TClassBuilder<T>& Builder) { T::RegisterReflection(Builder); };

template <class T>
UClass* RegisterNativeClass(const char* CppName, const char* Module)
{
    UClass* Super = nullptr;
    if constexpr (!std::is_same_v<T, UObject>)
    {
        static_assert(std::is_base_of_v<typename T::Super, T>, "QUARN_CLASS names the wrong base class");
        static_assert(std::is_same_v<typename T::ThisClass, T>, "the class lacks its QUARN_CLASS line");
        Super = T::Super::StaticClass();
    }
    UObject* (*Factory)() = nullptr;
    if constexpr (!std::is_abstract_v<T>)
    {
        Factory = []() -> UObject* { return new T(); };
    }
    UClass* Class = FClassFactory::CreateNativeClass(CppName, Module, Super, Factory);
    if constexpr (HasOwnReflection<T>)
    {
        TClassBuilder<T> Builder(*Class);
        T::RegisterReflection(Builder);
    }
    FClassFactory::FinishNativeClass(Class);
    return Class;
}
} // namespace ObjectDetail

#define QUARN_CLASS_CONCAT_INNER(A, B) A##B
#define QUARN_CLASS_CONCAT(A, B) QUARN_CLASS_CONCAT_INNER(A, B)

#define QUARN_IMPLEMENT_CLASS(TClass, ModuleName)                                                             \
    UClass* TClass::StaticClass()                                                                              \
    {                                                                                                          \
        static UClass* const Class = ::ObjectDetail::RegisterNativeClass<TClass>(#TClass, ModuleName);         \
        return Class;                                                                                          \
    }                                                                                                          \
    [[maybe_unused]] static const bool QUARN_CLASS_CONCAT(QuarnClassRegistered_, TClass) =                     \
        (TClass::StaticClass() != nullptr)
