#pragma once

// A server world and client worlds in one process, joined by a net driver each, over
// any transport; the test classes they replicate.

#include "Game/Character.h"
#include "Game/GameFramework.h"
#include "Game/NetGame.h"
#include "Net/NetDriver.h"
#include "World/World.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

// A replicated actor with one of each kind of property the layer must carry.
class ANetTestActor : public AActor
{
    QUARN_CLASS(ANetTestActor, AActor)
public:
    static void RegisterReflection(TClassBuilder<ANetTestActor>& Builder);
    ANetTestActor();

    int32 Health = 100;
    int32 Armor = 0;
    FVector Target = FVector::ZeroVector;
    std::vector<int32> Keys;
    FString Label;
    ANetTestActor* Friend = nullptr;

    void OnRep_Health(int32 OldHealth);
    void OnRep_Armor();
    void OnRep_Keys();

    void ServerSetLabel(FString NewLabel) { Label = NewLabel; }
    void MulticastPing(int32 Value, AActor* From);
    void MulticastFlash() { ++Flashes; }
    void ClientNote(FString Note) { Notes.push_back(Note); }

    void BeginPlay() override;

    // What the notifications and calls saw, in order.
    std::vector<FString> Journal;
    std::vector<FString> Notes;
    int32 Pings = 0;
    int32 LastPing = 0;
    AActor* LastPingFrom = nullptr;
    int32 Flashes = 0;
    int32 HealthAtBeginPlay = -1;
    bool bNotifiedBeforeBeginPlay = false;
};

// A pawn the test game mode gives every player; it can ask the server for things.
class ANetTestPawn : public ADefaultPawn
{
    QUARN_CLASS(ANetTestPawn, ADefaultPawn)
public:
    static void RegisterReflection(TClassBuilder<ANetTestPawn>& Builder);
    ANetTestPawn() { NetUpdateFrequency = 100.0f; }

    FString Label;
    FVector Velocity = FVector::ZeroVector;
    void ServerSetLabel(FString NewLabel) { Label = NewLabel; }
    void ServerFlash() { ++ServerFlashes; }
    int32 ServerFlashes = 0;
    FVector GetVelocity() const override { return Velocity; }
    void PostNetReceiveVelocity(const FVector& NewVelocity) override { Velocity = NewVelocity; }
};

// A character a test can give the players instead: W walks it along X. It sends its
// movement five times a second, so frames without a move from its owner are common.
class ANetTestCharacter : public ACharacter
{
    QUARN_CLASS(ANetTestCharacter, ACharacter)
public:
    ANetTestCharacter() { NetUpdateFrequency = 5.0f; }
    void SetupPlayerInputComponent(UInputComponent* Input) override;
    void MoveForward(float Value) { AddMovementInput(FVector(1, 0, 0), Value); }
};

class ANetTestGameMode : public AGameModeBase
{
    QUARN_CLASS(ANetTestGameMode, AGameModeBase)
public:
    ANetTestGameMode() { DefaultPawnClass = ANetTestPawn::StaticClass(); }
};

// Writes the test map under a temporary content root for the test's life.
class FNetTestContent
{
public:
    FNetTestContent();
    ~FNetTestContent();
    static constexpr const char* MapName = "/NetTest/Maps/Arena";

private:
    FString OldRoot;
    FString Root;
};

struct FTestClientWorld
{
    UWorld* World = nullptr;
    std::unique_ptr<FNetDriver> Driver;

    APlayerController* GetController() const { return World ? World->GetFirstPlayerController() : nullptr; }
    template <class T = ANetTestActor>
    T* Find(const char* Name) const
    {
        for (TActorIterator<T> It(World); It; ++It)
        {
            if (It->GetName() == Name)
            {
                return *It;
            }
        }
        return nullptr;
    }
    // The client's copy of a server actor, by net id.
    template <class T = AActor>
    T* CopyOf(const FNetDriver& ServerDriver, const AActor* ServerActor) const
    {
        return Cast<T>(Driver->FindActor(ServerDriver.GetNetId(ServerActor)));
    }
};

// One server and its clients; Pump ticks everything in frame order.
class FNetTestSession
{
public:
    // Transports come from the factory: in-memory ones in unit tests, ENet on loopback.
    using FTransportFactory = std::function<std::unique_ptr<INetTransport>()>;

    explicit FNetTestSession(FTransportFactory InFactory, ENetMode ServerMode = NM_DedicatedServer);
    ~FNetTestSession();

    UWorld* ServerWorld = nullptr;
    std::unique_ptr<FNetDriver> Server;
    std::vector<std::unique_ptr<FTestClientWorld>> Clients;

    // Starts a client and pumps until it has joined (or MaxFrames pass).
    FTestClientWorld& AddClient(int32 MaxFrames = 200);
    void Pump(int32 Frames = 1, float DeltaSeconds = 1.0f / 60.0f);
    // Pumps until Done holds, at most MaxFrames; whether it held.
    bool PumpUntil(const std::function<bool()>& Done, int32 MaxFrames = 600, float DeltaSeconds = 1.0f / 60.0f);

    // Real time each frame waits (for transports over the kernel).
    int32 SleepPerFrameMicroseconds = 0;

    template <class T = ANetTestActor>
    T* ServerFind(const char* Name) const
    {
        for (TActorIterator<T> It(ServerWorld); It; ++It)
        {
            if (It->GetName() == Name)
            {
                return *It;
            }
        }
        return nullptr;
    }

private:
    FTransportFactory Factory;
    FNetTestContent Content;
};
