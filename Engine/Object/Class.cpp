/*
 * Keeps the registry of native classes and the store of content classes, and answers questions
 * about a class's bases, functions and interfaces by walking its SuperClass chain. A native class
 * passes through CreateNativeClass, then AddProperty and AddFunction, then FinishNativeClass,
 * which builds the flat property lists; its base has been through the same steps first. A content
 * class copies those lists from its finished native parent and adds a JSON document of overrides.
 * Default objects come from GetDefaultObject on request or from MakeContentDefaultObject at load,
 * and both use bMakingDefaultObject against re-entry.
 */
#include "Object/Class.h"

#include <algorithm>

#include "Object/ObjectLog.h"
#include "Object/PropertyJson.h"
#include "Private/ObjectRegistry.h"

#include <nlohmann/json.hpp>

#include <unordered_map>

namespace
{
// Built on first call, because classes register during static initialisation, whose order across
// source files is not fixed. The map is not deleted, so it outlives static destruction.
std::unordered_map<FName, UClass*>& NativeClasses()
{
    static auto* Classes = new std::unordered_map<FName, UClass*>();
    return *Classes;
}

// Content classes live for the whole program: objects made from a class keep a
// pointer to it.
std::vector<std::unique_ptr<UClass>>& ContentClasses()
{
    static auto* Classes = new std::vector<std::unique_ptr<UClass>>();
    return *Classes;
}

// The prefix goes only when a capital follows it: "UQuarnTheme" becomes "QuarnTheme", while
// "Actor" keeps its A because "c" is lower case.
FString ScriptName(const char* CppName)
{
    FString Name(CppName);
    if (Name.size() > 1 && (Name[0] == 'U' || Name[0] == 'A') && Name[1] >= 'A' && Name[1] <= 'Z')
    {
        Name.erase(0, 1);
    }
    return Name;
}
} // namespace

// Defined here because destroying the JSON defaults needs the complete json type, which the header
// only forward-declares.
UClass::~UClass() = default;

bool UClass::IsChildOf(const UClass* SomeBase) const
{
    if (!SomeBase)
    {
        return false;
    }
    for (const UClass* Class = this; Class; Class = Class->SuperClass)
    {
        if (Class == SomeBase)
        {
            return true;
        }
    }
    return false;
}

// CreateContentClass clears CLASS_Native, so for a content class the walk steps over it and ends
// at the native parent.
UClass* UClass::GetNativeClass() const
{
    const UClass* Class = this;
    while (Class && !Class->IsNative())
    {
        Class = Class->SuperClass;
    }
    return const_cast<UClass*>(Class);
}

// The flag stops recursion: a request for this same default object while it is being made gets
// null instead of starting a second one. A failed attempt leaves DefaultObject null, so the next
// request tries again.
UObject* UClass::GetDefaultObject(bool bCreateIfNeeded) const
{
    if (DefaultObject || !bCreateIfNeeded || bMakingDefaultObject)
    {
        return DefaultObject;
    }
    bMakingDefaultObject = true;
    DefaultObject = ObjectDetail::ConstructObject(const_cast<UClass*>(this), nullptr, FName("Default__" + GetName()),
                                                  RF_ClassDefaultObject, FName(), nullptr);
    bMakingDefaultObject = false;
    return DefaultObject;
}

// Searches the flat list, which stays empty for a native class until FinishNativeClass has run.
const FProperty* UClass::FindPropertyByName(const FName& PropertyName) const
{
    for (const FProperty* Property : AllProperties)
    {
        if (Property->GetFName() == PropertyName)
        {
            return Property;
        }
    }
    return nullptr;
}

// The nearest class wins: AddFunction checks names within one class, so a derived class may
// register a base's function name and hide it. A content class has no functions of its own and
// falls through to its native parent.
const UFunction* UClass::FindFunctionByName(const FName& FunctionName) const
{
    for (const UClass* Class = this; Class; Class = Class->SuperClass)
    {
        const auto It = Class->OwnFunctions.find(FunctionName);
        if (It != Class->OwnFunctions.end())
        {
            return It->second.get();
        }
    }
    return nullptr;
}

