#pragma once

// Native interfaces: a marker class (base UInterface) that class checks use, and a
// C++ mix-in with the operations.
//
//     class UQuarnInteractable : public UInterface
//     {
//         QUARN_CLASS(UQuarnInteractable, UInterface)
//     };
//     class IQuarnInteractable
//     {
//     public:
//         using UClassType = UQuarnInteractable;
//         virtual ~IQuarnInteractable() = default;
//         virtual void Interact(APawn* User) {}
//     };
//     QUARN_IMPLEMENT_CLASS(UQuarnInteractable, "QuarnDungeon") // in a source file
//
//     class AQuarnDoor : public AActor, public IQuarnInteractable { ... };
//     // in AQuarnDoor::RegisterReflection: Builder.Implements<IQuarnInteractable>();
//
//     if (IQuarnInteractable* Usable = Cast<IQuarnInteractable>(Actor)) Usable->Interact(Pawn);
//
// The engine class must come first among the bases, the mix-ins after it.

#include "Object/Class.h"
#include "Object/Object.h"

#include <type_traits>

class UInterface : public UObject
{
    QUARN_CLASS(UInterface, UObject)

    static void RegisterReflection(TClassBuilder<UInterface>& Builder);
};

template <class TInterface>
concept NativeInterface = requires { typename TInterface::UClassType; } && !std::is_base_of_v<UObject, TInterface>;

template <class TInterface>
    requires NativeInterface<TInterface>
TInterface* Cast(UObject* Object)
{
    if (!Object)
    {
        return nullptr;
    }
    return static_cast<TInterface*>(
        Object->GetClass()->GetInterfaceAddress(Object, TInterface::UClassType::StaticClass()));
}

template <class TInterface>
    requires NativeInterface<TInterface>
const TInterface* Cast(const UObject* Object)
{
    return Cast<TInterface>(const_cast<UObject*>(Object));
}
