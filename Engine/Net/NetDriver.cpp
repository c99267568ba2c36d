/*
 * Replicates a world's actors between a server and its clients. On a server, Tick drains the
 * session's events (logins, requests, owners' moves), then ServerReplicate compares the actors
 * with what each logged-in connection was last sent and sends spawns, changes, movement and
 * destroys. On a client, Tick applies those messages in order and sends back the movement of
 * actors it owns. Both sides name an actor by net id and a property by its index in
 * GetReplicatedProperties, so that list must come out the same on both. DispatchCall routes
 * network functions over the same connections.
 */
#include "Net/NetDriver.h"

#include "Object/Class.h"
#include "Object/Content.h"
#include "Object/ObjectLog.h"
#include "Object/PropertyJson.h"
#include "World/World.h"

#include <algorithm>
#include <cmath>
#include <unordered_set>

using nlohmann::json;

namespace
{
// Movement that has not changed is sent again this often, so that a lost last packet
// does not leave a receiver behind for good.
constexpr double MovementResendSeconds = 1.0;
// A server-side move of an autonomous pawn farther than this from where its owner
// put it is sent back to the owner as a correction.
constexpr float MovementCorrectionTolerance = 1.0f;

// Maps worlds to their live drivers without owning either. The constructor adds an entry and the
// destructor takes it out, so an entry never outlives its driver; the create functions keep it to
// one driver per world.
std::vector<std::pair<const UWorld*, FNetDriver*>>& DriverRegistry()
{
    static std::vector<std::pair<const UWorld*, FNetDriver*>> Registry;
    return Registry;
}

// Storage for one reflected value of a type.
class FValueBuffer
{
public:
    // The buffer owns its value but only points to the type, which must outlive it because the
    // destructor frees through it. Copying is deleted since two buffers would free the same value.
    explicit FValueBuffer(const FPropertyType& InType) : Type(&InType), Value(ObjectDetail::AllocateValue(InType)) {}
    ~FValueBuffer() { ObjectDetail::FreeValue(*Type, Value); }
    FValueBuffer(const FValueBuffer&) = delete;
    FValueBuffer& operator=(const FValueBuffer&) = delete;
    void* Get() const { return Value; }

private:
    const FPropertyType* Type;
    void* Value;
};

FString ToJsonText(const json& Value)
{
    // Compact text on one line. Bytes that are not valid UTF-8 become the replacement character;
    // the default error handler would throw on them.
    return Value.dump(-1, ' ', false, json::error_handler_t::replace);
}

bool SameMovement(const FVector& A, const FVector& B)
{
    // Exact comparison without a tolerance, so the smallest change counts as movement. A NaN
    // equals nothing, not even itself, and would look changed for ever; the senders therefore test
    // for finite values before they compare.
    return A.X == B.X && A.Y == B.Y && A.Z == B.Z;
}

bool SameRotation(const FRotator& A, const FRotator& B)
{
    return A.Pitch == B.Pitch && A.Yaw == B.Yaw && A.Roll == B.Roll;
}

bool IsFiniteVector(const FVector& V)
{
    return std::isfinite(V.X) && std::isfinite(V.Y) && std::isfinite(V.Z);
}

bool IsFiniteRotator(const FRotator& R)
{
    return std::isfinite(R.Pitch) && std::isfinite(R.Yaw) && std::isfinite(R.Roll);
}

// The name a map-placed actor is paired by: its name in the persistent level.
FString StableNameOf(const AActor& Actor)
{
    return Actor.GetName();
}

// Only the persistent level is searched by FindStartupActor, so only its actors can be paired by
// name. A startup actor of another level is handled like a spawned one.
bool IsPersistentStartupActor(const AActor& Actor)
{
    const ULevel* Level = Actor.GetLevel();
    return Actor.IsNetStartupActor() && Level && Level->IsPersistentLevel();
}

AActor* FindStartupActor(const UWorld& World, const FString& Name)
{
    if (!World.PersistentLevel || Name.empty())
    {
        return nullptr;
    }
    AActor* Actor = World.PersistentLevel->FindActorByName(FName(Name));
    // A spawned actor that happens to bear the name is refused, and so is one already being
    // destroyed.
    return (Actor && Actor->IsNetStartupActor() && !Actor->IsPendingKillPending()) ? Actor : nullptr;
}

// The reference forms the two sides agree on: a number is a net id, a string with a
// leading "/" an asset path (through the content checks), any other string the name
// of a map-placed actor of the persistent level.
UObject* ResolveCommonReference(const UWorld& World, const json& Value, UClass& Class, FString& OutError)
{
    if (!Value.is_string())
    {
        OutError = "expected a net id, an asset path or an actor name";
        return nullptr;
    }
    // A text such as /Maps/Rock is loaded as an asset of Class, while Door_2 is looked up in the
    // persistent level. Net ids do not get this far: the resolvers that call this handle unsigned
    // numbers themselves.
    const std::string& Text = Value.get_ref<const std::string&>();
    if (!Text.empty() && Text.front() == '/')
    {
        return LoadObject(&Class, Text, &OutError);
    }
    if (AActor* Actor = FindStartupActor(World, Text))
    {
        return Actor;
    }
    // The text comes from the other side, so it is clipped before it goes into an error.
    OutError = "no map-placed actor named " + Text.substr(0, 128);
    return nullptr;
}

// Reads a JSON text into a value that already holds the current one (a struct field
// the JSON leaves out keeps its value).
bool ReadJsonText(const FString& Text, const FPropertyType& Type, void* Value, FJsonReadContext& Context,
                  FString& OutError)
{
    json Parsed;
    if (!ParseJsonText(Text, Parsed, OutError))
    {
        return false;
    }
    if (!Type.ReadJson(Value, Parsed, Context))
    {
        OutError = Context.GetErrorText();
        return false;
    }
    return true;
}
} // namespace

// Collects a class's replicated properties once and caches them. The position in this list is what
// travels as a property's index, and a channel's Shadow is laid out by it, so the order must not
// change while channels are open. The returned reference stays good when other classes are added,
// because an unordered_map does not move its elements as it grows.
const std::vector<const FProperty*>& GetReplicatedProperties(const UClass* Class)
{
    static std::unordered_map<const UClass*, std::vector<const FProperty*>> Cache;
    static const std::vector<const FProperty*> Empty;
    if (!Class)
    {
        return Empty;
    }
    auto Found = Cache.find(Class);
    if (Found == Cache.end())
    {
        std::vector<const FProperty*> List;
        for (const FProperty* Property : Class->GetProperties())
        {
            if (Property->HasAnyFlags(CPF_Replicated))
            {
                List.push_back(Property);
            }
        }
        Found = Cache.emplace(Class, std::move(List)).first;
    }
    return Found->second;
}

FNetDriver* FindNetDriver(const UWorld* World)
{
    for (const auto& [Key, Driver] : DriverRegistry())
    {
        if (Key == World)
        {
            return Driver;
        }
    }
    return nullptr;
}

// What the server keeps for one replicated actor, whichever connections have it.
// ServerEnsureRecord makes it on first sight, and ServerReplicate removes it once the actor is
// gone or stops replicating. The actor is held weakly, so the record does not keep it alive and
// Get may give null.
struct FNetDriver::FServerActor
{
    TWeakObjectPtr<AActor> Actor;
    FNetId NetId = NetIdNone;
    bool bStartup = false;
    FString StableName;
    double NextUpdateTime = 0.0;
    int32 LastForcedCount = 0;
    // Worked out once per frame in ServerReplicate and shared by the connections, so that the
    // first one served does not use up the update for the others.
    bool bDue = false;
    // Counts per actor, not per connection: one client may see 4 and then 7 because 5 and 6 went
    // to others. The receiver asks only whether a number is newer.
    uint32 MovementSequence = 0;
    // Where the owning client last put an autonomous actor.
    bool bHasClientMove = false;
    FVector ClientLocation;
    FRotator ClientRotation;
};

// One connection's view of one actor. Presence in the connection's Channels is the test for
// whether references, requests and moves may use the net id there. Shadow, bUnresolved and
// UnresolvedJson run in parallel, indexed like GetReplicatedProperties.
struct FNetDriver::FChannel
{
    FNetId NetId = NetIdNone;
    bool bOwned = false;
    // What this connection was last sent, per replicated property.
    std::vector<std::unique_ptr<FValueBuffer>> Shadow;
    // Properties whose last JSON held a reference the connection could not resolve
    // then, with that JSON: sent again once it reads differently.
    std::vector<uint8> bUnresolved;
    std::vector<FString> UnresolvedJson;
    bool bMovementSent = false;
    double LastMovementTime = 0.0;
    FVector SentLocation;
    FRotator SentRotation;
    FVector SentVelocity;
};

