#pragma once

// Players over the network: the server's game mode logs each joining client in.

class FNetDriver;

// Sets a server driver's login hooks on its world's game mode: a client that joins gets
// a player controller and player state (AGameModeBase::Login), then PostLogin gives
// it its HUD (on its client) and its default pawn at a player start; a client that
// leaves is logged out and its controller, player state and pawn are destroyed. A
// server without a game mode refuses clients.
void InstallNetPlayerHooks(FNetDriver& Driver);
