/*
 * Gives the input tests a fixture and a pawn through which input can be observed as text. A test
 * queues events on Player, then calls Frame, whose world tick runs the bindings; the handlers
 * append to the pawn's Journal and Frame hands that back. Order in the journal is therefore the
 * order in which handlers ran. The pawn class is declared here but has to be implemented in
 * exactly one source file, since several include this header.
 */
#pragma once

// A played world with one local player whose pawn records every input binding it
// runs, for the input tests.

#include "Core/Format.h"
#include "Game/GameFramework.h"
#include "Game/InputComponent.h"
#include "Game/PlayerInput.h"
#include "World/WorldModule.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

class AInputTestPawn : public APawn
{
    QUARN_CLASS(AInputTestPawn, APawn)
public:
    std::vector<std::string> Journal;
    // Counts how often bindings were set up, which tells a new possession from a repeated one.
    int32 SetupCount = 0;

    void SetupPlayerInputComponent(UInputComponent* Input) override
    {
        Super::SetupPlayerInputComponent(Input);
        ++SetupCount;
        Input->BindKey(EKeys::SpaceBar, IE_Pressed, this, &AInputTestPawn::Jump);
        Input->BindKey(EKeys::SpaceBar, IE_Released, this, &AInputTestPawn::StopJumping);
        // Two handlers on one key, so that tests can see them run in the order they were bound.
        Input->BindKey(EKeys::F, IE_Pressed, this, &AInputTestPawn::FlashA);
        Input->BindKey(EKeys::F, IE_Pressed, this, &AInputTestPawn::FlashB);
        Input->BindKey(EKeys::LeftMouseButton, IE_Pressed, this, &AInputTestPawn::FlashA);
        Input->BindKey(EKeys::Gamepad_RightTrigger, IE_Pressed, this, &AInputTestPawn::FlashA);
        Input->BindKey(EKeys::Gamepad_RightTrigger, IE_Released, [this] { Journal.push_back("trigger up"); });
        Input->BindKey(EKeys::Gamepad_FaceButton_Bottom, IE_Pressed, this, &AInputTestPawn::Jump);
        Input->BindKey(EKeys::E, IE_Pressed, [this] { Journal.push_back("use"); });
        // W has a release binding here and an axis binding below, so letting it go gives "W up"
        // while its axis entry disappears.
        Input->BindKey(EKeys::W, IE_Released, [this] { Journal.push_back("W up"); });
        Input->BindAxisKey(EKeys::MouseX, this, &AInputTestPawn::Turn);
        Input->BindAxisKey(EKeys::MouseY, this, &AInputTestPawn::LookUp);
        Input->BindAxisKey(EKeys::Gamepad_LeftY, [this](float V) { Axis("fwd", V); });
        Input->BindAxisKey(EKeys::Gamepad_RightTriggerAxis, [this](float V) { Axis("trig", V); });
        Input->BindAxisKey(EKeys::W, [this](float V) { Axis("W", V); });
        // The scale of -1 turns a held S, value 1, into "S -1.000".
        Input->BindAxisKey(EKeys::S, [this](float V) { Axis("S", V); }, -1.0f);
    }

    void Jump() { Journal.push_back("jump"); }
    void StopJumping() { Journal.push_back("stop jumping"); }
    void FlashA() { Journal.push_back("flash A"); }
    void FlashB() { Journal.push_back("flash B"); }
    void Turn(float V)
    {
        Axis("turn", V);
        AddControllerYawInput(V);
    }
    void LookUp(float V)
    {
        Axis("look", V);
        // The sign is flipped because the controller's pitch scale runs the other way: a value of
        // 1.4 goes in as -1.4 and raises the view by 3.5 degrees.
        AddControllerPitchInput(-V);
    }

    // Axis values are noted only when not 0, with three decimals.
    void Axis(const char* Name, float V)
    {
        // NaN differs from 0, so a broken value would show up in the journal instead of passing
        // unseen.
        if (V != 0.0f)
        {
            Journal.push_back(Printf("%s %.3f", Name, V));
        }
    }
};

class InputWorld : public ::testing::Test
{
protected:
    static constexpr float Delta = 1.0f / 60.0f;

    void SetUp() override
    {
        RegisterEngineWorldClasses();
        RegisterEngineGameClasses();
        World = UWorld::CreateWorld(EWorldType::Game);
        Mode = World->SpawnActor<AGameModeBase>();
        // Must be set before the player is spawned, as the pawn is made then; otherwise the cast
        // below would find another class and give null.
        Mode->DefaultPawnClass = AInputTestPawn::StaticClass();
        World->AuthorityGameMode = Mode;
        FString Error;
        Player = Mode->SpawnLocalPlayer(Error);
        // A fatal failure here makes GoogleTest skip the test body but still run TearDown, which
        // needs no more than World.
        ASSERT_NE(Player, nullptr) << Error;
        Pawn = Cast<AInputTestPawn>(Player->GetPawn());
        ASSERT_NE(Pawn, nullptr);
        World->BeginPlay();
    }

    void TearDown() override
    {
        World->DestroyWorld();
        PurgePendingKillObjects();
    }

    // One frame; returns what the pawn's bindings did in it.
    std::vector<std::string> Frame()
    {
        // Emptied first, so the result holds this frame's entries alone. It is returned as a copy
        // and stays intact when the next call clears the journal.
        Pawn->Journal.clear();
        World->Tick(Delta);
        return Pawn->Journal;
    }

    UWorld* World = nullptr;
    AGameModeBase* Mode = nullptr;
    APlayerController* Player = nullptr;
    AInputTestPawn* Pawn = nullptr;
};
