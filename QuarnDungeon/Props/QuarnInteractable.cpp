/*
 * Routes prompt and use calls from plain objects to the interface, and finds the dungeon a prop
 * belongs to.
 */
#include "Props/QuarnInteractable.h"

#include "World/QuarnDungeon.h"
#include "World/QuarnLibrary.h"

QUARN_IMPLEMENT_CLASS(UQuarnInteractable, "QuarnDungeon");

FText IQuarnInteractable::GetInteractPrompt(APawn* User) const
{
    (void)User;
    return FText::GetEmpty();
}

void IQuarnInteractable::Interact(APawn* User)
{
    (void)User;
}

FText IQuarnInteractable::Execute_GetInteractPrompt(const UObject* Object, APawn* User)
{
    // IsValid comes first, so a null or dying object is not cast and gets the empty text.
    const IQuarnInteractable* Usable = IsValid(Object) ? Cast<IQuarnInteractable>(Object) : nullptr;
    return Usable ? Usable->GetInteractPrompt(User) : FText::GetEmpty();
}

void IQuarnInteractable::Execute_Interact(UObject* Object, APawn* User)
{
    if (IQuarnInteractable* Usable = IsValid(Object) ? Cast<IQuarnInteractable>(Object) : nullptr)
    {
        Usable->Interact(User);
    }
}

AQuarnDungeon* GetOwningDungeon(const AActor* Prop)
{
    if (!IsValid(Prop))
    {
        return nullptr;
    }
    // Ownership wins over the world search, which matters when a world holds several dungeons.
    if (AQuarnDungeon* Owner = Cast<AQuarnDungeon>(Prop->GetOwner()); IsValid(Owner))
    {
        return Owner;
    }
    return UQuarnLibrary::GetDungeon(const_cast<AActor*>(Prop));
}
