/*
 * Implements the life cycle of engine objects around one registry of numbered slots.
 * ConstructObject leaves the parameters in a thread-local pointer, and the UObject constructor has
 * the registry claim them and assign a slot. Marking flags a whole tree of inner objects and
 * queues it; the purge later clears references, empties the slots and deletes. Each slot carries a
 * serial that changes when its object is freed, which is how weak pointers notice that their
 * target is gone.
 */
#include "Object/Object.h"

#include "Object/Class.h"
#include "Object/ObjectLog.h"
#include "Object/PropertyJson.h"
#include "Object/WeakObjectPtr.h"
#include "Private/ObjectRegistry.h"

#include <algorithm>

namespace ObjectDetail
{
FObjectRegistry& FObjectRegistry::Get()
{
    // Never destroyed: objects alive at exit stay reachable and are not torn down in
    // an unknown static destruction order.
    static FObjectRegistry* Instance = new FObjectRegistry();
    return *Instance;
}

thread_local const FConstructParams* FObjectRegistry::Pending = nullptr;

void FObjectRegistry::Attach(UObject* Object)
{
    const FConstructParams* Params = Pending;
    if (!Params)
    {
        ObjectFatal("an engine object was made outside NewObject");
    }
    // Each set of parameters serves one object: a second one made directly inside a derived
    // constructor finds none and is fatal, instead of sharing this name and class.
    Pending = nullptr;

    Object->Class = Params->Class;
    Object->Outer = Params->Outer;
    Object->Name = Params->Name;
    Object->PackageName = Params->PackageName;
    Object->Flags = Params->Flags;

    int32 Index;
    if (!FreeSlots.empty())
    {
        // A reused slot keeps the serial the purge raised, so weak pointers to its former object
        // do not match the new one.
        Index = FreeSlots.back();
        FreeSlots.pop_back();
    }
    else
    {
        Index = static_cast<int32>(Slots.size());
        Slots.push_back(FSlot{nullptr, 1});
    }
    Slots[Index].Object = Object;
    Object->RegistryIndex = Index;
    ++ObjectCount;

    if (Object->Outer)
    {
        Object->Outer->InnerObjects.push_back(Object);
    }
}

bool FObjectRegistry::IsRegistered(const UObject* Object) const
{
    return Object->RegistryIndex >= 0 && Object->RegistryIndex < static_cast<int32>(Slots.size()) &&
           Slots[Object->RegistryIndex].Object == Object;
}

UObject* FObjectRegistry::Resolve(int32 Index, uint32 Serial) const
{
    // If slot 5 had serial 1 and its object was purged, the slot now has serial 2, and a weak
    // pointer holding (5, 1) gives null even when the slot is occupied again.
    if (Index < 0 || Index >= static_cast<int32>(Slots.size()) || Slots[Index].Serial != Serial)
    {
        return nullptr;
    }
    UObject* Object = Slots[Index].Object;
    return (Object && !Object->IsPendingKill()) ? Object : nullptr;
}

uint32 FObjectRegistry::GetSerial(const UObject* Object) const
{
    // No range check: the object must be registered.
    return Slots[Object->RegistryIndex].Serial;
}

void FObjectRegistry::MarkPendingKill(UObject* Root)
{
    if (Root->IsPendingKill())
    {
        return;
    }
    if (Root->IsDefaultObject())
    {
        ObjectFatal("the default object of " + Root->GetClass()->GetPathName() + " cannot be destroyed");
    }
    // An explicit stack replaces recursion. With A the outer of B and C, none marked yet, the
    // queue becomes A, B, C: inner objects are pushed in reverse and so popped in creation order.
    std::vector<UObject*> Work{Root};
    while (!Work.empty())
    {
        UObject* Object = Work.back();
        Work.pop_back();
        if (Object->IsPendingKill())
        {
            // BeginDestroy of another object may have marked this one while it waited on the
            // stack.
            continue;
        }
        // Set before BeginDestroy, so a hook that marks the same object again returns at once and
        // the object is queued only once.
        Object->Flags |= RF_PendingKill;
        PendingKill.push_back(Object);
        Object->BeginDestroy();
        for (auto It = Object->InnerObjects.rbegin(); It != Object->InnerObjects.rend(); ++It)
        {
            Work.push_back(*It);
        }
    }
}

void FObjectRegistry::Purge()
{
    // A destructor that asks for a purge returns here; the loop already running picks up whatever
    // was marked meanwhile.
    if (bPurging)
    {
        return;
    }
    bPurging = true;
    while (!PendingKill.empty())
    {
        // Reflected hard pointers of the survivors must not outlive their targets.
        for (const FSlot& Slot : Slots)
        {
            UObject* Object = Slot.Object;
            if (!Object || Object->IsPendingKill())
            {
                continue;
            }
            for (const FProperty* Property : Object->GetClass()->GetReferenceProperties())
            {
                Property->GetType().ClearDeadReferences(Property->GetValuePtr(Object));
            }
        }

        std::vector<UObject*> Doomed;
        // Taking the batch out lets destructors mark further objects without changing the list
        // being walked; those form the next pass.
        Doomed.swap(PendingKill);

        std::vector<UObject*> LivingOuters;
        for (UObject* Object : Doomed)
        {
            if (Object->Outer && !Object->Outer->IsPendingKill())
            {
                LivingOuters.push_back(Object->Outer);
            }
        }
        // Each surviving outer is swept once, however many of its inner objects die: a hundred
        // dead under one outer cost one pass over its list.
        std::sort(LivingOuters.begin(), LivingOuters.end());
        LivingOuters.erase(std::unique(LivingOuters.begin(), LivingOuters.end()), LivingOuters.end());
        for (UObject* Outer : LivingOuters)
        {
            std::erase_if(Outer->InnerObjects, [](const UObject* Inner) { return Inner->IsPendingKill(); });
        }

        // Inner objects were marked after their outers: free them first.
        for (auto It = Doomed.rbegin(); It != Doomed.rend(); ++It)
        {
            UObject* Object = *It;
            FSlot& Slot = Slots[Object->RegistryIndex];
            // The slot must be emptied before the delete, because the UObject destructor is fatal
            // for an object still registered.
            Slot.Object = nullptr;
            // Zero is skipped on overflow: after 4294967295 comes 1.
            Slot.Serial = Slot.Serial + 1 == 0 ? 1 : Slot.Serial + 1;
            FreeSlots.push_back(Object->RegistryIndex);
            --ObjectCount;
            delete Object;
        }
    }
    bPurging = false;
}

UObject* FObjectRegistry::FindWithoutOuter(const FName& Name) const
{
    // Matches come in slot order, not creation order: a newer object in a reused low slot is found
    // before an older one.
    for (const FSlot& Slot : Slots)
    {
        if (Slot.Object && !Slot.Object->Outer && !Slot.Object->IsPendingKill() && Slot.Object->Name == Name)
        {
            return Slot.Object;
        }
    }
    return nullptr;
}

FName FObjectRegistry::MakeAutoName(UClass* Class)
{
    // The counter belongs to the class: at 7, class Foo yields "Foo_7" and the next object gets
    // "Foo_8".
    return FName(Class->GetName() + "_" + std::to_string(Class->NextAutoNameIndex++));
}

UObject* ConstructObject(UClass* Class, UObject* Outer, FName Name, uint32 Flags, FName PackageName,
                         FJsonReadContext* DefaultsContext)
{
    if (!Class)
    {
        ObjectFatal("NewObject without a class");
    }
    const bool bDefaultObject = (Flags & RF_ClassDefaultObject) != 0;
    if (!bDefaultObject && (Class->IsAbstract() || Class->IsInterface()))
    {
        ObjectFatal("NewObject of the abstract class " + Class->GetPathName());
    }
    UObject* (*Factory)() = FClassFactory::GetFactory(Class->GetNativeClass());
    if (!Factory)
    {
        // A default object without a factory is no error, so callers asking for one must handle
        // null.
        if (bDefaultObject)
        {
            return nullptr;
        }
        ObjectFatal("the class " + Class->GetPathName() + " has no constructible C++ type");
    }

    FObjectRegistry& Registry = FObjectRegistry::Get();
    FConstructParams Params;
    Params.Class = Class;
    Params.Outer = Outer;
    Params.Name = Name.IsNone() ? Registry.MakeAutoName(Class) : std::move(Name);
    Params.PackageName = std::move(PackageName);
    // An object born with the pending-kill flag would make MarkPendingKill return early, so it
    // would never be queued or freed.
    Params.Flags = Flags & ~RF_PendingKill;

    // Restored afterwards rather than set to null, so that a construction nested in another leaves
    // parameters not yet claimed in place.
    const FConstructParams* Saved = FObjectRegistry::Pending;
    FObjectRegistry::Pending = &Params;
    UObject* Object = Factory();
    FObjectRegistry::Pending = Saved;

    // Content defaults go on after the C++ constructor and so override its values. A caller that
    // passes a context reports the errors itself; otherwise they are logged here, and the object
    // is still returned.
    if (!Class->IsNative())
    {
        if (DefaultsContext)
        {
            Class->ApplyContentDefaults(Object, *DefaultsContext);
        }
        else
        {
            FJsonReadContext Context(Class->GetPathName());
            if (!Class->ApplyContentDefaults(Object, Context))
            {
                LogObjectError(Context.GetErrorText());
            }
        }
    }
    Object->PostInitProperties();
    if (Outer && Outer->IsPendingKill())
    {
        // Made inside a dying object: it dies with it.
        Registry.MarkPendingKill(Object);
    }
    // Not null even when the outer was dying: such an object fails IsValid and is freed by the
    // next purge.
    return Object;
}

void CheckNewObjectClass(const UClass* Class, const UClass* Required)
{
    if (!Class || !Class->IsChildOf(Required))
    {
        ObjectFatal("NewObject of " + (Class ? Class->GetPathName() : FString("no class")) + " as a " +
                    Required->GetPathName());
    }
}
} // namespace ObjectDetail

