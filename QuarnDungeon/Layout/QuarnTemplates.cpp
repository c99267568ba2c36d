#include "Layout/QuarnGenContext.h"

// Room-template generation joins prepared templates socket to socket. Templates carry
// no data yet, so there is nothing to join: the attempt fails with the reason.
bool FQuarnGenContext::GenerateFromTemplates()
{
    FailureText = "room-template generation is not available yet";
    return false;
}