// The driver's side of one session. It is made on Joined and removed on Left, but counts for
// replication and requests only once bLoggedIn is set. The controller is the root of ownership: an
// actor is this client's when its owner chain leads there.
struct FNetDriver::FServerConnection
{
    FNetConnectionId Id = NetConnectionNone;
    TWeakObjectPtr<AActor> Controller;
    bool bLoggedIn = false;
    std::map<FNetId, FChannel> Channels;
    std::map<FNetId, uint32> LastMoveSequence;
};

// What a client keeps for one actor the server sent. The record lasts until the server's destroy,
// even when the local actor dies earlier or was not found, so that later messages for the id are
// ignored and not taken for errors.
struct FNetDriver::FClientActor
{
    TWeakObjectPtr<AActor> Actor; // null for a map-placed actor this client does not have
    bool bOwned = false;
    bool bHasMoveSequence = false;
    // Guards the moves that arrive, while SendSequence numbers those that leave; the two count
    // independently.
    uint32 LastMoveSequence = 0;
    // Movement this client sends for an actor it owns.
    uint32 SendSequence = 0;
    double NextMoveTime = 0.0;
    bool bMovementSent = false;
    double LastMovementTime = 0.0;
    FVector SentLocation;
    FRotator SentRotation;
    FVector SentVelocity;
};

FNetDriver::FNetDriver(UWorld& InWorld) : World(&InWorld)
{
    DriverRegistry().emplace_back(World, this);
}

FNetDriver::~FNetDriver()
{
    std::erase_if(DriverRegistry(), [this](const auto& Entry) { return Entry.second == this; });
}

std::unique_ptr<FNetDriver> FNetDriver::CreateServer(UWorld& World, std::unique_ptr<INetTransport> Transport,
                                                     const FNetServerSettings& Settings, FString& OutError)
{
    // FindNetDriver returns the first entry it meets, so a second driver for the world could not
    // be found. It is refused before it registers.
    if (FindNetDriver(&World))
    {
        OutError = "the world already has a net driver";
        return nullptr;
    }
    std::unique_ptr<FNetDriver> Driver(new FNetDriver(World));
    Driver->Server = std::make_unique<FNetServer>(std::move(Transport));
    // A failed start destroys Driver on return, and its destructor takes the world's registry
    // entry out again, so another attempt can follow.
    if (!Driver->Server->Start(Settings, OutError))
    {
        return nullptr;
    }
    Driver->State = ENetDriverState::Connected;
    return Driver;
}

std::unique_ptr<FNetDriver> FNetDriver::CreateClient(UWorld& World, std::unique_ptr<INetTransport> Transport,
                                                     const FNetAddress& ServerAddress, double TimeoutSeconds,
                                                     FString& OutError)
{
    if (FindNetDriver(&World))
    {
        OutError = "the world already has a net driver";
        return nullptr;
    }
    std::unique_ptr<FNetDriver> Driver(new FNetDriver(World));
    Driver->Client = std::make_unique<FNetClient>(std::move(Transport));
    // This only begins the attempt. The driver's state becomes Connected in ClientTick, when the
    // Joined event arrives.
    if (!Driver->Client->Connect(ServerAddress, OutError, TimeoutSeconds))
    {
        return nullptr;
    }
    return Driver;
}

uint16 FNetDriver::GetListenPort() const
{
    return Server ? Server->GetPort() : 0;
}

FNetConnectionId FNetDriver::GetLocalConnectionId() const
{
    return Client ? Client->GetConnectionId() : NetConnectionNone;
}

void FNetDriver::Tick(float DeltaSeconds)
{
    // Only a finite, positive step moves the driver's clock, as a single NaN would stay in Time
    // and spoil the time tests from then on. The network is serviced even when the clock stands
    // still.
    if (std::isfinite(DeltaSeconds) && DeltaSeconds > 0.0f)
    {
        Time += DeltaSeconds;
    }
    if (Server)
    {
        ServerTick();
    }
    else if (Client)
    {
        ClientTick();
    }
}

void FNetDriver::Shutdown(const FString& Reason)
{
    if (bShuttingDown)
    {
        return;
    }
    // Set before the session is closed. From here on ServerTick still drains events but no longer
    // replicates, multicasts run only locally, and a client that still joins is dropped.
    bShuttingDown = true;
    if (Server)
    {
        Server->Stop(Reason);
    }
    else if (Client && Client->GetState() != ENetClientState::Disconnected)
    {
        Client->Disconnect(Reason);
    }
}

// ---------------------------------------------------------------------------------
// Server

FNetDriver::FServerConnection* FNetDriver::FindConnection(FNetConnectionId Connection)
{
    const auto Found = Connections.find(Connection);
    return Found == Connections.end() ? nullptr : Found->second.get();
}

const FNetDriver::FServerConnection* FNetDriver::FindConnection(FNetConnectionId Connection) const
{
    const auto Found = Connections.find(Connection);
    return Found == Connections.end() ? nullptr : Found->second.get();
}

// Lists connections in the order they joined. One whose login is still running, or was refused, is
// left out.
std::vector<FNetConnectionId> FNetDriver::GetConnections() const
{
    std::vector<FNetConnectionId> Out;
    for (FNetConnectionId Id : ConnectionOrder)
    {
        if (const FServerConnection* Connection = FindConnection(Id); Connection && Connection->bLoggedIn)
        {
            Out.push_back(Id);
        }
    }
    return Out;
}

AActor* FNetDriver::GetConnectionController(FNetConnectionId Connection) const
{
    const FServerConnection* Found = FindConnection(Connection);
    return Found ? Found->Controller.Get() : nullptr;
}

// The walk starts at the actor itself, so a controller belongs to its own connection. For a weapon
// owned by a pawn owned by a controller, the third step matches. A dead link on the way ends the
// search with none. A client's driver also gives none, since it knows ownership only by the flag
// sent with a spawn.
FNetConnectionId FNetDriver::GetOwningConnection(const AActor* Actor) const
{
    if (!Server)
    {
        return NetConnectionNone;
    }
    // Up the owner chain (owners never form a cycle) to a connection's controller.
    for (const AActor* Above = Actor; Above; Above = Above->GetOwner())
    {
        if (!IsValid(Above))
        {
            return NetConnectionNone;
        }
        for (const auto& [Id, Connection] : Connections)
        {
            if (Connection->Controller.Get() == Above)
            {
                return Id;
            }
        }
    }
    return NetConnectionNone;
}

void FNetDriver::DropConnection(FNetConnectionId Connection, const FString& Reason)
{
    if (Server)
    {
        Server->DropConnection(Connection, Reason);
    }
}

FNetId FNetDriver::GetNetId(const AActor* Actor) const
{
    if (!Actor)
    {
        return NetIdNone;
    }
    if (Server)
    {
        // The const_cast serves only to build the key; the actor is not changed. A client has no
        // such reverse map and scans its records below.
        const auto Found = NetIdsByActor.find(TWeakObjectPtr<AActor>(const_cast<AActor*>(Actor)));
        return Found == NetIdsByActor.end() ? NetIdNone : Found->second;
    }
    for (const auto& [NetId, Record] : ClientActors)
    {
        if (Record->Actor.Get() == Actor)
        {
            return NetId;
        }
    }
    return NetIdNone;
}

AActor* FNetDriver::FindActor(FNetId NetId) const
{
    // A known id may still give null when the actor behind the weak pointer has died, so callers
    // test the returned actor.
    if (Server)
    {
        const auto Found = ServerActors.find(NetId);
        return Found == ServerActors.end() ? nullptr : Found->second->Actor.Get();
    }
    const auto Found = ClientActors.find(NetId);
    return Found == ClientActors.end() ? nullptr : Found->second->Actor.Get();
}

bool FNetDriver::IsOwnedByLocalClient(const AActor* Actor) const
{
    if (!Client || !Actor)
    {
        return false;
    }
    for (const auto& [NetId, Record] : ClientActors)
    {
        if (Record->Actor.Get() == Actor)
        {
            return Record->bOwned;
        }
    }
    return false;
}

void FNetDriver::ServerTick()
{
    std::vector<FNetSessionEvent> Events;
    // Events come first and replication after, so what a request or an owner's move changes in
    // this tick can reach the clients in the same tick.
    Server->Tick(Events);
    for (const FNetSessionEvent& Event : Events)
    {
        switch (Event.Type)
        {
        case ENetSessionEventType::Joined:
            ServerHandleJoined(Event.Connection);
            break;
        case ENetSessionEventType::Left:
            ServerHandleLeft(Event.Connection);
            break;
        case ENetSessionEventType::Message:
            ServerHandleMessage(Event.Connection, Event.Message);
            break;
        }
    }
    if (!bShuttingDown)
    {
        ServerReplicate();
    }
}

