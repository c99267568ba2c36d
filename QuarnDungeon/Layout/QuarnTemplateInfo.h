#pragma once

// A room template prepared on the game thread from a room set, ready for the
// generator. Room-template generation fills in its fields; kit generation never
// reads it.
struct FQuarnTemplateInfo
{
};