// Matches the registered interface class exactly; a base of that interface counts only if it was
// registered too.
bool UClass::ImplementsInterface(const UClass* Interface) const
{
    for (const UClass* Class = this; Class; Class = Class->SuperClass)
    {
        for (const FInterfaceEntry& Entry : Class->Interfaces)
        {
            if (Entry.Interface == Interface)
            {
                return true;
            }
        }
    }
    return false;
}

// The IsA check must come first, since the stored cast is an unchecked static_cast, valid only for
// objects of the registering class or its children.
void* UClass::GetInterfaceAddress(UObject* Object, const UClass* Interface) const
{
    if (!Object || !Object->IsA(this))
    {
        return nullptr;
    }
    for (const UClass* Class = this; Class; Class = Class->SuperClass)
    {
        for (const FInterfaceEntry& Entry : Class->Interfaces)
        {
            if (Entry.Interface == Interface)
            {
                return Entry.CastToInterface(Object);
            }
        }
    }
    return nullptr;
}

bool UClass::ApplyContentDefaults(UObject* Object, FJsonReadContext& Context) const
{
    if (!ContentDefaults)
    {
        return true;
    }
    return ReadObjectPropertiesFromJson(Object, *ContentDefaults, Context);
}

std::vector<UClass*> GetDerivedNativeClasses(const UClass* Base)
{
    std::vector<UClass*> Out;
    for (const auto& [Path, Class] : NativeClasses())
    {
        if (Class != Base && Class->IsChildOf(Base))
        {
            Out.push_back(Class);
        }
    }
    // The map's iteration order is unspecified, so the sort supplies the fixed order.
    std::sort(Out.begin(), Out.end(),
              [](const UClass* A, const UClass* B) { return A->GetPathName() < B->GetPathName(); });
    return Out;
}

UClass* FindNativeClass(const FString& ScriptPath)
{
    const auto It = NativeClasses().find(FName(ScriptPath));
    return It != NativeClasses().end() ? It->second : nullptr;
}

// Enters the class in the registry before its members are added, so it can be found by path while
// still unfinished.
UClass* FClassFactory::CreateNativeClass(const char* CppName, const char* Module, UClass* Super,
                                         UObject* (*Factory)())
{
    UClass* Class = new UClass();
    Class->Name = FName(ScriptName(CppName));
    Class->PathName = FString("/Script/") + Module + "." + Class->Name.GetPlainText();
    Class->SuperClass = Super;
    Class->Factory = Factory;
    Class->ClassFlags = CLASS_Native;
    // A class derived from an interface marker becomes one itself, and abstract with it.
    if (Super && Super->IsInterface())
    {
        Class->ClassFlags |= CLASS_Interface | CLASS_Abstract;
    }
    if (!NativeClasses().emplace(FName(Class->PathName), Class).second)
    {
        ObjectFatal("the class " + Class->PathName + " is registered twice");
    }
    return Class;
}

// Must run once the members are registered and the base is finished: it copies the base's lists as
// they stand, so later additions there would not reach this class.
void FClassFactory::FinishNativeClass(UClass* Class)
{
    if (Class->SuperClass)
    {
        Class->AllProperties = Class->SuperClass->AllProperties;
        Class->ReferenceProperties = Class->SuperClass->ReferenceProperties;
    }
    for (const std::unique_ptr<FProperty>& Property : Class->OwnProperties)
    {
        // Plain pointers are enough: the properties sit behind unique_ptr, so their addresses hold
        // when OwnProperties grows.
        Class->AllProperties.push_back(Property.get());
        if (Property->GetType().HasObjectReferences())
        {
            Class->ReferenceProperties.push_back(Property.get());
        }
        if (!Property->HasAnyFlags(CPF_RepNotify))
        {
            continue;
        }
        // Checked here, not when the property is added, since the function may be registered after
        // it. The parameter's type is compared by address, so it must be the very type object the
        // property uses.
        const FName& Notify = Property->GetRepNotifyFunction();
        const UFunction* Function = Class->FindFunctionByName(Notify);
        const bool bFits =
            Function && (Function->GetParams().empty() ||
                         (Function->GetParams().size() == 1 && !Function->GetParams()[0].bOut &&
                          Function->GetParams()[0].Type == &Property->GetType()));
        if (!bFits)
        {
            ObjectFatal(Class->PathName + "." + Property->GetName() + ": the notification " + Notify.ToString() +
                        " is not a reflected function taking nothing or the previous value");
        }
    }
}