void FNetDriver::ServerHandleJoined(FNetConnectionId Id)
{
    if (bShuttingDown)
    {
        Server->DropConnection(Id, "the server is shutting down");
        return;
    }
    auto Connection = std::make_unique<FServerConnection>();
    Connection->Id = Id;
    // Added refers to the heap object and stays valid when the pointer moves into the map. The
    // connection is entered before OnClientLogin runs, while bLoggedIn keeps it out of replication
    // until the login is accepted.
    FServerConnection& Added = *Connection;
    Connections[Id] = std::move(Connection);
    ConnectionOrder.push_back(Id);

    FString Error;
    AActor* Controller = OnClientLogin ? OnClientLogin(Id, Error) : nullptr;
    // Without a login callback the client is let in with no controller, and so owns nothing. With
    // one, a missing controller means refusal; ServerHandleLeft then makes no logout call, because
    // bLoggedIn was not set.
    if (OnClientLogin && !IsValid(Controller))
    {
        Server->DropConnection(Id, Error.empty() ? FString("the server refused the login") : Error);
        return;
    }
    Added.Controller = Controller;
    Added.bLoggedIn = true;
    // A late joiner learns which map-placed actors are gone.
    for (const auto& [StableName, NetId] : DestroyedStartupActors)
    {
        // The name lets the client find its own copy and tie it to the old id; the destroy that
        // follows then removes that copy. No channel is opened, as nothing more will be sent for
        // this id.
        FNetSpawnActor Pair;
        Pair.NetId = NetId;
        Pair.StableName = StableName;
        Server->Send(Id, Pair);
        Server->Send(Id, FNetDestroyActor{NetId});
    }
    if (OnClientPostLogin && Controller)
    {
        OnClientPostLogin(Id, Controller);
    }
}

void FNetDriver::ServerHandleLeft(FNetConnectionId Id)
{
    const auto Found = Connections.find(Id);
    if (Found == Connections.end())
    {
        return;
    }
    // Taken out of the map before the callback, so that logout code no longer finds the connection
    // among the live ones, while the local pointer keeps the record alive for the call.
    std::unique_ptr<FServerConnection> Connection = std::move(Found->second);
    Connections.erase(Found);
    std::erase(ConnectionOrder, Id);
    if (Connection->bLoggedIn && OnClientLogout)
    {
        OnClientLogout(Id, Connection->Controller.Get());
    }
}

void FNetDriver::ServerHandleMessage(FNetConnectionId Id, const FNetMessage& Message)
{
    FServerConnection* Connection = FindConnection(Id);
    // Messages from a client whose login was not accepted are dropped without a reply.
    if (!Connection || !Connection->bLoggedIn)
    {
        return;
    }
    if (const FNetRpc* Rpc = std::get_if<FNetRpc>(&Message))
    {
        ServerHandleRpc(*Connection, *Rpc);
    }
    else if (const FNetMovement* Movement = std::get_if<FNetMovement>(&Message))
    {
        ServerHandleMovement(*Connection, *Movement);
    }
    // The session layer accepts nothing else from a client.
}

void FNetDriver::ServerHandleRpc(FServerConnection& Connection, const FNetRpc& Rpc)
{
    const FNetConnectionId Id = Connection.Id;
    // Ids are handed out in rising order from NextNetId. When it stands at 6, a request for 6 or 9
    // names an actor that was never numbered and costs the client its connection; one for 4 may
    // merely have crossed a destroy and is ignored below.
    if (Rpc.NetId >= NextNetId)
    {
        Server->DropConnection(Id, "a request for an actor the server never sent");
        return;
    }
    AActor* Actor = FindActor(Rpc.NetId);
    if (!IsValid(Actor) || Actor->IsPendingKillPending() || !Connection.Channels.contains(Rpc.NetId))
    {
        // Gone, or not sent to this client yet: the request crossed its destroy.
        return;
    }
    if (Rpc.Function.IsByIndex())
    {
        Server->DropConnection(Id, "requests name their function");
        return;
    }
    const UFunction* Function = Actor->GetClass()->FindFunctionByName(FName(Rpc.Function.Name));
    // Both the direction and the reliability must match the function's own flags. A name that
    // exists but lacks FUNC_NetServer is refused just like an unknown one.
    if (!Function || !Function->HasAnyFunctionFlags(FUNC_NetServer) ||
        Function->HasAnyFunctionFlags(FUNC_NetReliable) != Rpc.bReliable)
    {
        Server->DropConnection(Id, "a request for a function that is no server request: " +
                                       Rpc.Function.Name.substr(0, 128));
        return;
    }
    json Arguments;
    FString Error;
    if (!ParseJsonText(Rpc.Arguments, Arguments, Error))
    {
        Server->DropConnection(Id, "request arguments that do not parse: " + Error);
        return;
    }
    bool bUnresolved = false;
    FJsonReadContext Context("request " + Function->GetName());
    Context.ResolveObject = [this, &Connection, &bUnresolved](const json& Value, UClass& Class,
                                                              FString& OutError) -> UObject*
    {
        if (Value.is_number_unsigned())
        {
            const uint64 NetId = Value.get<uint64>();
            // The range is tested before the cast: 4294967301 would otherwise wrap to 5 and name
            // another actor. An actor without a channel is treated like a missing one, since this
            // client does not have it.
            AActor* Found = NetId <= 0xFFFFFFFFu ? FindActor(static_cast<FNetId>(NetId)) : nullptr;
            if (!Found || !Connection.Channels.contains(static_cast<FNetId>(NetId)))
            {
                bUnresolved = true;
                OutError = "an actor this client does not have";
                return nullptr;
            }
            return Found;
        }
        return ResolveCommonReference(*World, Value, Class, OutError);
    };
    FFunctionFrame Frame(*Function);
    // The arguments are all read before the call, so a request that does not fit has run nothing.
    // With bUnresolved set the failure is put down to timing and only the request is lost;
    // otherwise the connection ends.
    if (!Frame.ReadParamsFromJson(Arguments, Context))
    {
        if (bUnresolved)
        {
            // An argument destroyed while the request travelled.
            return;
        }
        Server->DropConnection(Id, "request arguments that do not fit: " + Context.GetErrorText());
        return;
    }
    // Well-formed but not this client's actor: refused, the connection kept.
    if (!CanAcceptServerRpc(GetOwningConnection(Actor), Id))
    {
        ++RefusedRpcs;
        return;
    }
    Frame.Invoke(Actor);
}

void FNetDriver::ServerHandleMovement(FServerConnection& Connection, const FNetMovement& Movement)
{
    if (Movement.NetId >= NextNetId)
    {
        Server->DropConnection(Connection.Id, "movement for an actor the server never sent");
        return;
    }
    AActor* Actor = FindActor(Movement.NetId);
    // A move that no longer applies is ordinary on a network and is dropped in silence. Ownership
    // is looked up for each move, because it can change while packets travel.
    if (!IsValid(Actor) || Actor->IsPendingKillPending() || !Actor->bReplicateMovement ||
        !Connection.Channels.contains(Movement.NetId) || GetOwningConnection(Actor) != Connection.Id)
    {
        return;
    }
    const auto Last = Connection.LastMoveSequence.find(Movement.NetId);
    // Moves may arrive out of order or twice; only one newer than the last is taken.
    if (Last != Connection.LastMoveSequence.end() && !IsNewerNetSequence(Movement.Sequence, Last->second))
    {
        return;
    }
    // Stored before the next test, so a move turned away there still counts as seen and cannot be
    // taken later.
    Connection.LastMoveSequence[Movement.NetId] = Movement.Sequence;
    FServerActor* Record = ServerRecordFor(Actor);
    // The server moved the pawn itself (a teleport to the start) and has not told the
    // owner yet: the owner's move predates that and would undo it.
    if (Record && Record->bHasClientMove &&
        (FVector::Dist(Actor->GetActorLocation(), Record->ClientLocation) > MovementCorrectionTolerance ||
         !SameRotation(Actor->GetActorRotation(), Record->ClientRotation)))
    {
        // With ClientLocation at X 0 and the actor since teleported to X 500, the distance of 500
        // exceeds the tolerance of 1 and the move is dropped. SendChannelMovement ends this state:
        // its correction copies the new place into ClientLocation and ClientRotation.
        return;
    }
    Actor->SetActorLocationAndRotation(Movement.Location, Movement.Rotation, false, nullptr,
                                       ETeleportType::TeleportPhysics);
    Actor->PostNetReceiveVelocity(Movement.Velocity);
    if (Record)
    {
        Record->bHasClientMove = true;
        // Read back from the actor and not copied from the message, so that later comparisons find
        // no difference if the actor took the values in a slightly different form.
        Record->ClientLocation = Actor->GetActorLocation();
        Record->ClientRotation = Actor->GetActorRotation();
    }
}

