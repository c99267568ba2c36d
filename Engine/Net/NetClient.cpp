/*
 * Runs one client session on top of a transport, as a state machine that moves from Idle through
 * Connecting and Connected to Disconnected. Connect starts the link and the clock; each Tick
 * drains the transport, answers the link with a hello and passes data to HandleReceived, which
 * takes the welcome first and game messages after it. Whatever ends the session goes through End,
 * which queues the single Left event, so a new way of failing belongs there too.
 */
#include "Net/NetClient.h"

#include "Core/Format.h"
#include "Core/PlatformTime.h"

FNetClient::FNetClient(std::unique_ptr<INetTransport> InTransport) : Transport(std::move(InTransport))
{
}

FNetClient::~FNetClient() = default;

bool FNetClient::Connect(const FNetAddress& Server, FString& OutError, double TimeoutSeconds)
{
    // A Connect that the transport refuses leaves the state at Idle and may be tried again. Once
    // an attempt has begun, no second one can, even after it ended.
    if (State != ENetClientState::Idle)
    {
        OutError = "this client has already connected once";
        return false;
    }
    Peer = Transport->Connect(Server, OutError);
    if (Peer == NetPeerNone)
    {
        return false;
    }
    State = ENetClientState::Connecting;
    Deadline = FPlatformTime::Seconds() + TimeoutSeconds;
    return true;
}

void FNetClient::Tick(std::vector<FNetSessionEvent>& OutEvents)
{
    // Left from a Disconnect between ticks waits in DeferredEvents. It goes out before the
    // transport is serviced, and the state test below then drops whatever the transport still
    // reports.
    OutEvents.insert(OutEvents.end(), std::make_move_iterator(DeferredEvents.begin()),
                     std::make_move_iterator(DeferredEvents.end()));
    DeferredEvents.clear();

    std::vector<FNetTransportEvent> Events;
    Transport->Service(Events);
    for (FNetTransportEvent& Event : Events)
    {
        // End may run in the middle of this loop; the rest of the batch is then skipped, so
        // nothing follows Left.
        if (Event.Peer != Peer || State == ENetClientState::Disconnected || State == ENetClientState::Idle)
        {
            continue;
        }
        switch (Event.Type)
        {
        case ENetTransportEventType::Connected:
        {
            bLinked = true;
            std::vector<uint8> Bytes;
            FString Error;
            EncodeNetMessage(FNetHello{}, Bytes, Error);
            Transport->Send(Peer, ENetChannelType::Reliable, Bytes.data(), Bytes.size());
            break;
        }
        case ENetTransportEventType::Disconnected:
            bLinked = false;
            End(Event.Reason, false, OutEvents);
            break;
        case ENetTransportEventType::Received:
            HandleReceived(Event.Channel, Event.Data, OutEvents);
            break;
        }
    }

    // Checked after the events, so a welcome that arrives in the same tick as the deadline still
    // wins. bLinked decides whether there is a link to say goodbye on.
    if (State == ENetClientState::Connecting && FPlatformTime::Seconds() >= Deadline)
    {
        End("the connection timed out", bLinked, OutEvents);
    }
}

void FNetClient::HandleReceived(ENetChannelType Channel, const std::vector<uint8>& Data,
                                std::vector<FNetSessionEvent>& OutEvents)
{
    FNetMessage Message;
    FString Error;
    if (!DecodeNetMessage(Data.data(), Data.size(), Message, Error))
    {
        End("malformed message from the server: " + Error, true, OutEvents);
        return;
    }
    const ENetMessageKind Kind = GetNetMessageKind(Message);
    if (GetNetMessageChannel(Kind) != Channel)
    {
        End(Printf("%s from the server on the %s channel", LexToString(Kind), LexToString(Channel)), true, OutEvents);
        return;
    }
    if (Kind == ENetMessageKind::Disconnect)
    {
        const FString& Said = std::get<FNetDisconnect>(Message).Reason;
        End(Said.empty() ? FString("closed by the server") : Said, false, OutEvents);
        return;
    }

    if (State == ENetClientState::Connecting)
    {
        if (Kind != ENetMessageKind::Welcome)
        {
            End(Printf("%s from the server before the welcome", LexToString(Kind)), true, OutEvents);
            return;
        }
        const FNetWelcome& Welcome = std::get<FNetWelcome>(Message);
        // Tested before anything is stored: a session refused here reports Left with ConnectionId
        // still at NetConnectionNone.
        if (Welcome.ProtocolVersion != NetProtocolVersion)
        {
            End(Printf("the server speaks protocol version %u, this client %u", Welcome.ProtocolVersion,
                       NetProtocolVersion),
                true, OutEvents);
            return;
        }
        State = ENetClientState::Connected;
        ConnectionId = Welcome.ConnectionId;
        MapName = Welcome.MapName;
        OutEvents.push_back({ENetSessionEventType::Joined, ConnectionId, FNetMessage(), FString()});
        return;
    }

    switch (Kind)
    {
    case ENetMessageKind::SpawnActor:
    case ENetMessageKind::DestroyActor:
    case ENetMessageKind::PropertyUpdate:
    case ENetMessageKind::ReliableRpc:
    case ENetMessageKind::UnreliableRpc:
    case ENetMessageKind::Movement:
        OutEvents.push_back({ENetSessionEventType::Message, ConnectionId, std::move(Message), FString()});
        return;
    // A second welcome ends up here too.
    default:
        End(Printf("a server may not send %s now", LexToString(Kind)), true, OutEvents);
        return;
    }
}

bool FNetClient::Send(const FNetMessage& Message)
{
    if (State != ENetClientState::Connected)
    {
        return false;
    }
    std::vector<uint8> Bytes;
    FString Error;
    if (!EncodeNetMessage(Message, Bytes, Error))
    {
        return false;
    }
    return Transport->Send(Peer, GetNetMessageChannel(GetNetMessageKind(Message)), Bytes.data(), Bytes.size());
}

void FNetClient::Disconnect(const FString& Reason)
{
    if (State == ENetClientState::Connecting || State == ENetClientState::Connected)
    {
        End(Reason, bLinked, DeferredEvents);
    }
}

void FNetClient::End(const FString& Reason, bool bTellServer, std::vector<FNetSessionEvent>& OutEvents)
{
    if (State == ENetClientState::Disconnected)
    {
        return;
    }
    // The goodbye is queued before Transport->Disconnect closes the peer; the other way round
    // there would be no link to carry it. Only the copy for the wire is clipped, while
    // DisconnectReason and the Left event keep the reason whole.
    if (bTellServer)
    {
        std::vector<uint8> Bytes;
        FString Error;
        FNetDisconnect Goodbye;
        Goodbye.Reason = ClipNetReason(Reason);
        if (EncodeNetMessage(Goodbye, Bytes, Error))
        {
            Transport->Send(Peer, ENetChannelType::Reliable, Bytes.data(), Bytes.size());
        }
    }
    Transport->Disconnect(Peer);
    State = ENetClientState::Disconnected;
    DisconnectReason = Reason;
    OutEvents.push_back({ENetSessionEventType::Left, ConnectionId, FNetMessage(), Reason});
}
