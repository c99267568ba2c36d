#pragma once

// Multicast events whose listeners are reflected functions of objects, bound by
// name:
//
//     using FQuarnBuiltSignature = TMulticastDelegate<AQuarnDungeon*>;
//     FQuarnBuiltSignature OnDungeonBuilt;
//     Dungeon->OnDungeonBuilt.AddDynamic(Hud, "HandleBuilt");
//     OnDungeonBuilt.Broadcast(this);
//
// A handler takes the event's arguments in order: the same types (by value or const
// reference), or for an object argument a pointer to the argument's class or a base
// of it. A binding holds its object weakly: bindings of destroyed objects are skipped
// and dropped by the next AddDynamic. Bindings may be added and removed while the
// event broadcasts: a removed one is not called afterwards, an added one not before
// the next broadcast.

#include "Core/CoreTypes.h"
#include "Core/Name.h"
#include "Object/Class.h"
#include "Object/Function.h"
#include "Object/Object.h"
#include "Object/WeakObjectPtr.h"

#include <algorithm>
#include <type_traits>
#include <vector>

namespace ObjectDetail
{
// Finds the handler and checks that it takes the event's arguments; null with the
// reason otherwise.
const UFunction* FindDelegateHandler(UObject* Object, const FName& FunctionName, std::size_t ArgCount,
                                     FString& OutError);
FString DescribeHandlerMismatch(const UFunction& Function, std::size_t Index, const FString& Given);

template <class TArg>
bool HandlerParamAccepts(const UFunction& Function, std::size_t Index, FString& OutError)
{
    const FFunctionParam& Param = Function.GetParams()[Index];
    using D = std::remove_cvref_t<TArg>;
    bool bAccepts = false;
    FString Given;
    if constexpr (std::is_pointer_v<D> && std::is_base_of_v<UObject, std::remove_cv_t<std::remove_pointer_t<D>>>)
    {
        using TObject = std::remove_cv_t<std::remove_pointer_t<D>>;
        bAccepts = Param.Type->GetKind() == EPropertyKind::Object &&
                   TObject::StaticClass()->IsChildOf(
                       static_cast<const FObjectReferenceType*>(Param.Type)->GetReferencedClass());
        Given = TypeOf<TObject*>().GetName();
    }
    else
    {
        bAccepts = Param.Type == &TypeOf<D>();
        Given = TypeOf<D>().GetName();
    }
    if (!bAccepts || Param.bOut)
    {
        OutError = DescribeHandlerMismatch(Function, Index, Given);
        return false;
    }
    return true;
}
} // namespace ObjectDetail

template <class... TArgs>
class TMulticastDelegate
{
public:
    // Drops stale bindings (dead object or no function name), then adds one; an equal
    // binding already there is not looked for. False, with the reason, when the object
    // is not alive or has no reflected function of that name taking these arguments.
    bool AddDynamic(UObject* Object, const FName& FunctionName, FString* OutError = nullptr)
    {
        DropStale();
        FString Error;
        const UFunction* Function =
            ObjectDetail::FindDelegateHandler(Object, FunctionName, sizeof...(TArgs), Error);
        if (Function)
        {
            std::size_t Index = 0;
            bool bAccepts = true;
            ((bAccepts = bAccepts && ObjectDetail::HandlerParamAccepts<TArgs>(*Function, Index, Error), ++Index), ...);
            if (!bAccepts)
            {
                Function = nullptr;
            }
        }
        if (!Function)
        {
            if (OutError)
            {
                *OutError = Error;
            }
            return false;
        }
        Bindings.push_back(FBinding{FWeakObjectPtr(Object), FunctionName, Function, false});
        return true;
    }

    // Adds the binding unless an equal one is bound already.
    bool AddUniqueDynamic(UObject* Object, const FName& FunctionName, FString* OutError = nullptr)
    {
        return IsAlreadyBound(Object, FunctionName) || AddDynamic(Object, FunctionName, OutError);
    }

    void RemoveDynamic(const UObject* Object, const FName& FunctionName)
    {
        const FWeakObjectPtr Key(Object);
        RemoveWhere([&](const FBinding& B) { return B.Object == Key && B.FunctionName == FunctionName; });
    }

    void RemoveAll(const UObject* Object)
    {
        const FWeakObjectPtr Key(Object);
        RemoveWhere([&](const FBinding& B) { return B.Object == Key; });
    }

    void Clear()
    {
        RemoveWhere([](const FBinding&) { return true; });
    }

    bool IsAlreadyBound(const UObject* Object, const FName& FunctionName) const
    {
        const FWeakObjectPtr Key(Object);
        return std::any_of(Bindings.begin(), Bindings.end(), [&](const FBinding& B)
                           { return !B.bRemoved && B.Object == Key && B.FunctionName == FunctionName; });
    }

    // A binding whose object is alive.
    bool IsBound() const
    {
        return std::any_of(Bindings.begin(), Bindings.end(),
                           [](const FBinding& B) { return !B.bRemoved && B.Object.IsValid(); });
    }

    void Broadcast(TArgs... Args) const
    {
        ++BroadcastDepth;
        const std::size_t Count = Bindings.size();
        for (std::size_t I = 0; I < Count; ++I)
        {
            if (Bindings[I].bRemoved)
            {
                continue;
            }
            UObject* Object = Bindings[I].Object.Get();
            if (!Object)
            {
                continue;
            }
            // The handler was checked when bound, so the call cannot be refused.
            ObjectDetail::InvokeWithArgs(*Bindings[I].Function, Object, nullptr, Args...);
        }
        if (--BroadcastDepth == 0)
        {
            Compact();
        }
    }

private:
    struct FBinding
    {
        FWeakObjectPtr Object;
        FName FunctionName;
        const UFunction* Function = nullptr;
        bool bRemoved = false;
    };

    template <class TPredicate>
    void RemoveWhere(TPredicate Predicate)
    {
        for (FBinding& Binding : Bindings)
        {
            if (Predicate(Binding))
            {
                Binding.bRemoved = true;
            }
        }
        if (BroadcastDepth == 0)
        {
            Compact();
        }
    }

    void DropStale()
    {
        RemoveWhere([](const FBinding& B) { return B.FunctionName.IsNone() || !B.Object.IsValid(); });
    }

    void Compact() const
    {
        Bindings.erase(std::remove_if(Bindings.begin(), Bindings.end(), [](const FBinding& B) { return B.bRemoved; }),
                       Bindings.end());
    }

    // Mutable so that Broadcast, which may remove bindings through its handlers, is
    // const like the event it raises.
    mutable std::vector<FBinding> Bindings;
    mutable int32 BroadcastDepth = 0;
};