FNetDriver::FServerActor* FNetDriver::ServerRecordFor(AActor* Actor)
{
    const auto Found = NetIdsByActor.find(TWeakObjectPtr<AActor>(Actor));
    if (Found == NetIdsByActor.end())
    {
        return nullptr;
    }
    const auto Record = ServerActors.find(Found->second);
    return Record == ServerActors.end() ? nullptr : Record->second.get();
}

FNetDriver::FServerActor* FNetDriver::ServerEnsureRecord(AActor* Actor)
{
    if (FServerActor* Record = ServerRecordFor(Actor))
    {
        return Record;
    }
    auto Made = std::make_unique<FServerActor>();
    Made->Actor = Actor;
    // A number is given out once. An actor that stops replicating and starts again gets a new id,
    // so late messages for the old one cannot be mistaken for it.
    Made->NetId = NextNetId++;
    Made->bStartup = IsPersistentStartupActor(*Actor);
    Made->StableName = Made->bStartup ? StableNameOf(*Actor) : FString();
    // Forced updates asked for before this point count as served, since the spawn will carry the
    // whole state anyway.
    Made->LastForcedCount = Actor->GetForcedNetUpdateCount();
    FServerActor* Record = Made.get();
    NetIdsByActor[TWeakObjectPtr<AActor>(Actor)] = Made->NetId;
    ServerActors[Made->NetId] = std::move(Made);
    return Record;
}

bool FNetDriver::IsRelevantTo(const AActor& Actor, const FServerConnection& Connection) const
{
    // An owner-only actor that no connection owns is relevant to no client.
    return !Actor.bOnlyRelevantToOwner || GetOwningConnection(&Actor) == Connection.Id;
}

void FNetDriver::ServerReplicate()
{
    // The actors to replicate this frame: map-placed ones first, then the others, each
    // in world order. Net ids are given as actors are first seen.
    std::vector<FServerActor*> Startup;
    std::vector<FServerActor*> Spawned;
    // The order matters for references. WriteServerReference writes an id only for an actor whose
    // channel is open, so actors early in the list can be named by those after them; a reference
    // the other way is filled in by a later update.
    for (AActor* Actor : World->GetActorList())
    {
        if (!Actor || Actor->IsPendingKillPending() || !Actor->GetIsReplicated())
        {
            continue;
        }
        FServerActor* Record = ServerEnsureRecord(Actor);
        // A changed forced count makes the actor due before its time. The count is only compared
        // for difference, so several requests between two frames still give one update.
        Record->bDue = Time >= Record->NextUpdateTime || Actor->GetForcedNetUpdateCount() != Record->LastForcedCount;
        (Record->bStartup ? Startup : Spawned).push_back(Record);
    }

    // Actors gone, or no longer replicating: destroyed on every client that has them.
    for (auto It = ServerActors.begin(); It != ServerActors.end();)
    {
        AActor* Actor = It->second->Actor.Get();
        if (Actor && !Actor->IsPendingKillPending() && Actor->GetIsReplicated())
        {
            ++It;
            continue;
        }
        for (FNetConnectionId Id : ConnectionOrder)
        {
            if (FServerConnection* Connection = FindConnection(Id))
            {
                CloseChannel(*Connection, It->first, true);
            }
        }
        // Remembered for late joiners only when the actor is really gone. They load the map with
        // it in place and have no channel through which they could learn otherwise.
        if (It->second->bStartup && (!Actor || Actor->IsPendingKillPending()))
        {
            DestroyedStartupActors.emplace_back(It->second->StableName, It->first);
        }
        // Erased through the stored weak pointer, since the actor itself may no longer exist.
        NetIdsByActor.erase(It->second->Actor);
        It = ServerActors.erase(It);
    }

    // Ordered holds plain pointers into ServerActors. They stay good for the rest of this call,
    // because the records of vanished actors were removed above and the sends below remove none.
    std::vector<FServerActor*> Ordered = std::move(Startup);
    Ordered.insert(Ordered.end(), Spawned.begin(), Spawned.end());
    for (FNetConnectionId Id : ConnectionOrder)
    {
        FServerConnection* Connection = FindConnection(Id);
        if (!Connection || !Connection->bLoggedIn)
        {
            continue;
        }
        for (FServerActor* Record : Ordered)
        {
            AActor* Actor = Record->Actor.Get();
            if (!Actor || Actor->IsPendingKillPending())
            {
                continue; // destroyed by a notification of this frame: next frame
            }
            const bool bRelevant = IsRelevantTo(*Actor, *Connection);
            const auto Channel = Connection->Channels.find(Record->NetId);
            if (Channel == Connection->Channels.end())
            {
                if (bRelevant)
                {
                    // The spawn carries the full state, so a channel opened here needs no update
                    // in this frame. Opening and closing follow relevance alone and do not wait
                    // until the actor is due.
                    OpenChannel(*Connection, *Record);
                }
                continue;
            }
            if (!bRelevant)
            {
                CloseChannel(*Connection, Record->NetId, true);
                continue;
            }
            if (Record->bDue)
            {
                SendChannelUpdate(*Connection, Channel->second, *Record);
                SendChannelMovement(*Connection, Channel->second, *Record);
            }
        }
    }
    for (FServerActor* Record : Ordered)
    {
        AActor* Actor = Record->Actor.Get();
        if (Record->bDue && Actor)
        {
            // Done after the connection loop, so each connection saw the same bDue. The next time
            // counts from now and not from the last due time, so a long frame is not followed by a
            // burst. A frequency of 10 gives 0.1 seconds; zero, negative or non-finite ones count
            // as 0.01, about 100 seconds.
            const float Frequency = std::isfinite(Actor->NetUpdateFrequency) && Actor->NetUpdateFrequency > 0.01f
                                        ? Actor->NetUpdateFrequency
                                        : 0.01f;
            Record->NextUpdateTime = Time + 1.0 / Frequency;
            Record->LastForcedCount = Actor->GetForcedNetUpdateCount();
        }
        Record->bDue = false;
    }
}

// Writes a reference in a form this client can resolve: a net id when it has the actor, a path for
// an asset, a name for a map-placed actor that does not replicate, otherwise null. A replicating
// map-placed actor without a channel gets null and not its name, because it goes by id once its
// channel opens. bOutUnresolved is only ever set here, not cleared, so one value with several
// references can share the flag.
void FNetDriver::WriteServerReference(const FServerConnection& Connection, const UObject& Object, json& Out,
                                      bool& bOutUnresolved) const
{
    const AActor* Referenced = Cast<AActor>(const_cast<UObject*>(&Object));
    const FNetId NetId = Referenced ? GetNetId(Referenced) : NetIdNone;
    if (NetId != NetIdNone && Connection.Channels.contains(NetId))
    {
        Out = NetId;
    }
    else if (Object.IsAsset())
    {
        Out = Object.GetPathName();
    }
    else if (Referenced && !Referenced->GetIsReplicated() && IsPersistentStartupActor(*Referenced))
    {
        Out = StableNameOf(*Referenced);
    }
    else
    {
        // An actor this connection may get later is written again once it has it.
        Out = nullptr;
        bOutUnresolved = bOutUnresolved || (Referenced && Referenced->GetIsReplicated());
    }
}

