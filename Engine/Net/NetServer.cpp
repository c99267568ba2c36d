/*
 * Keeps one record per transport link and turns raw transport events into session events for the
 * layer above. A link starts as Pending, becomes Open when a valid hello arrives while there is
 * room, and is erased when either side ends it. Connections holds both states, while Clients lists
 * only the Open ids in joining order, so the two must change together. Left is reported only for
 * links that had joined. Drops made between ticks park their events in DeferredEvents, which the
 * next Tick hands out first.
 */
#include "Net/NetServer.h"

#include "Core/Format.h"
#include "Core/PlatformTime.h"

FNetServer::FNetServer(std::unique_ptr<INetTransport> InTransport) : Transport(std::move(InTransport))
{
}

FNetServer::~FNetServer() = default;

bool FNetServer::Start(const FNetServerSettings& InSettings, FString& OutError)
{
    if (bRunning || !Connections.empty())
    {
        OutError = "the server has already started";
        return false;
    }
    if (InSettings.MaxClients < 1 || InSettings.MaxClients > 4000)
    {
        OutError = Printf("cannot take %d clients (1 to 4000)", InSettings.MaxClients);
        return false;
    }
    if (InSettings.MapName.size() > FNetLimits::MaxNameBytes)
    {
        OutError = "the map name is too long";
        return false;
    }
    // One link more than clients, so that one caller too many hears that the server
    // is full instead of waiting for a timeout.
    if (!Transport->Listen(FNetAddress{InSettings.BindAddress, InSettings.Port}, InSettings.MaxClients + 1, OutError))
    {
        return false;
    }
    Settings = InSettings;
    bRunning = true;
    return true;
}

uint16 FNetServer::GetPort() const
{
    return Transport->GetListenPort();
}

void FNetServer::Tick(std::vector<FNetSessionEvent>& OutEvents)
{
    // These drops happened before this call, so their events go ahead of anything the transport
    // reports now.
    OutEvents.insert(OutEvents.end(), std::make_move_iterator(DeferredEvents.begin()),
                     std::make_move_iterator(DeferredEvents.end()));
    DeferredEvents.clear();

    std::vector<FNetTransportEvent> Events;
    Transport->Service(Events);
    for (FNetTransportEvent& Event : Events)
    {
        switch (Event.Type)
        {
        case ENetTransportEventType::Connected:
            // After Stop the transport is still serviced so that goodbyes get out, and a link that
            // opens meanwhile is closed without ever getting a record.
            if (!bRunning)
            {
                Transport->Disconnect(Event.Peer);
                break;
            }
            {
                FNetConnection Connection;
                Connection.Id = NextConnectionId++;
                Connection.Peer = Event.Peer;
                Connection.HandshakeDeadline = FPlatformTime::Seconds() + Settings.HandshakeTimeoutSeconds;
                Connections[Connection.Id] = Connection;
            }
            break;
        case ENetTransportEventType::Disconnected:
            // A link this server closed itself has already lost its record, so its late
            // Disconnected finds nothing here and Left is not reported twice.
            if (FNetConnection* Connection = FindByPeer(Event.Peer))
            {
                const FNetConnectionId Id = Connection->Id;
                if (Connection->State == ENetConnectionState::Open)
                {
                    std::erase(Clients, Id);
                    OutEvents.push_back({ENetSessionEventType::Left, Id, FNetMessage(), Event.Reason});
                }
                Connections.erase(Id);
            }
            break;
        case ENetTransportEventType::Received:
            // The lookup is repeated for each packet because an earlier event of the same batch
            // may have dropped the sender; its remaining packets are then ignored.
            if (FNetConnection* Connection = FindByPeer(Event.Peer))
            {
                HandleReceived(*Connection, Event.Channel, Event.Data, OutEvents);
            }
            break;
        }
    }

    // Deadlines are checked after the events, so a hello delivered by this same Service call still
    // counts even when its deadline has just passed.
    const double Now = FPlatformTime::Seconds();
    // Ids are collected first because Drop erases from Connections, which would invalidate the
    // iterator of a loop running over it.
    std::vector<FNetConnectionId> Late;
    for (const auto& [Id, Connection] : Connections)
    {
        if (Connection.State == ENetConnectionState::Pending && Now >= Connection.HandshakeDeadline)
        {
            Late.push_back(Id);
        }
    }
    for (const FNetConnectionId Id : Late)
    {
        Drop(Id, "no hello in time", OutEvents);
    }
}

