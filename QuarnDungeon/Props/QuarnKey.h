#pragma once

#include "World/Actor.h"

// A key lying in a key room. Only the class is here so far: themes name key classes;
// pick-up and animation come with the props.
class AQuarnKey : public AActor
{
    QUARN_CLASS(AQuarnKey, AActor)
};