// Sends one client the actor's spawn with its replicated properties and sets up the channel that
// later updates are compared with. Besides ServerReplicate, ServerSendRpc uses it when a call is
// the first thing a client hears of an actor.
bool FNetDriver::OpenChannel(FServerConnection& Connection, FServerActor& Record)
{
    AActor* Actor = Record.Actor.Get();
    if (!Actor)
    {
        return false;
    }
    FChannel Channel;
    Channel.NetId = Record.NetId;
    Channel.bOwned = GetOwningConnection(Actor) == Connection.Id;

    FNetSpawnActor Spawn;
    Spawn.NetId = Record.NetId;
    // One of StableName and ClassPath is filled, never both. ClientHandleSpawn tells the two cases
    // apart by whether StableName is empty: a name is matched to the client's own copy, a class is
    // spawned anew.
    if (Record.bStartup)
    {
        Spawn.StableName = Record.StableName;
    }
    else
    {
        Spawn.ClassPath = Actor->GetClass()->GetPathName();
    }
    Spawn.bOwnedByRecipient = Channel.bOwned;
    Spawn.Transform = Actor->GetActorTransform();

    // The channel counts as open while its own state is written, so that references
    // to the actor itself resolve.
    Connection.Channels[Record.NetId] = FChannel();
    // This entry is a placeholder: WriteServerReference asks only whether the id is in Channels.
    // The filled Channel replaces it after the loop.
    Connection.Channels[Record.NetId].NetId = Record.NetId;
    const std::vector<const FProperty*>& Properties = GetReplicatedProperties(Actor->GetClass());
    for (std::size_t Index = 0; Index < Properties.size(); ++Index)
    {
        const FProperty* Property = Properties[Index];
        bool bUnresolved = false;
        FJsonWriteContext Context;
        Context.WriteObject = [this, &Connection, &bUnresolved](const UObject& Object, json& Out)
        { WriteServerReference(Connection, Object, Out, bUnresolved); };
        json Value;
        Property->GetType().WriteJson(Property->GetValuePtr(Actor), Value, Context);
        FString Text = ToJsonText(Value);
        // The shadow is a copy of the value and not of its text, so later frames can tell a change
        // without writing JSON.
        auto Shadow = std::make_unique<FValueBuffer>(Property->GetType());
        Property->GetType().GetOps().Copy(Shadow->Get(), Property->GetValuePtr(Actor));
        Channel.Shadow.push_back(std::move(Shadow));
        Channel.bUnresolved.push_back(bUnresolved ? 1 : 0);
        Channel.UnresolvedJson.push_back(bUnresolved ? Text : FString());
        Spawn.Properties.push_back(FNetProperty{FNetFieldRef::ByIndex(static_cast<int32>(Index)), std::move(Text)});
    }
    // The spawn's transform counts as movement already sent, so SendChannelMovement stays quiet
    // until something changes or the resend time has passed.
    Channel.SentLocation = Actor->GetActorLocation();
    Channel.SentRotation = Actor->GetActorRotation();
    Channel.SentVelocity = Actor->GetVelocity();
    Channel.LastMovementTime = Time;
    Channel.bMovementSent = true;
    Connection.Channels[Record.NetId] = std::move(Channel);
    if (!Server->Send(Connection.Id, Spawn))
    {
        LogObjectError("cannot send " + Actor->GetName() + " to connection " + std::to_string(Connection.Id) +
                       ": its state does not fit a message");
        return false;
    }
    return true;
}

void FNetDriver::CloseChannel(FServerConnection& Connection, FNetId NetId, bool bSendDestroy)
{
    if (Connection.Channels.erase(NetId) == 0)
    {
        return;
    }
    // If the actor becomes relevant again, the client makes a new record whose SendSequence starts
    // over. Against a remembered 250, its first moves 1, 2 and 3 would count as old and be
    // dropped.
    Connection.LastMoveSequence.erase(NetId);
    if (bSendDestroy)
    {
        Server->Send(Connection.Id, FNetDestroyActor{NetId});
    }
}

void FNetDriver::SendChannelUpdate(FServerConnection& Connection, FChannel& Channel, FServerActor& Record)
{
    AActor* Actor = Record.Actor.Get();
    const std::vector<const FProperty*>& Properties = GetReplicatedProperties(Actor->GetClass());
    FNetPropertyUpdate Update;
    Update.NetId = Record.NetId;
    for (std::size_t Index = 0; Index < Properties.size() && Index < Channel.Shadow.size(); ++Index)
    {
        const FProperty* Property = Properties[Index];
        const FPropertyType& Type = Property->GetType();
        const void* Current = Property->GetValuePtr(Actor);
        const bool bChanged = !Type.Identical(Current, Channel.Shadow[Index]->Get());
        // A reference to an actor without a channel was written as null and marked unresolved. It
        // is written again at each due update: while the text is still null it equals
        // UnresolvedJson and nothing is sent. When the client has that actor as 7, the text reads
        // 7, differs and goes out, though the value itself never changed.
        if (!bChanged && !Channel.bUnresolved[Index])
        {
            continue;
        }
        bool bUnresolved = false;
        FJsonWriteContext Context;
        Context.WriteObject = [this, &Connection, &bUnresolved](const UObject& Object, json& Out)
        { WriteServerReference(Connection, Object, Out, bUnresolved); };
        json Value;
        Type.WriteJson(Current, Value, Context);
        FString Text = ToJsonText(Value);
        if (!bChanged && Text == Channel.UnresolvedJson[Index])
        {
            continue;
        }
        Type.GetOps().Copy(Channel.Shadow[Index]->Get(), Current);
        Channel.bUnresolved[Index] = bUnresolved ? 1 : 0;
        Channel.UnresolvedJson[Index] = bUnresolved ? Text : FString();
        Update.Properties.push_back(FNetProperty{FNetFieldRef::ByIndex(static_cast<int32>(Index)), std::move(Text)});
    }
    if (!Update.Properties.empty() && !Server->Send(Connection.Id, Update))
    {
        LogObjectError("cannot send the changes of " + Actor->GetName() + ": they do not fit a message");
    }
}

void FNetDriver::SendChannelMovement(FServerConnection& Connection, FChannel& Channel, FServerActor& Record)
{
    AActor* Actor = Record.Actor.Get();
    if (!Actor->bReplicateMovement || !Actor->GetRootComponent())
    {
        return;
    }
    const FVector Location = Actor->GetActorLocation();
    const FRotator Rotation = Actor->GetActorRotation();
    const FVector Velocity = Actor->GetVelocity();
    if (!IsFiniteVector(Location) || !IsFiniteRotator(Rotation) || !IsFiniteVector(Velocity))
    {
        return;
    }
    // The owner moves its own pawn: it hears back only when the server moved it.
    if (Channel.bOwned && Record.bHasClientMove &&
        FVector::Dist(Location, Record.ClientLocation) <= MovementCorrectionTolerance &&
        SameRotation(Rotation, Record.ClientRotation))
    {
        return;
    }
    const bool bChanged = !Channel.bMovementSent || !SameMovement(Location, Channel.SentLocation) ||
                          !SameRotation(Rotation, Channel.SentRotation) || !SameMovement(Velocity, Channel.SentVelocity);
    // The resend is considered only when the actor is due, so the repeat goes out at the first due
    // frame at least 1.0 seconds after the last movement, not exactly on the second.
    if (!bChanged && Time - Channel.LastMovementTime < MovementResendSeconds)
    {
        return;
    }
    FNetMovement Movement;
    Movement.NetId = Record.NetId;
    Movement.Sequence = ++Record.MovementSequence;
    Movement.Location = Location;
    Movement.Rotation = Rotation;
    Movement.Velocity = Velocity;
    // Only a message the session accepted becomes the new baseline. After a failure the old one
    // stays, and the next due frame tries again.
    if (Server->Send(Connection.Id, Movement))
    {
        Channel.bMovementSent = true;
        Channel.LastMovementTime = Time;
        Channel.SentLocation = Location;
        Channel.SentRotation = Rotation;
        Channel.SentVelocity = Velocity;
        if (Channel.bOwned && Record.bHasClientMove)
        {
            // A correction: the owner continues from here.
            Record.ClientLocation = Location;
            Record.ClientRotation = Rotation;
        }
    }
}

// Sends a call to one client. False is an ordinary answer for a multicast, whose caller ignores
// it: the client may not be logged in, or the actor may not be relevant to it.
bool FNetDriver::ServerSendRpc(FServerConnection& Connection, const UFunction& Function, AActor* Actor,
                               void* const* Args)
{
    FServerActor* Record = ServerRecordFor(Actor);
    if (!Record || !Connection.bLoggedIn || !IsRelevantTo(*Actor, Connection))
    {
        return false;
    }
    // The spawn has to be queued ahead of the call, or the client would not know the id. A
    // reliable call on an unknown id ends its session in ClientHandleRpc.
    if (!Connection.Channels.contains(Record->NetId) && !OpenChannel(Connection, *Record))
    {
        return false;
    }
    bool bUnresolved = false;
    FJsonWriteContext Context;
    Context.WriteObject = [this, &Connection, &bUnresolved](const UObject& Object, json& Out)
    { WriteServerReference(Connection, Object, Out, bUnresolved); };
    // Arguments travel as an array in parameter order, and the receiving side hands that array to
    // ReadParamsFromJson.
    json Arguments = json::array();
    for (std::size_t I = 0; I < Function.GetParams().size(); ++I)
    {
        json Value;
        Function.GetParams()[I].Type->WriteJson(Args[I], Value, Context);
        Arguments.push_back(std::move(Value));
    }
    FNetRpc Rpc;
    Rpc.NetId = Record->NetId;
    Rpc.Function = FNetFieldRef::ByName(Function.GetName());
    Rpc.Arguments = ToJsonText(Arguments);
    Rpc.bReliable = Function.HasAnyFunctionFlags(FUNC_NetReliable);
    return Server->Send(Connection.Id, Rpc);
}