void FNetServer::HandleReceived(FNetConnection& Connection, ENetChannelType Channel, const std::vector<uint8>& Data,
                                std::vector<FNetSessionEvent>& OutEvents)
{
    // Id is copied because Drop erases the record that Connection refers to; after any Drop the
    // reference is dangling, so each of those paths returns at once.
    const FNetConnectionId Id = Connection.Id;
    FNetMessage Message;
    FString Error;
    if (!DecodeNetMessage(Data.data(), Data.size(), Message, Error))
    {
        Drop(Id, "malformed message: " + Error, OutEvents);
        return;
    }
    const ENetMessageKind Kind = GetNetMessageKind(Message);
    if (GetNetMessageChannel(Kind) != Channel)
    {
        Drop(Id, Printf("%s on the %s channel", LexToString(Kind), LexToString(Channel)), OutEvents);
        return;
    }

    if (Connection.State == ENetConnectionState::Pending)
    {
        if (Kind != ENetMessageKind::Hello)
        {
            Drop(Id, Printf("%s before hello", LexToString(Kind)), OutEvents);
            return;
        }
        const uint32 Version = std::get<FNetHello>(Message).ProtocolVersion;
        if (Version != NetProtocolVersion)
        {
            Drop(Id, Printf("protocol version %u; the server speaks %u", Version, NetProtocolVersion), OutEvents);
            return;
        }
        // Only joined clients count, so pending links take no place. With MaxClients 16, the
        // seventeenth link can connect and say hello, and is then told that the server is full.
        if (GetNumClients() >= Settings.MaxClients)
        {
            Drop(Id, "the server is full", OutEvents);
            return;
        }
        // The state has to be Open before the welcome goes out, since Send refuses a pending
        // connection.
        Connection.State = ENetConnectionState::Open;
        Clients.push_back(Id);
        FNetWelcome Welcome;
        Welcome.ConnectionId = Id;
        Welcome.MapName = Settings.MapName;
        Send(Id, Welcome);
        OutEvents.push_back({ENetSessionEventType::Joined, Id, FNetMessage(), FString()});
        return;
    }

    switch (Kind)
    {
    case ENetMessageKind::ReliableRpc:
    case ENetMessageKind::UnreliableRpc:
    case ENetMessageKind::Movement:
        OutEvents.push_back({ENetSessionEventType::Message, Id, std::move(Message), FString()});
        return;
    case ENetMessageKind::Disconnect:
    {
        // The client ended the session itself, so it gets no goodbye back. Said points into
        // Message, which outlives the erased record.
        const FString& Said = std::get<FNetDisconnect>(Message).Reason;
        Transport->Disconnect(Connection.Peer);
        std::erase(Clients, Id);
        Connections.erase(Id);
        OutEvents.push_back(
            {ENetSessionEventType::Left, Id, FNetMessage(), Said.empty() ? FString("left") : "left: " + Said});
        return;
    }
    // This also catches a second hello, because hello is accepted only while the connection is
    // pending.
    default:
        Drop(Id, Printf("a client may not send %s", LexToString(Kind)), OutEvents);
        return;
    }
}

void FNetServer::Drop(FNetConnectionId Id, const FString& Reason, std::vector<FNetSessionEvent>& OutEvents)
{
    // An id that is already gone is ignored, so dropping the same connection twice sends and
    // reports nothing more.
    const auto It = Connections.find(Id);
    if (It == Connections.end())
    {
        return;
    }
    std::vector<uint8> Bytes;
    FString Error;
    // The reason is clipped to fit the message, while the Left event below keeps it whole.
    // SendEncoded is used instead of Send because a pending client must hear the reason too.
    if (EncodeNetMessage(FNetDisconnect{ClipNetReason(Reason)}, Bytes, Error))
    {
        SendEncoded(It->second, ENetChannelType::Reliable, Bytes);
    }
    // This has to follow the send: the transport closes a link after the reliable packets already
    // queued on it, so the goodbye still arrives.
    Transport->Disconnect(It->second.Peer);
    if (It->second.State == ENetConnectionState::Open)
    {
        std::erase(Clients, Id);
        OutEvents.push_back({ENetSessionEventType::Left, Id, FNetMessage(), Reason});
    }
    Connections.erase(It);
}

void FNetServer::DropConnection(FNetConnectionId Connection, const FString& Reason)
{
    Drop(Connection, Reason, DeferredEvents);
}

void FNetServer::Stop(const FString& Reason)
{
    std::vector<FNetConnectionId> All;
    for (const auto& [Id, Connection] : Connections)
    {
        All.push_back(Id);
    }
    // The Left events wait in DeferredEvents, so Tick must run at least once more for the caller
    // to see them.
    for (const FNetConnectionId Id : All)
    {
        Drop(Id, Reason, DeferredEvents);
    }
    bRunning = false;
}

bool FNetServer::Send(FNetConnectionId Connection, const FNetMessage& Message)
{
    const auto It = Connections.find(Connection);
    if (It == Connections.end() || It->second.State != ENetConnectionState::Open)
    {
        return false;
    }
    std::vector<uint8> Bytes;
    FString Error;
    if (!EncodeNetMessage(Message, Bytes, Error))
    {
        return false;
    }
    return SendEncoded(It->second, GetNetMessageChannel(GetNetMessageKind(Message)), Bytes);
}

bool FNetServer::Broadcast(const FNetMessage& Message)
{
    // The message is encoded once and the same bytes go to every client. The result tells only
    // whether encoding worked, not whether each client's packet was queued.
    std::vector<uint8> Bytes;
    FString Error;
    if (!EncodeNetMessage(Message, Bytes, Error))
    {
        return false;
    }
    const ENetChannelType Channel = GetNetMessageChannel(GetNetMessageKind(Message));
    for (const FNetConnectionId Id : Clients)
    {
        // at() relies on every id in Clients having a record in Connections.
        SendEncoded(Connections.at(Id), Channel, Bytes);
    }
    return true;
}

const FNetConnection* FNetServer::FindConnection(FNetConnectionId Connection) const
{
    const auto It = Connections.find(Connection);
    return It == Connections.end() ? nullptr : &It->second;
}

FNetConnection* FNetServer::FindByPeer(FNetPeerId Peer)
{
    // A linear search is enough to be exact, since the transport never reuses a peer id and so at
    // most one record matches.
    for (auto& [Id, Connection] : Connections)
    {
        if (Connection.Peer == Peer)
        {
            return &Connection;
        }
    }
    return nullptr;
}

bool FNetServer::SendEncoded(const FNetConnection& Connection, ENetChannelType Channel, const std::vector<uint8>& Bytes)
{
    return Transport->Send(Connection.Peer, Channel, Bytes.data(), Bytes.size());
}
