// Actor placement: doors, keys, treasure and boss-room actors and the theme's
// population rules, queued for the build.
//
// PLACEHOLDER: nothing is placed yet; the build calls this after the geometry.

#include "World/QuarnDungeon.h"

void AQuarnDungeon::QueueActors()
{
}