// ---------------------------------------------------------------------------------
// Calls

FCallResult FNetDriver::DispatchCall(const UFunction& Function, AActor* Actor, void* const* Args)
{
    FCallResult Outcome;
    const auto RunHere = [&]()
    {
        Function.Invoke(Actor, Args, nullptr);
        Outcome.bSucceeded = true;
    };
    // On the server a multicast is sent and also run here. A client function goes to the owning
    // client alone, or runs here when no connection owns the actor, and a server function simply
    // runs. bSucceeded means that the call was run or handed to the session, not that a client
    // carried it out.
    if (Server)
    {
        if (Function.HasAnyFunctionFlags(FUNC_NetMulticast))
        {
            // The sends come before the local run, so clients get the arguments as they were when
            // the call was made, even if the function changes them or destroys the actor. A failed
            // send does not fail the multicast.
            if (Actor->GetIsReplicated() && !bShuttingDown)
            {
                // The call may come before ServerReplicate has ever seen the actor; without a
                // record ServerSendRpc would turn it away.
                ServerEnsureRecord(Actor);
                for (FNetConnectionId Id : ConnectionOrder)
                {
                    if (FServerConnection* Connection = FindConnection(Id))
                    {
                        ServerSendRpc(*Connection, Function, Actor, Args);
                    }
                }
            }
            RunHere();
        }
        else if (Function.HasAnyFunctionFlags(FUNC_NetClient))
        {
            const FNetConnectionId Owner = GetOwningConnection(Actor);
            if (Owner == NetConnectionNone)
            {
                RunHere();
            }
            else if (FServerConnection* Connection = FindConnection(Owner); Connection && Actor->GetIsReplicated())
            {
                ServerEnsureRecord(Actor);
                Outcome.bSucceeded = ServerSendRpc(*Connection, Function, Actor, Args);
                if (!Outcome.bSucceeded)
                {
                    Outcome.Error = "cannot send " + Function.GetName() + " to its client";
                }
            }
            else
            {
                Outcome.Error = Actor->GetName() + " does not replicate: " + Function.GetName() + " cannot be sent";
            }
        }
        else
        {
            RunHere(); // a server request made on the server
        }
        return Outcome;
    }
    // A client.
    if (Function.HasAnyFunctionFlags(FUNC_NetServer))
    {
        const FNetId NetId = GetNetId(Actor);
        // A client makes requests only through actors it was sent as its own. The server looks up
        // the owner again on arrival, since it may have changed on the way.
        if (NetId == NetIdNone || !IsOwnedByLocalClient(Actor) || State != ENetDriverState::Connected)
        {
            Outcome.Error = Function.GetName() + " is not sent: " + Actor->GetName() + " is not this client's";
            return Outcome;
        }
        FJsonWriteContext Context;
        Context.WriteObject = [this](const UObject& Object, json& Out)
        {
            const AActor* Referenced = Cast<AActor>(const_cast<UObject*>(&Object));
            const FNetId Id = Referenced ? GetNetId(Referenced) : NetIdNone;
            // There is no channel test here, because an id this client knows came from the server.
            // An actor that has no id and is not map-placed exists only on this side and becomes
            // null, as the server could not match it.
            if (Id != NetIdNone)
            {
                Out = Id;
            }
            else if (Object.IsAsset())
            {
                Out = Object.GetPathName();
            }
            else if (Referenced && IsPersistentStartupActor(*Referenced))
            {
                Out = StableNameOf(*Referenced);
            }
            else
            {
                Out = nullptr;
            }
        };
        json Arguments = json::array();
        for (std::size_t I = 0; I < Function.GetParams().size(); ++I)
        {
            json Value;
            Function.GetParams()[I].Type->WriteJson(Args[I], Value, Context);
            Arguments.push_back(std::move(Value));
        }
        FNetRpc Rpc;
        Rpc.NetId = NetId;
        Rpc.Function = FNetFieldRef::ByName(Function.GetName());
        Rpc.Arguments = ToJsonText(Arguments);
        Rpc.bReliable = Function.HasAnyFunctionFlags(FUNC_NetReliable);
        // Success means that the request was handed to the session. Whether the server ran or
        // refused it is not reported back.
        Outcome.bSucceeded = Client->Send(Rpc);
        if (!Outcome.bSucceeded)
        {
            Outcome.Error = "cannot send " + Function.GetName();
        }
        return Outcome;
    }
    // Multicasts and client requests made on a client run here only.
    RunHere();
    return Outcome;
}

// Checks a call before it is routed and finds the driver through the actor's world. In a world
// without a driver the function runs directly, so the same call also works without a network.
FCallResult NetDetail::DispatchNetCall(const UFunction& Function, AActor* Actor, void* const* Args)
{
    FCallResult Outcome;
    if (!Function.HasAnyFunctionFlags(FUNC_NetServer | FUNC_NetMulticast | FUNC_NetClient))
    {
        Outcome.Error = Function.GetName() + " is no network function";
        return Outcome;
    }
    if (!IsValid(Actor) || !Actor->GetClass()->IsChildOf(Function.GetOwnerClass()))
    {
        Outcome.Error = "cannot call " + Function.GetName() + ": no live actor of its class";
        return Outcome;
    }
    for (std::size_t I = 0; I < Function.GetParams().size(); ++I)
    {
        // The call may run later and in another process, so nothing could fill an out parameter by
        // the time this returns.
        if (Function.GetParams()[I].bOut)
        {
            Outcome.Error = Function.GetName() + " has an out parameter: network functions only take values";
            return Outcome;
        }
    }
    FNetDriver* Driver = FindNetDriver(Actor->GetWorld());
    if (!Driver)
    {
        Function.Invoke(Actor, Args, nullptr);
        Outcome.bSucceeded = true;
        return Outcome;
    }
    return Driver->DispatchCall(Function, Actor, Args);
}

// ---------------------------------------------------------------------------------
// Client

void FNetDriver::ClientFail(const FString& Reason)
{
    if (State == ENetDriverState::Disconnected)
    {
        return;
    }
    LogObjectError("leaving the server: " + Reason);
    // The driver's state is not changed here. Client->Disconnect queues Left, and the next
    // ClientTick turns that into Disconnected; until then the session's own state keeps further
    // messages from being applied.
    DisconnectReason = Reason;
    Client->Disconnect(Reason);
}

void FNetDriver::ClientTick()
{
    std::vector<FNetSessionEvent> Events;
    // Messages held back earlier go in front of the new ones, which keeps the server's order.
    Events.swap(PendingEvents);
    Client->Tick(Events);
    for (FNetSessionEvent& Event : Events)
    {
        // Messages still waiting for the map when Left was handled are thrown away together with
        // the rest of the batch.
        if (State == ENetDriverState::Disconnected)
        {
            PendingEvents.clear();
            break;
        }
        // The server's actors wait until this world plays its map.
        if (Event.Type == ENetSessionEventType::Message && (!World->HasBegunPlay() || !PendingEvents.empty()))
        {
            // Once one message waits, those after it wait too, even if play begins in the middle
            // of this loop; an update could otherwise pass its own spawn. Joined and Left are not
            // held back.
            PendingEvents.push_back(std::move(Event));
            continue;
        }
        switch (Event.Type)
        {
        case ENetSessionEventType::Joined:
        {
            State = ENetDriverState::Connected;
            FString Error;
            // The state is already Connected while the callback runs. When it returns false, the
            // client leaves the server with the callback's error as the reason.
            if (OnWelcomed && !OnWelcomed(Client->GetMapName(), Error))
            {
                ClientFail(Error.empty() ? FString("cannot play the server's map") : Error);
            }
            break;
        }
        case ENetSessionEventType::Left:
            State = ENetDriverState::Disconnected;
            if (DisconnectReason.empty())
            {
                DisconnectReason = Event.Reason;
            }
            break;
        case ENetSessionEventType::Message:
        {
            if (Client->GetState() != ENetClientState::Connected)
            {
                break; // leaving: the rest is not applied
            }
            FString Error;
            if (!ClientHandleMessage(Event.Message, Error))
            {
                ClientFail(Error);
            }
            break;
        }
        }
    }
    // Comes after the messages, so a correction that arrived in this tick is taken over before the
    // client reports its own position. Both states are tested because after ClientFail the
    // driver's state lags behind the session's.
    if (State == ENetDriverState::Connected && Client->GetState() == ENetClientState::Connected)
    {
        ClientSendMovement();
    }
}

