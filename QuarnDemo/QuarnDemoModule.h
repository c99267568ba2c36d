#pragma once

// Registers every class of the game module and of the modules it builds on. Call it
// at start-up, before the game instance is made, so that the harness subsystem is
// among the subsystems the instance creates.
void RegisterQuarnDemoClasses();
