#pragma once

// A dedicated server and its clients in one process over the in-memory network. The
// server world loads a test map, spawns its game mode and serves the map with the
// player hooks; each client gets a world and a driver, and on welcome loads the map and
// begins play. Suites change what differs through the hooks and settings below.

#include "DungeonTestSupport.h"

#include "Net/MemoryTransport.h"
#include "Net/NetDriver.h"
#include "World/QuarnDungeon.h"
#include "World/World.h"

#include <functional>
#include <memory>
#include <vector>

// One joined machine; suites derive to keep what their clients record.
struct FSessionClient
{
    virtual ~FSessionClient() = default;

    UWorld* World = nullptr;
    std::unique_ptr<FNetDriver> Driver;
};

class FNetSessionTest : public FDungeonTestBase
{
protected:
    explicit FNetSessionTest(FString InMapPath, uint64 NetworkSeed = 1);

    void SetUp() override;
    void TearDown() override;

    // Runs before the server world is made.
    virtual void PrepareSession() {}
    // Gives the server world its game mode; by default the map's.
    virtual void SpawnGameMode();
    // Runs once the server serves the map, before its play begins.
    virtual void OnServerReady() {}
    // The name of the Number-th client's world (from 1).
    virtual FName ClientWorldName(int32 Number) const;
    // Runs on a client once the welcomed map has loaded, before its play begins.
    virtual void OnClientMapLoaded(FSessionClient& /*Client*/) {}

    // Adds a client with a driver towards the server; it joins as the frames are pumped.
    // Client.Driver is null (and the test failed) if the driver could not be made.
    FSessionClient& Join(std::unique_ptr<FSessionClient> Client);
    template <class T>
    T& Join()
    {
        return static_cast<T&>(Join(std::make_unique<T>()));
    }
    // Pumps until the client is no longer connecting and expects it connected.
    void ExpectConnected(const FSessionClient& Client);

    // One frame of every machine: the server's world and driver, then each client's.
    void Pump(int32 Frames = 1);
    // Pumps until Done, for at most MaxFrames frames; with a grace period, past them
    // for up to that much real time too.
    bool PumpUntil(const std::function<bool()>& Done, int32 MaxFrames = 600);

    // A client's copy of a server actor, by its net id.
    AActor* FindCopy(const FSessionClient& Client, const AActor* ServerActor) const;
    template <class T>
    T* CopyOf(const FSessionClient& Client, const T* ServerActor) const
    {
        return Cast<T>(FindCopy(Client, ServerActor));
    }

    // The first dungeon of a world.
    static AQuarnDungeon* FindDungeon(UWorld* World);

    FString SessionMap;
    FName ServerWorldName{"ServerWorld"};
    float DeltaSeconds = 1.0f / 60.0f;
    // Real time PumpUntil may keep pumping past its frame cap: for generations on the
    // thread pool, which a loaded machine can make slow. Not a timing check.
    double GraceSeconds = 0.0;

    FMemoryNetwork Network;
    UWorld* ServerWorld = nullptr;
    std::unique_ptr<FNetDriver> Server;
    std::vector<std::unique_ptr<FSessionClient>> Clients;
    // Objects of the test's own (recorders), dropped once the worlds are gone.
    std::vector<UObject*> Owned;
};
