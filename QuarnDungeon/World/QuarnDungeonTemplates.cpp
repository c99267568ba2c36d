// Template rooms in the world: room actors and streamed room levels, door frames and
// socket caps, queued for the build in room-template mode.
//
// PLACEHOLDER: nothing is queued yet; the build calls this instead of the kit
// geometry in room-template mode.

#include "World/QuarnDungeon.h"

void AQuarnDungeon::BuildTemplateRooms()
{
}
