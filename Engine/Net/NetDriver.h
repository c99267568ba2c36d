#pragma once

// Actor replication: one net driver per game world, over the sessions of NetServer.h
// and NetClient.h.
//
// Declaring what replicates (in the class's RegisterReflection):
//
//     AQuarnThing::AQuarnThing() { bReplicates = true; NetUpdateFrequency = 5.0f; }
//     B.Property("LockId", &AQuarnThing::LockId, CPF_Replicated);           // no notify
//     B.Property("bOpen", &AQuarnThing::bOpen, CPF_None, "OnRep_Open");      // notify
//     B.Function("OnRep_Open", &AQuarnThing::OnRep_Open, FUNC_None);        // () or (old value)
//     B.Function("ServerUse", &AQuarnThing::ServerUse, FUNC_NetServer | FUNC_NetReliable, {"Target"});
//     B.Function("MulticastRattle", &AQuarnThing::MulticastRattle, FUNC_NetMulticast);
//     B.Function("ClientShow", &AQuarnThing::ClientShow, FUNC_NetClient | FUNC_NetReliable);
//
// The reflected function is the body; callers go through the driver:
//
//     CallNetFunctionByName(this, "MulticastRattle");        // runs here, and on every client
//     CallNetFunctionByName(Pawn, "ServerUse", Door);        // from the owning client to the server
//     ForceNetUpdate();                                      // send this actor's changes now
//
// Server: every replicated actor of the world is sent to every logged-in connection
// (except actors with bOnlyRelevantToOwner, sent to their owner only) in world order,
// map-placed ones first: a SpawnActor with all its replicated properties, paired by
// stable name (map-placed) or made by class path (spawned), then, at the actor's
// NetUpdateFrequency or at once after ForceNetUpdate, a PropertyUpdate with the
// properties that differ from what that connection was last sent, and movement for
// actors with bReplicateMovement. A destroyed actor is destroyed on the clients; a
// late joiner gets the state as it is, map-placed actors destroyed before it came
// included. An actor's owning connection is the one whose player controller is at the
// top of the actor's owner chain.
//
// Client: the world plays the server's map (OnWelcomed loads it); the server's
// messages are applied once the world has begun play. Replicated actors
// are simulated proxies, those owned by this client's connection autonomous proxies;
// HasAuthority is false for both. All properties of one update are read before any is
// assigned, all are assigned before any notification runs, notifications run in
// registration order, only for values that changed, with the old value when the
// function takes one. A new actor takes its state and notifications before it begins
// play. Anything the server sends that does not fit (an unknown net id on the reliable
// channel, a value that does not parse, a class path the content checks refuse) ends
// the session; late unreliable messages for actors already gone are ignored.
//
// Object references travel as net ids (replicated actors the receiver has), asset
// paths, or the names of map-placed actors; a reference the receiver cannot have yet
// is sent as null and sent again once it can.

#include "Core/CoreTypes.h"
#include "Core/Name.h"
#include "Net/NetClient.h"
#include "Net/NetServer.h"
#include "Object/Function.h"
#include "Object/WeakObjectPtr.h"
#include "World/Actor.h"

#include <nlohmann/json_fwd.hpp>

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <unordered_map>
#include <vector>

class FProperty;
class UClass;
class UWorld;

enum class ENetDriverState : uint8
{
    Connecting, // a client waiting for its welcome
    Connected,  // a running server, or a welcomed client
    Disconnected,
};

// The replicated properties of a class, bases first, in registration order: the
// table that FNetFieldRef indices refer to.
const std::vector<const FProperty*>& GetReplicatedProperties(const UClass* Class);

class FNetDriver
{
public:
    ~FNetDriver();
    FNetDriver(const FNetDriver&) = delete;
    FNetDriver& operator=(const FNetDriver&) = delete;

    // A server for World (its net mode says listen or dedicated). Null with the reason
    // when the transport cannot listen.
    static std::unique_ptr<FNetDriver> CreateServer(UWorld& World, std::unique_ptr<INetTransport> Transport,
                                                    const FNetServerSettings& Settings, FString& OutError);
    // A client for World (net mode NM_Client); Tick until the state leaves Connecting.
    static std::unique_ptr<FNetDriver> CreateClient(UWorld& World, std::unique_ptr<INetTransport> Transport,
                                                    const FNetAddress& Server, double TimeoutSeconds,
                                                    FString& OutError);

