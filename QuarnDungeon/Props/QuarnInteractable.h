#pragma once

// The use interface of props: a player pawn asks a prop for the prompt its use would
// show and uses it. Doors and chests implement it; callers go through the dispatchers,
// which give the neutral answer (nothing done, the empty text) for objects that do not
// implement it.
//
// Also the one rule by which a door, key, chest or exit finds its dungeon.

#include "Core/Text.h"
#include "Object/Interface.h"

class AActor;
class APawn;
class AQuarnDungeon;

class UQuarnInteractable : public UInterface
{
    QUARN_CLASS(UQuarnInteractable, UInterface)
};

class IQuarnInteractable
{
public:
    using UClassType = UQuarnInteractable;
    virtual ~IQuarnInteractable() = default;

    // In slot order. The defaults: the empty text, and doing nothing.
    virtual FText GetInteractPrompt(APawn* User) const;
    virtual void Interact(APawn* User);

    static FText Execute_GetInteractPrompt(const UObject* Object, APawn* User);
    static void Execute_Interact(UObject* Object, APawn* User);
};

// The prop's owner when that is a dungeon, else the first dungeon of the prop's world,
// else null.
AQuarnDungeon* GetOwningDungeon(const AActor* Prop);
