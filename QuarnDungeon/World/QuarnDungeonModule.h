#pragma once

// Registers every class of the dungeon module (maps and content find them by path)
// and the engine classes it builds on. Call it at start-up before loading content.
void RegisterQuarnDungeonClasses();
