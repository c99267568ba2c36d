#pragma once

// Registers every class of the world module. Classes found only by path (maps and
// content name them) must be registered before the first load; the launcher calls
// this at start-up, and so do tests that load maps.
void RegisterEngineWorldClasses();
