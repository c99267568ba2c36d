#pragma once

// A played game for the harness's input: a game instance on a command line, solid
// blocks to stand on and bump into, optionally a dungeon that builds at once, and one
// local player whose pawn is a character of the given class.

#include "HarnessTestSupport.h"

#include "Game/Character.h"
#include "World/StaticMesh.h"

class FHarnessPlayTest : public FHarnessTest
{
protected:
    // A standing character's centre above its floor: the capsule's half height and the
    // movement's hover (2.15 is what the floor adjustment aims at).
    static constexpr float StandZ = 92.0f + 2.15f;

    // The world and the game instance, started on CommandLine (the harness picks its
    // mode here); nothing is in play yet.
    UQuarnShotSubsystem* CreateGame(const FString& CommandLine);
    // A solid box from Min to Max.
    void AddBlock(const FVector& Min, const FVector& Max);
    // A floor whose top is at z = 0 across x, y in -3000..3000.
    void AddFloor() { AddBlock(FVector(-3000, -3000, -20), FVector(3000, 3000, 0)); }
    // A dungeon without a theme that generates and builds at begin play and leaves the
    // player where it stands.
    AQuarnDungeon* AddBuiltDungeon();
    // The local player with a pawn of PawnClass at Start, then play begins.
    void BeginPlay(UClass* PawnClass, const FVector& Start = FVector(0.0f, 0.0f, StandZ));

    UStaticMesh* Cube = nullptr;
    APlayerController* Player = nullptr;
    ACharacter* Pawn = nullptr;
};