    // After the world's tick: receives and applies what came in, then sends.
    void Tick(float DeltaSeconds);

    // Ends every session cleanly (the server tells its clients, a client its server);
    // a few more Ticks deliver the goodbyes.
    void Shutdown(const FString& Reason);

    // Server hooks. Login: a client joined; returns its player controller, not yet
    // started (null refuses the client). PostLogin: the controller now belongs to the
    // connection (its pawn may be spawned). Logout: the connection is gone.
    std::function<AActor*(FNetConnectionId Connection, FString& OutError)> OnClientLogin;
    std::function<void(FNetConnectionId Connection, AActor* Controller)> OnClientPostLogin;
    std::function<void(FNetConnectionId Connection, AActor* Controller)> OnClientLogout;
    // Client hook: welcomed; loads the server's map. False ends the session.
    std::function<bool(const FString& MapName, FString& OutError)> OnWelcomed;

    bool IsServer() const { return Server != nullptr; }
    UWorld* GetWorld() const { return World; }
    ENetDriverState GetState() const { return State; }
    // Why a client's session ended (or never began).
    const FString& GetDisconnectReason() const { return DisconnectReason; }
    // Server: the listening port.
    uint16 GetListenPort() const;
    // Client: this client's connection id.
    FNetConnectionId GetLocalConnectionId() const;

    // Server: logged-in connections in join order, and each one's controller.
    std::vector<FNetConnectionId> GetConnections() const;
    AActor* GetConnectionController(FNetConnectionId Connection) const;
    // Server: the connection owning Actor (NetConnectionNone: the server's own).
    FNetConnectionId GetOwningConnection(const AActor* Actor) const;
    // Server: drops a connection (the layer above's own reasons).
    void DropConnection(FNetConnectionId Connection, const FString& Reason);

    // Either side: the net id of a replicated actor (NetIdNone when it has none) and
    // back.
    FNetId GetNetId(const AActor* Actor) const;
    AActor* FindActor(FNetId NetId) const;
    // Client: whether Actor belongs to this client (its server requests are sent).
    bool IsOwnedByLocalClient(const AActor* Actor) const;

    // For tests and logs: server requests refused because the sender did not own the
    // actor.
    int32 GetRefusedRpcCount() const { return RefusedRpcs; }

    // Runs or sends a call of a network function (see CallNetFunctionByName).
    FCallResult DispatchCall(const UFunction& Function, AActor* Actor, void* const* Args);

private:
    struct FServerActor;
    struct FChannel;
    struct FServerConnection;
    struct FClientActor;

    FNetDriver(UWorld& InWorld);

    // Server.
    void ServerTick();
    void ServerHandleJoined(FNetConnectionId Connection);
    void ServerHandleLeft(FNetConnectionId Connection);
    void ServerHandleMessage(FNetConnectionId Connection, const FNetMessage& Message);
    void ServerHandleRpc(FServerConnection& Connection, const FNetRpc& Rpc);
    void ServerHandleMovement(FServerConnection& Connection, const FNetMovement& Movement);
    void ServerReplicate();
    FServerActor* ServerRecordFor(AActor* Actor);
    FServerActor* ServerEnsureRecord(AActor* Actor);
    void WriteServerReference(const FServerConnection& Connection, const UObject& Object, nlohmann::json& Out,
                              bool& bOutUnresolved) const;
    bool IsRelevantTo(const AActor& Actor, const FServerConnection& Connection) const;
    bool OpenChannel(FServerConnection& Connection, FServerActor& Record);
    void CloseChannel(FServerConnection& Connection, FNetId NetId, bool bSendDestroy);
    void SendChannelUpdate(FServerConnection& Connection, FChannel& Channel, FServerActor& Record);
    void SendChannelMovement(FServerConnection& Connection, FChannel& Channel, FServerActor& Record);
    bool ServerSendRpc(FServerConnection& Connection, const UFunction& Function, AActor* Actor, void* const* Args);
    FServerConnection* FindConnection(FNetConnectionId Connection);
    const FServerConnection* FindConnection(FNetConnectionId Connection) const;

