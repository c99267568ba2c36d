#pragma once

// A played world for the example character: a floor to walk on, optionally a dungeon,
// one local player whose pawn is the character, and keys and axes given through the
// player controller as a device would give them. The test character notes every
// request body, jump and generated event it runs; it acts on them only when told to.

#include "World/DungeonWorldFixture.h"

#include "Example/QuarnExampleCharacter.h"
#include "Game/Camera.h"
#include "Game/GameFramework.h"
#include "Game/InputComponent.h"
#include "Game/PlayerInput.h"
#include "World/LightComponent.h"
#include "World/StaticMesh.h"

#include <string>
#include <vector>

class AQuarnExampleTestCharacter : public AQuarnExampleCharacter
{
    QUARN_CLASS(AQuarnExampleTestCharacter, AQuarnExampleCharacter)
public:
    std::vector<std::string> Journal;
    // When set, the focus every frame (the real search needs interactables).
    AActor* PinnedFocus = nullptr;
    // When set, the request bodies and the generated handler also do their work.
    bool bActOnRequests = false;

    using AQuarnExampleCharacter::bRunning;
    using AQuarnExampleCharacter::UpdateFootsteps;

    void Jump() override
    {
        Journal.push_back("Jump");
        Super::Jump();
    }
    void StopJumping() override
    {
        Journal.push_back("StopJumping");
        Super::StopJumping();
    }

protected:
    void ServerSetRunning_Implementation(bool bRun) override
    {
        Journal.push_back(bRun ? "ServerSetRunning 1" : "ServerSetRunning 0");
        Super::ServerSetRunning_Implementation(bRun);
    }
    void MulticastFlash_Implementation() override
    {
        Journal.push_back("MulticastFlash");
        if (bActOnRequests)
        {
            Super::MulticastFlash_Implementation();
        }
    }
    void ServerFlash_Implementation() override
    {
        Journal.push_back("ServerFlash");
        if (bActOnRequests)
        {
            Super::ServerFlash_Implementation();
        }
    }
    void ServerCycleFloors_Implementation() override
    {
        Journal.push_back("ServerCycleFloors");
        if (bActOnRequests)
        {
            Super::ServerCycleFloors_Implementation();
        }
    }
    void ServerCycleLayout_Implementation() override
    {
        Journal.push_back("ServerCycleLayout");
        if (bActOnRequests)
        {
            Super::ServerCycleLayout_Implementation();
        }
    }
    void ServerCycleTheme_Implementation() override
    {
        Journal.push_back("ServerCycleTheme");
        if (bActOnRequests)
        {
            Super::ServerCycleTheme_Implementation();
        }
    }
    void ServerReroll_Implementation() override
    {
        Journal.push_back("ServerReroll");
        if (bActOnRequests)
        {
            Super::ServerReroll_Implementation();
        }
    }
    void ServerInteract_Implementation(AActor* Target) override
    {
        Journal.push_back("ServerInteract " + (Target ? Target->GetName() : FString("none")));
        if (bActOnRequests)
        {
            Super::ServerInteract_Implementation(Target);
        }
    }
    void UpdateFocus() override
    {
        if (PinnedFocus)
        {
            FocusActor = PinnedFocus;
            return;
        }
        Super::UpdateFocus();
    }
    void HandleGenerated(AQuarnDungeon* Dungeon, bool bSuccess) override
    {
        Journal.push_back(bSuccess ? "HandleGenerated 1" : "HandleGenerated 0");
        if (bActOnRequests)
        {
            Super::HandleGenerated(Dungeon, bSuccess);
        }
    }
};

class QuarnExampleCharacterTest : public QuarnDungeonWorldTest
{
protected:
    static constexpr float Dt = 1.0f / 60.0f;
    // A standing character's centre above its floor: the capsule's half height and the
    // movement's hover of 1.9 to 2.4 (2.15 is what the floor adjustment aims at).
    static constexpr float StandZ = 92.0f + 2.15f;

    void SetUp() override;

    // A solid box from Min to Max.
    void AddBlock(const FVector& Min, const FVector& Max);
    // A floor whose top is at z = 0 across x, y in -3000..3000.
    void AddFloor() { AddBlock(FVector(-3000, -3000, -20), FVector(3000, 3000, 0)); }
    // A dungeon that does not generate by itself; Setup may change it further.
    AQuarnDungeon* AddDungeon(const std::function<void(AQuarnDungeon&)>& Setup = {});
    // The local player, its character at Start, and the world begun (BeforeBeginPlay
    // runs on the character just before).
    void StartPlay(const FVector& Start = FVector(0.0f, 0.0f, StandZ),
                   const std::function<void(AQuarnExampleTestCharacter&)>& BeforeBeginPlay = {});

    // One frame; returns what the character noted in it.
    std::vector<std::string> Frame();
    void Frames(int32 Count);
    void Press(const FKey& Key) { ASSERT_TRUE(Player->InputKey(Key, IE_Pressed, 1.0f, Key.IsGamepadKey())); }
    void Release(const FKey& Key) { ASSERT_TRUE(Player->InputKey(Key, IE_Released, 0.0f, Key.IsGamepadKey())); }
    void Axis(const FKey& Key, float Value) { ASSERT_TRUE(Player->InputAxis(Key, Value, Dt, 1, Key.IsGamepadKey())); }

    UWorld* World = nullptr;
    UStaticMesh* Cube = nullptr;
    AGameModeBase* Mode = nullptr;
    APlayerController* Player = nullptr;
    AQuarnExampleTestCharacter* Character = nullptr;
};
