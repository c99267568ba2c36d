#pragma once

#include "Core/CoreTypes.h"
#include "Core/Name.h"

#include <vector>

class UObject;
class UClass;
class FJsonReadContext;

namespace ObjectDetail
{
// What NewObject tells the UObject constructor.
struct FConstructParams
{
    UClass* Class = nullptr;
    UObject* Outer = nullptr;
    FName Name;
    FName PackageName;
    uint32 Flags = 0;
};

// Every object, by slot. A slot's serial number changes when its object is freed, so
// weak pointers to the old object never see a new one. Game thread only.
class FObjectRegistry
{
public:
    static FObjectRegistry& Get();

    void Attach(UObject* Object);
    bool IsRegistered(const UObject* Object) const;
    UObject* Resolve(int32 Index, uint32 Serial) const;
    uint32 GetSerial(const UObject* Object) const;
    void MarkPendingKill(UObject* Root);
    void Purge();
    UObject* FindWithoutOuter(const FName& Name) const;
    FName MakeAutoName(UClass* Class);
    int32 GetObjectCount() const { return ObjectCount; }

    static thread_local const FConstructParams* Pending;

private:
    struct FSlot
    {
        UObject* Object = nullptr;
        uint32 Serial = 1;
    };
    std::vector<FSlot> Slots;
    std::vector<int32> FreeSlots;
    std::vector<UObject*> PendingKill;
    int32 ObjectCount = 0;
    bool bPurging = false;
};

// NewObject's work; the content loader adds a package name (assets) and collects the
// errors of a content class's defaults.
UObject* ConstructObject(UClass* Class, UObject* Outer, FName Name, uint32 Flags, FName PackageName,
                         FJsonReadContext* DefaultsContext);
} // namespace ObjectDetail