using ObjectDetail::FObjectRegistry;

QUARN_IMPLEMENT_CLASS(UObject, "CoreUObject");

// Runs before the derived constructors, which can therefore already use the class, outer and name.
UObject::UObject()
{
    FObjectRegistry::Get().Attach(this);
}

UObject::~UObject()
{
    if (FObjectRegistry::Get().IsRegistered(this))
    {
        ObjectFatal("the object " + GetPathName() + " was deleted outside the object registry");
    }
}

FString UObject::GetPathName() const
{
    // The recursion stops at an asset or at an object without outer: D inside C inside the asset
    // /A/B.B gives "/A/B.B:C.D".
    if (!PackageName.IsNone())
    {
        return PackageName.GetPlainText() + "." + GetName();
    }
    if (Outer)
    {
        return Outer->GetPathName() + (Outer->IsAsset() ? ":" : ".") + GetName();
    }
    return GetName();
}

bool UObject::IsA(const UClass* SomeBase) const
{
    return Class && Class->IsChildOf(SomeBase);
}

void UObject::MarkPendingKill()
{
    FObjectRegistry::Get().MarkPendingKill(this);
}

UObject* StaticConstructObject(UClass* Class, UObject* Outer, FName Name, uint32 Flags)
{
    return ObjectDetail::ConstructObject(Class, Outer, std::move(Name), Flags, FName(), nullptr);
}

UObject* FindObjectWithOuter(const UObject* Outer, const FName& Name)
{
    if (!Outer)
    {
        return FObjectRegistry::Get().FindWithoutOuter(Name);
    }
    // Searches direct inner objects only, not deeper ones.
    for (UObject* Inner : Outer->GetInnerObjects())
    {
        if (!Inner->IsPendingKill() && Inner->GetFName() == Name)
        {
            return Inner;
        }
    }
    return nullptr;
}

void PurgePendingKillObjects()
{
    FObjectRegistry::Get().Purge();
}

int32 GetObjectCount()
{
    return FObjectRegistry::Get().GetObjectCount();
}

FWeakObjectPtr::FWeakObjectPtr(const UObject* Object)
{
    if (Object)
    {
        // An object already marked is accepted here, but Get returns null for it.
        Index = Object->RegistryIndex;
        Serial = FObjectRegistry::Get().GetSerial(Object);
    }
}

UObject* FWeakObjectPtr::Get() const
{
    return FObjectRegistry::Get().Resolve(Index, Serial);
}