// False means that the two sides no longer agree, and ClientTick then leaves the server with
// OutError. Movement cannot fail: a move that does not apply is skipped.
bool FNetDriver::ClientHandleMessage(const FNetMessage& Message, FString& OutError)
{
    if (const auto* Spawn = std::get_if<FNetSpawnActor>(&Message))
    {
        return ClientHandleSpawn(*Spawn, OutError);
    }
    if (const auto* Update = std::get_if<FNetPropertyUpdate>(&Message))
    {
        return ClientHandleUpdate(*Update, OutError);
    }
    if (const auto* Destroy = std::get_if<FNetDestroyActor>(&Message))
    {
        return ClientHandleDestroy(*Destroy, OutError);
    }
    if (const auto* Rpc = std::get_if<FNetRpc>(&Message))
    {
        return ClientHandleRpc(*Rpc, OutError);
    }
    if (const auto* Movement = std::get_if<FNetMovement>(&Message))
    {
        ClientHandleMovement(*Movement);
    }
    return true;
}

namespace
{
// Carries one property through the steps of reading, assigning and notifying, so that no
// notification runs before the message's values are all in place.
struct FPendingValue
{
    std::size_t Index = 0;
    const FProperty* Property = nullptr;
    // The value read; once assigned, the value it replaced.
    std::unique_ptr<FValueBuffer> Value;
    bool bChanged = false;
};

using FResolveFunction = std::function<UObject*(const json&, UClass&, FString&)>;

// Reads every property of one message into temporaries, each starting from the
// actor's current value. False, with nothing assigned, when any does not fit.
bool ReadProperties(AActor& Actor, const std::vector<FNetProperty>& Incoming, const FResolveFunction& Resolve,
                    std::vector<FPendingValue>& OutPending, FString& OutError)
{
    const std::vector<const FProperty*>& Properties = GetReplicatedProperties(Actor.GetClass());
    std::vector<uint8> Seen(Properties.size(), 0);
    for (const FNetProperty& Entry : Incoming)
    {
        std::size_t Index = Properties.size();
        if (Entry.Field.IsByIndex())
        {
            // A negative index becomes a huge number in this cast and fails the range test below,
            // together with indexes past the end and names that were not found.
            Index = static_cast<std::size_t>(Entry.Field.Index);
        }
        else
        {
            const FName Wanted(Entry.Field.Name);
            for (std::size_t I = 0; I < Properties.size(); ++I)
            {
                if (Properties[I]->GetFName() == Wanted)
                {
                    Index = I;
                    break;
                }
            }
        }
        if (Index >= Properties.size())
        {
            OutError = Actor.GetClass()->GetName() + " has no replicated property " +
                       (Entry.Field.IsByIndex() ? std::to_string(Entry.Field.Index) : Entry.Field.Name.substr(0, 128));
            return false;
        }
        // Both entries would start from the same current value, and the sort below, which is not
        // stable, could put them in either order.
        if (Seen[Index])
        {
            OutError = "the property " + Properties[Index]->GetName() + " came twice in one message";
            return false;
        }
        Seen[Index] = 1;
        const FProperty* Property = Properties[Index];
        auto Value = std::make_unique<FValueBuffer>(Property->GetType());
        Property->GetType().GetOps().Copy(Value->Get(), Property->GetValuePtr(&Actor));
        FJsonReadContext Context(Actor.GetClass()->GetName() + "." + Property->GetName());
        Context.ResolveObject = Resolve;
        if (!ReadJsonText(Entry.Json, Property->GetType(), Value->Get(), Context, OutError))
        {
            return false;
        }
        OutPending.push_back(FPendingValue{Index, Property, std::move(Value), false});
    }
    // Sorting makes the order of assignment and notification independent of the order in the
    // message.
    std::sort(OutPending.begin(), OutPending.end(),
              [](const FPendingValue& A, const FPendingValue& B) { return A.Index < B.Index; });
    return true;
}

// Assigns every value read; each temporary then holds the value it replaced.
void AssignProperties(AActor& Actor, std::vector<FPendingValue>& Pending)
{
    for (FPendingValue& Entry : Pending)
    {
        const FPropertyType& Type = Entry.Property->GetType();
        void* Current = Entry.Property->GetValuePtr(&Actor);
        // A value equal to the current one is not marked as changed, so a property that is merely
        // sent again causes no notification.
        if (Type.Identical(Current, Entry.Value->Get()))
        {
            continue;
        }
        Entry.bChanged = true;
        // A swap through a third buffer. With the actor at 100 and 75 received, the actor ends
        // with 75 and the entry with 100, which RunNotifies can hand on as the old value.
        FValueBuffer Old(Type);
        Type.GetOps().Copy(Old.Get(), Current);
        Type.GetOps().Copy(Current, Entry.Value->Get());
        Type.GetOps().Copy(Entry.Value->Get(), Old.Get());
    }
}

// The notifications of the values that changed, in registration order, with the old
// value to those that take it.
void RunNotifies(AActor& Actor, std::vector<FPendingValue>& Pending)
{
    for (FPendingValue& Entry : Pending)
    {
        const FName Notify = Entry.Property->GetRepNotifyFunction();
        // Tested anew for each entry, because an earlier notification may have destroyed the
        // actor.
        if (!Entry.bChanged || Notify.IsNone() || !IsValid(&Actor) || Actor.IsPendingKillPending())
        {
            continue;
        }
        if (const UFunction* Function = Actor.GetClass()->FindFunctionByName(Notify))
        {
            // The argument points straight into the entry's buffer, which lives as long as the
            // pending list. A notification without parameters is called without arguments.
            void* Args[1] = {Entry.Value->Get()};
            Function->Invoke(&Actor, Function->GetParams().empty() ? nullptr : Args, nullptr);
        }
    }
}
} // namespace

FNetDriver::FResolver FNetDriver::MakeClientResolver(bool* OutUnresolved)
{
    // The returned function keeps the plain pointer OutUnresolved, so the flag must live as long
    // as the function is used. Callers that pass null treat an unknown actor like any other read
    // error.
    return [this, OutUnresolved](const json& Value, UClass& Class, FString& Error) -> UObject*
    {
        if (Value.is_number_unsigned())
        {
            const uint64 NetId = Value.get<uint64>();
            AActor* Referenced = NetId <= 0xFFFFFFFFu ? FindActor(static_cast<FNetId>(NetId)) : nullptr;
            if (!Referenced)
            {
                if (OutUnresolved)
                {
                    *OutUnresolved = true;
                }
                Error = "an actor the server never sent";
            }
            return Referenced;
        }
        return ResolveCommonReference(*World, Value, Class, Error);
    };
}

bool FNetDriver::ClientHandleSpawn(const FNetSpawnActor& Spawn, FString& OutError)
{
    // An id can be spawned again only after a destroy has removed its record.
    if (ClientActors.contains(Spawn.NetId))
    {
        OutError = "the server sent actor " + std::to_string(Spawn.NetId) + " twice";
        return false;
    }
    auto Record = std::make_unique<FClientActor>();
    Record->bOwned = Spawn.bOwnedByRecipient;
    // Added refers to the record on the heap and stays valid when the pointer moves into the map.
    FClientActor& Added = *Record;
    // ClientSendMovement asks for the autonomous role, so the ownership flag in the spawn decides
    // whether this client reports movement for the actor.
    const ENetRole Role = Spawn.bOwnedByRecipient ? ROLE_AutonomousProxy : ROLE_SimulatedProxy;

    if (!Spawn.StableName.empty())
    {
        AActor* Actor = FindStartupActor(*World, Spawn.StableName);
        ClientActors[Spawn.NetId] = std::move(Record);
        if (!Actor)
        {
            // This client's copy of the map lacks it: its messages are ignored.
            LogObjectError("the server's map actor " + Spawn.StableName.substr(0, 128) + " is not in this map");
            return true;
        }
        Added.Actor = Actor;
        Actor->SetRoles(Role, ROLE_Authority);
        // When movement does not replicate, the server's transform is left out and the actor stays
        // where this client has it.
        if (Actor->bReplicateMovement)
        {
            Actor->SetActorTransform(Spawn.Transform, false, nullptr, ETeleportType::TeleportPhysics);
        }
        std::vector<FPendingValue> Pending;
        if (!ReadProperties(*Actor, Spawn.Properties, MakeClientResolver(nullptr), Pending, OutError))
        {
            return false;
        }
        AssignProperties(*Actor, Pending);
        RunNotifies(*Actor, Pending);
        return true;
    }

    FString Error;
    UClass* Class = LoadClass<AActor>(Spawn.ClassPath, &Error);
    if (!Class || Class->IsAbstract())
    {
        OutError = "the server sent an actor of a class this client cannot make: " + Spawn.ClassPath.substr(0, 256) +
                   (Error.empty() ? FString() : " (" + Error + ")");
        return false;
    }
    // The spawn is deferred so that the actor does not begin play with the class defaults; the
    // server's values are assigned before FinishSpawningForNet.
    AActor* Actor = World->SpawnActorDeferred<AActor>(Class, Spawn.Transform);
    if (!Actor)
    {
        OutError = "cannot spawn " + Spawn.ClassPath.substr(0, 256);
        return false;
    }
    Actor->SetRoles(Role, ROLE_Authority);
    Added.Actor = Actor;
    // Entered before the properties are read, so that a property pointing at the actor itself
    // resolves.
    ClientActors[Spawn.NetId] = std::move(Record);
    // The state (read against the class defaults), then the actor's start, its
    // notifications, and its begin play.
    std::vector<FPendingValue> Pending;
    if (!ReadProperties(*Actor, Spawn.Properties, MakeClientResolver(nullptr), Pending, OutError))
    {
        // The actor has not been finished at this point and has none of the server's values, so it
        // is removed before the error ends the session.
        Actor->Destroy();
        return false;
    }
    AssignProperties(*Actor, Pending);
    Actor->FinishSpawningForNet(Spawn.Transform);
    RunNotifies(*Actor, Pending);
    // A notification may have destroyed the actor just before.
    if (IsValid(Actor))
    {
        Actor->PostNetInit();
    }
    return true;
}