// Looks in the base's flat list and in OwnProperties, because this class's own flat list is not
// filled yet. Unlike a function, a property cannot reuse an inherited name.
void FClassFactory::AddProperty(UClass& Class, std::unique_ptr<FProperty> Property)
{
    const bool bInherited = Class.SuperClass && Class.SuperClass->FindPropertyByName(Property->GetFName());
    bool bDuplicate = bInherited;
    for (const std::unique_ptr<FProperty>& Existing : Class.OwnProperties)
    {
        bDuplicate = bDuplicate || Existing->GetFName() == Property->GetFName();
    }
    if (bDuplicate || Property->GetFName().IsNone())
    {
        ObjectFatal(Class.PathName + ": the property name " + Property->GetName() + " is empty or taken");
    }
    Class.OwnProperties.push_back(std::move(Property));
}

void FClassFactory::AddFunction(UClass& Class, std::unique_ptr<UFunction> Function)
{
    Function->OwnerClass = &Class;
    // Copied first, because the function has been moved from by the time the message needs its
    // name.
    const FName Name = Function->GetFName();
    if (Name.IsNone() || !Class.OwnFunctions.emplace(Name, std::move(Function)).second)
    {
        ObjectFatal(Class.PathName + ": the function name " + Name.ToString() + " is empty or taken");
    }
}

// Shares the parent's property objects by pointer, which holds because the parent is never freed.
// The abstract and interface flags carry over. Factory stays null, so GetFactory yields a
// constructor for the native parent but not for this class.
UClass* FClassFactory::CreateContentClass(const FString& Name, const FString& PathName, UClass* NativeParent,
                                          const nlohmann::json& Defaults)
{
    std::unique_ptr<UClass> Class(new UClass());
    Class->Name = FName(Name);
    Class->PathName = PathName;
    Class->SuperClass = NativeParent;
    Class->ClassFlags = NativeParent->ClassFlags & ~CLASS_Native;
    Class->AllProperties = NativeParent->AllProperties;
    Class->ReferenceProperties = NativeParent->ReferenceProperties;
    Class->ContentDefaults = std::make_unique<nlohmann::json>(Defaults);
    UClass* Result = Class.get();
    ContentClasses().push_back(std::move(Class));
    return Result;
}

// Passes the caller's context along, so that bad overrides fail the load. After a failure the
// class itself still stays in ContentClasses.
bool FClassFactory::MakeContentDefaultObject(UClass* Class, FJsonReadContext& Context)
{
    Class->bMakingDefaultObject = true;
    UObject* Default = ObjectDetail::ConstructObject(Class, nullptr, FName("Default__" + Class->GetName()),
                                                     RF_ClassDefaultObject, FName(), &Context);
    Class->bMakingDefaultObject = false;
    if (!Default)
    {
        Context.AddError("the parent class has no constructible C++ type");
        return false;
    }
    if (Context.HasErrors())
    {
        // A failed class's default object is an ordinary object to the registry: let
        // it go like any other.
        Default->Flags &= ~RF_ClassDefaultObject;
        Default->MarkPendingKill();
        return false;
    }
    // Stored only after the overrides were read without error; until then GetDefaultObject(false)
    // gives null.
    Class->DefaultObject = Default;
    return true;
}

UObject* (*FClassFactory::GetFactory(const UClass* Class))()
{
    return Class ? Class->Factory : nullptr;
}
