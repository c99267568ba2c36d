#pragma once

// The game state: the world's clock as the server reads it, for things every machine
// must animate in step. The server sends its world time a few times a second; each
// client keeps the difference to its own clock from the last value it got, so
// GetServerWorldTimeSeconds reads the server's time (behind by the one-way latency).
//
// Nothing spawns one by itself: a game spawns it on the server (it replicates to
// every client), and FindGameState finds the world's.

#include "Game/GameFramework.h"

class AGameStateBase : public AInfo
{
    QUARN_CLASS(AGameStateBase, AInfo)
public:
    static void RegisterReflection(TClassBuilder<AGameStateBase>& Builder);
    AGameStateBase();

    // The server's world time as last sent; replicated.
    double ReplicatedWorldTimeSeconds = 0.0;
    // Seconds between the server's updates of it.
    float ServerWorldTimeSecondsUpdateFrequency = 0.1f;

    // The server's world time: the world's own on the authority, the world's own plus
    // the last difference seen on a client.
    double GetServerWorldTimeSeconds() const;

    void PostInitializeComponents() override;
    void Tick(float DeltaSeconds) override;
    void EndPlay(EEndPlayReason::Type EndPlayReason) override;

    void OnRep_ReplicatedWorldTimeSeconds();

protected:
    void BeginDestroy() override;

private:
    void UpdateServerTimeSeconds();

    double ServerWorldTimeSecondsDelta = 0.0;
    float SinceServerTimeUpdate = 0.0f;
};

// The live game state of World (the first one made there); null without one.
AGameStateBase* FindGameState(const UWorld* World);