bool FNetDriver::ClientHandleUpdate(const FNetPropertyUpdate& Update, FString& OutError)
{
    const auto Found = ClientActors.find(Update.NetId);
    // The server sends updates only for actors with a channel, so an unknown id is an error. A
    // known id whose actor has died on this side is not, and the update is passed over.
    if (Found == ClientActors.end())
    {
        OutError = "an update for actor " + std::to_string(Update.NetId) + ", which the server never sent";
        return false;
    }
    AActor* Actor = Found->second->Actor.Get();
    if (!Actor || Actor->IsPendingKillPending())
    {
        return true;
    }
    std::vector<FPendingValue> Pending;
    if (!ReadProperties(*Actor, Update.Properties, MakeClientResolver(nullptr), Pending, OutError))
    {
        return false;
    }
    AssignProperties(*Actor, Pending);
    RunNotifies(*Actor, Pending);
    return true;
}

bool FNetDriver::ClientHandleDestroy(const FNetDestroyActor& Destroy, FString& OutError)
{
    const auto Found = ClientActors.find(Destroy.NetId);
    if (Found == ClientActors.end())
    {
        OutError = "a destroy for actor " + std::to_string(Destroy.NetId) + ", which the server never sent";
        return false;
    }
    AActor* Actor = Found->second->Actor.Get();
    // The record goes first, so code that runs inside Destroy no longer finds the id, and Found is
    // not touched after such code could have changed the map.
    ClientActors.erase(Found);
    if (Actor && !Actor->IsPendingKillPending())
    {
        Actor->Destroy();
    }
    return true;
}

bool FNetDriver::ClientHandleRpc(const FNetRpc& Rpc, FString& OutError)
{
    const auto Found = ClientActors.find(Rpc.NetId);
    if (Found == ClientActors.end())
    {
        if (!Rpc.bReliable)
        {
            return true; // it overtook the actor's spawn, or came after its destroy
        }
        OutError = "a call on actor " + std::to_string(Rpc.NetId) + ", which the server never sent";
        return false;
    }
    AActor* Actor = Found->second->Actor.Get();
    if (!Actor || Actor->IsPendingKillPending())
    {
        return true;
    }
    // Calls name their function. One that gives an index gets no function here and fails the test
    // below like an unknown name.
    const UFunction* Function =
        Rpc.Function.IsByIndex() ? nullptr : Actor->GetClass()->FindFunctionByName(FName(Rpc.Function.Name));
    if (!Function || !Function->HasAnyFunctionFlags(FUNC_NetMulticast | FUNC_NetClient) ||
        Function->HasAnyFunctionFlags(FUNC_NetReliable) != Rpc.bReliable)
    {
        OutError = "a call of " + Rpc.Function.Name.substr(0, 128) + ", which is no multicast or client request of " +
                   Actor->GetClass()->GetName();
        return false;
    }
    json Arguments;
    if (!ParseJsonText(Rpc.Arguments, Arguments, OutError))
    {
        return false;
    }
    bool bUnresolved = false;
    FJsonReadContext Context("call " + Function->GetName());
    Context.ResolveObject = MakeClientResolver(&bUnresolved);
    FFunctionFrame Frame(*Function);
    if (!Frame.ReadParamsFromJson(Arguments, Context))
    {
        // An unreliable call can overtake the spawn of an actor named in its arguments and is then
        // just dropped. For a reliable one the same miss ends the session.
        if (bUnresolved && !Rpc.bReliable)
        {
            return true;
        }
        OutError = Context.GetErrorText();
        return false;
    }
    Frame.Invoke(Actor);
    return true;
}

void FNetDriver::ClientHandleMovement(const FNetMovement& Movement)
{
    const auto Found = ClientActors.find(Movement.NetId);
    if (Found == ClientActors.end())
    {
        return; // unreliable: before the spawn or after the destroy
    }
    FClientActor& Record = *Found->second;
    AActor* Actor = Record.Actor.Get();
    if (!Actor || Actor->IsPendingKillPending())
    {
        return;
    }
    // The first move is taken whatever its number, since the server's count for the actor may be
    // far along when this client receives it.
    if (Record.bHasMoveSequence && !IsNewerNetSequence(Movement.Sequence, Record.LastMoveSequence))
    {
        return;
    }
    Record.bHasMoveSequence = true;
    Record.LastMoveSequence = Movement.Sequence;
    Actor->SetActorLocationAndRotation(Movement.Location, Movement.Rotation, false, nullptr,
                                       ETeleportType::TeleportPhysics);
    Actor->PostNetReceiveVelocity(Movement.Velocity);
    if (Record.bOwned)
    {
        // A correction from the server: what this client sends next starts here.
        Record.SentLocation = Actor->GetActorLocation();
        Record.SentRotation = Actor->GetActorRotation();
        Record.SentVelocity = Movement.Velocity;
        // With the sent state equal to the actor's, ClientSendMovement sees no change and does not
        // echo the correction straight back.
        Record.bMovementSent = true;
        Record.LastMovementTime = Time;
    }
}

void FNetDriver::ClientSendMovement()
{
    for (auto& [NetId, Record] : ClientActors)
    {
        AActor* Actor = Record->Actor.Get();
        // Ownership is tested twice, by the flag from the spawn and by the actor's present role.
        // NextMoveTime moves on only after a successful send, so an actor that starts to move
        // after a long rest is reported without delay.
        if (!Record->bOwned || !Actor || Actor->IsPendingKillPending() || !Actor->bReplicateMovement ||
            Actor->GetLocalRole() != ROLE_AutonomousProxy || !Actor->GetRootComponent() || Time < Record->NextMoveTime)
        {
            continue;
        }
        const FVector Location = Actor->GetActorLocation();
        const FRotator Rotation = Actor->GetActorRotation();
        const FVector Velocity = Actor->GetVelocity();
        if (!IsFiniteVector(Location) || !IsFiniteRotator(Rotation) || !IsFiniteVector(Velocity))
        {
            continue;
        }
        const bool bChanged = !Record->bMovementSent || !SameMovement(Location, Record->SentLocation) ||
                              !SameRotation(Rotation, Record->SentRotation) ||
                              !SameMovement(Velocity, Record->SentVelocity);
        if (!bChanged && Time - Record->LastMovementTime < MovementResendSeconds)
        {
            continue;
        }
        FNetMovement Movement;
        Movement.NetId = NetId;
        // A number is used up even when Send fails. That does no harm, because the server asks for
        // newer numbers, not for an unbroken row.
        Movement.Sequence = ++Record->SendSequence;
        Movement.Location = Location;
        Movement.Rotation = Rotation;
        Movement.Velocity = Velocity;
        if (Client->Send(Movement))
        {
            Record->bMovementSent = true;
            Record->LastMovementTime = Time;
            Record->SentLocation = Location;
            Record->SentRotation = Rotation;
            Record->SentVelocity = Velocity;
            // A frequency of 20 allows one move every 0.05 seconds. Values that are not finite or
            // not above 0.01 fall back to 0.01, about 100 seconds between moves.
            const float Frequency = std::isfinite(Actor->NetUpdateFrequency) && Actor->NetUpdateFrequency > 0.01f
                                        ? Actor->NetUpdateFrequency
                                        : 0.01f;
            Record->NextMoveTime = Time + 1.0 / Frequency;
        }
    }
}