    // Client.
    void ClientTick();
    // False with the reason when the message does not fit: the session ends.
    bool ClientHandleMessage(const FNetMessage& Message, FString& OutError);
    bool ClientHandleSpawn(const FNetSpawnActor& Spawn, FString& OutError);
    bool ClientHandleUpdate(const FNetPropertyUpdate& Update, FString& OutError);
    bool ClientHandleDestroy(const FNetDestroyActor& Destroy, FString& OutError);
    bool ClientHandleRpc(const FNetRpc& Rpc, FString& OutError);
    void ClientHandleMovement(const FNetMovement& Movement);
    void ClientSendMovement();
    void ClientFail(const FString& Reason);
    using FResolver = std::function<UObject*(const nlohmann::json& Value, UClass& Class, FString& OutError)>;
    FResolver MakeClientResolver(bool* OutUnresolved);

    UWorld* World = nullptr;
    std::unique_ptr<FNetServer> Server;
    std::unique_ptr<FNetClient> Client;
    ENetDriverState State = ENetDriverState::Connecting;
    FString DisconnectReason;
    double Time = 0.0;
    bool bShuttingDown = false;
    int32 RefusedRpcs = 0;

    // Server state.
    FNetId NextNetId = 1;
    std::map<FNetId, std::unique_ptr<FServerActor>> ServerActors;
    std::unordered_map<TWeakObjectPtr<AActor>, FNetId> NetIdsByActor;
    // Map-placed actors destroyed on the server: late joiners pair and destroy them.
    std::vector<std::pair<FString, FNetId>> DestroyedStartupActors;
    std::map<FNetConnectionId, std::unique_ptr<FServerConnection>> Connections;
    std::vector<FNetConnectionId> ConnectionOrder;

    // Client state.
    std::map<FNetId, std::unique_ptr<FClientActor>> ClientActors;
    // Messages that came before the world began play.
    std::vector<FNetSessionEvent> PendingEvents;
};

// The driver of a world; null when it has none (standalone).
FNetDriver* FindNetDriver(const UWorld* World);

namespace NetDetail
{
// Runs the call where it belongs when World has no driver (standalone: here).
FCallResult DispatchNetCall(const UFunction& Function, AActor* Actor, void* const* Args);
} // namespace NetDetail

// Calls a network function of an actor by name: a multicast runs here and, on the
// server, on every client the actor is sent to; a server request runs on the server
// (sent there from the owning client, refused from any other); a client request runs
// on the owning client (here when the owner is a player of this machine). Arguments
// follow CallFunctionByName's rules. Fails for a function without a Net flag.
template <class... TArgs>
FCallResult CallNetFunctionByName(AActor* Actor, const FName& Name, TArgs&&... Args)
{
    FCallResult Outcome;
    const UFunction* Function = ObjectDetail::FindFunctionForCall(Actor, Name, Outcome);
    if (!Function)
    {
        return Outcome;
    }
    if (Function->GetParams().size() != sizeof...(TArgs))
    {
        Outcome.Error = ObjectDetail::DescribeArgCount(*Function, sizeof...(TArgs));
        return Outcome;
    }
    std::array<ObjectDetail::FArgSlot, sizeof...(TArgs)> Slots;
    std::array<void*, sizeof...(TArgs) + 1> Pointers{};
    std::size_t Index = 0;
    bool bBound = true;
    ((bBound = bBound && ObjectDetail::BindArg(*Function, Index, std::forward<TArgs>(Args), Slots[Index], Outcome.Error),
      ++Index),
     ...);
    if (!bBound)
    {
        return Outcome;
    }
    for (std::size_t I = 0; I < sizeof...(TArgs); ++I)
    {
        Pointers[I] = Slots[I].Ptr;
    }
    return NetDetail::DispatchNetCall(*Function, Actor, Pointers.data());
}
