#pragma once

#include "World/Actor.h"

// A door at a doorway. Only the class is here so far: themes and room sets name door
// classes; the door's state, interaction and animation come with the props.
class AQuarnDoor : public AActor
{
    QUARN_CLASS(AQuarnDoor, AActor)
};
