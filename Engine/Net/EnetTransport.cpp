/*
 * Maps the peer ids of the transport interface onto the links of one ENet host, which Listen
 * creates on a bound port or the first Connect creates without one. Send only queues packets;
 * Service does the regular socket traffic, turns ENet's events into transport events and ends
 * links whose deadline has passed. A link goes from Connecting to Open to Closing, and Service
 * drops its entry in the same step that reports Disconnected. Service must therefore keep being
 * called, also after Disconnect until the closing event has come.
 */
#include "Net/EnetTransport.h"

#include "Core/Format.h"
#include "Core/PlatformTime.h"

#include <enet/enet.h>

#include <cmath>

namespace
{
// What this side puts in a disconnect command, so that the other side can tell a close
// from a lost link (which ENet reports with 0).
constexpr enet_uint32 CloseCode = 1;

// Bounds the work of one Service under a flood; what is left waits for the next one.
constexpr int32 MaxEventsPerService = 65536;

// The static is set on the first call and kept, so ENet starts once however many transports there
// are, and a failed start is not tried again.
bool InitialiseEnet()
{
    static const bool bInitialised = enet_initialize() == 0;
    return bInitialised;
}

bool ResolveAddress(const FNetAddress& Address, ENetAddress& Out, FString& OutError)
{
    FString HostError;
    if (!IsValidNetHost(Address.Host, HostError))
    {
        OutError = HostError;
        return false;
    }
    Out.port = Address.Port;
    // The numeric form is tried first, so a literal address needs no name lookup; a lookup may
    // block the caller.
    if (enet_address_set_host_ip(&Out, Address.Host.c_str()) != 0 && enet_address_set_host(&Out, Address.Host.c_str()) != 0)
    {
        OutError = Printf("the host '%s' does not resolve", Address.Host.c_str());
        return false;
    }
    return true;
}
} // namespace

FEnetTransport::FEnetTransport(const FNetTransportSettings& InSettings) : Settings(InSettings)
{
}

FEnetTransport::~FEnetTransport()
{
    if (Host == nullptr)
    {
        return;
    }
    // Tell every other side at once rather than letting it time out.
    for (auto& [Id, Peer] : Peers)
    {
        // Null for a link that Disconnect reset before it opened.
        if (Peer.Handle != nullptr)
        {
            enet_peer_disconnect_now(Peer.Handle, CloseCode);
        }
    }
    enet_host_destroy(Host);
}

// Works only while there is no host, because the port and the number of link slots are fixed when
// the host is created.
bool FEnetTransport::Listen(const FNetAddress& Address, int32 MaxPeers, FString& OutError)
{
    if (Host != nullptr)
    {
        OutError = bListening ? "already listening" : "cannot listen after connecting";
        return false;
    }
    if (MaxPeers < 1 || MaxPeers > ENET_PROTOCOL_MAXIMUM_PEER_ID)
    {
        OutError = Printf("cannot accept %d peers (1 to %d)", MaxPeers, ENET_PROTOCOL_MAXIMUM_PEER_ID);
        return false;
    }
    if (!InitialiseEnet())
    {
        OutError = "ENet did not start";
        return false;
    }
    ENetAddress Bind{};
    if (!ResolveAddress(Address, Bind, OutError))
    {
        return false;
    }
    Host = enet_host_create(&Bind, static_cast<size_t>(MaxPeers), NetChannelCount, 0, 0);
    if (Host == nullptr)
    {
        OutError = Printf("cannot bind %s (is the port in use?)", Address.ToString().c_str());
        return false;
    }
    Host->maximumPacketSize = Settings.MaxPacketBytes;
    ENetAddress Bound{};
    // With port 0 the system picks a free port, so the real one is read back from the socket.
    ListenPort = enet_socket_get_address(Host->socket, &Bound) == 0 ? Bound.port : Address.Port;
    bListening = true;
    return true;
}

// Returns once the attempt has started; Service later reports Connected or Disconnected for the
// id. Without a listening host it makes one with a single slot, so a second Connect fails while
// the first link holds it.
FNetPeerId FEnetTransport::Connect(const FNetAddress& Address, FString& OutError)
{
    if (!InitialiseEnet())
    {
        OutError = "ENet did not start";
        return NetPeerNone;
    }
    ENetAddress Remote{};
    if (!ResolveAddress(Address, Remote, OutError))
    {
        return NetPeerNone;
    }
    if (Address.Port == 0)
    {
        OutError = "cannot connect to port 0";
        return NetPeerNone;
    }
    if (Host == nullptr)
    {
        Host = enet_host_create(nullptr, 1, NetChannelCount, 0, 0);
        if (Host == nullptr)
        {
            OutError = "cannot open a UDP socket";
            return NetPeerNone;
        }
        Host->maximumPacketSize = Settings.MaxPacketBytes;
    }
    ENetPeer* Handle = enet_host_connect(Host, &Remote, NetChannelCount, 0);
    if (Handle == nullptr)
    {
        OutError = "no free link for another connection";
        return NetPeerNone;
    }
    SetPeerTimeouts(Handle);
    const FNetPeerId Id = NextPeerId++;
    Peers[Id] = FPeer{Handle, EPeerState::Connecting, FPlatformTime::Seconds() + Settings.ConnectTimeoutSeconds};
    return Id;
}

// True means queued, not delivered. The bytes are copied into the packet, so the caller may reuse
// its buffer at once.
bool FEnetTransport::Send(FNetPeerId PeerId, ENetChannelType Channel, const uint8* Data, std::size_t Size)
{
    const auto It = Peers.find(PeerId);
    if (It == Peers.end() || It->second.State != EPeerState::Open || Data == nullptr || Size == 0 ||
        Size > Settings.MaxPacketBytes)
    {
        return false;
    }
    // Unreliable packets above the link's fragment size stay unreliable: without the
    // flag ENet would send their fragments reliably.
    const enet_uint32 Flags =
        Channel == ENetChannelType::Reliable ? ENET_PACKET_FLAG_RELIABLE : ENET_PACKET_FLAG_UNRELIABLE_FRAGMENT;
    ENetPacket* Packet = enet_packet_create(Data, Size, Flags);
    if (Packet == nullptr)
    {
        return false;
    }
    if (enet_peer_send(It->second.Handle, static_cast<enet_uint8>(Channel), Packet) < 0)
    {
        // After a successful send ENet owns the packet. After a failed one it is still ours to
        // free, unless a queued command already refers to it, which the count shows.
        if (Packet->referenceCount == 0)
        {
            enet_packet_destroy(Packet);
        }
        return false;
    }
    return true;
}

// Reports nothing itself: the link stays in Peers as Closing, where Send refuses it and Service
// ignores its data, until Service reports it closed. A second call for the same id does nothing.
void FEnetTransport::Disconnect(FNetPeerId PeerId)
{
    const auto It = Peers.find(PeerId);
    if (It == Peers.end() || It->second.State == EPeerState::Closing)
    {
        return;
    }
    FPeer& Peer = It->second;
    if (Peer.State == EPeerState::Open)
    {
        // Leaves once the reliable packets queued before it have been delivered.
        enet_peer_disconnect_later(Peer.Handle, CloseCode);
        Peer.Deadline = FPlatformTime::Seconds() + Settings.DisconnectLingerSeconds;
    }
    else
    {
        // A link not yet open is reset by ENet at once; its event comes next Service.
        enet_peer_disconnect(Peer.Handle, CloseCode);
        // ENet may give the freed slot to another link, so the old pointer must not match in
        // FindPeer. The zero deadline has already passed, which makes the next Service report the
        // link closed.
        Peer.Handle = nullptr;
        Peer.Deadline = 0.0;
    }
    Peer.State = EPeerState::Closing;
}

void FEnetTransport::Service(std::vector<FNetTransportEvent>& OutEvents)
{
    if (Host == nullptr)
    {
        return;
    }
    ENetEvent Event;
    for (int32 Count = 0; Count < MaxEventsPerService; ++Count)
    {
        // Sends what is queued before it looks for what came in. A negative result is
        // a socket error: nothing to do but try again next time.
        if (enet_host_service(Host, &Event, 0) <= 0)
        {
            break;
        }
        const FNetPeerId Id = FindPeer(Event.peer);
        switch (Event.type)
        {
        case ENET_EVENT_TYPE_CONNECT:
            if (Id != NetPeerNone)
            {
                FPeer& Peer = Peers[Id];
                if (Peer.State == EPeerState::Connecting)
                {
                    Peer.State = EPeerState::Open;
                    OutEvents.push_back({ENetTransportEventType::Connected, Id, ENetChannelType::Reliable, {}, {}});
                }
            }
            else if (bListening)
            {
                SetPeerTimeouts(Event.peer);
                const FNetPeerId NewId = NextPeerId++;
                Peers[NewId] = FPeer{Event.peer, EPeerState::Open, 0.0};
                OutEvents.push_back({ENetTransportEventType::Connected, NewId, ENetChannelType::Reliable, {}, {}});
            }
            else
            {
                enet_peer_reset(Event.peer);
            }
            break;
        case ENET_EVENT_TYPE_DISCONNECT:
            if (Id != NetPeerNone)
            {
                // Our own wish to close comes first, so a link lost while Closing still reads as
                // closed. The code from the other side matters only for an Open link.
                const EPeerState State = Peers[Id].State;
                FString Reason = State == EPeerState::Closing      ? "closed"
                                 : State == EPeerState::Connecting ? "the connection could not be made"
                                 : Event.data == CloseCode         ? "closed by the other side"
                                                                   : "the connection was lost";
                Forget(Id, OutEvents, std::move(Reason));
            }
            break;
        case ENET_EVENT_TYPE_RECEIVE:
        {
            ENetPacket* Packet = Event.packet;
            if (Id != NetPeerNone && Peers[Id].State == EPeerState::Open)
            {
                const bool bReliable = (Packet->flags & ENET_PACKET_FLAG_RELIABLE) != 0;
                const bool bChannelOk = (Event.channelID == 0 && bReliable) || (Event.channelID == 1 && !bReliable);
                if (!bChannelOk)
                {
                    Drop(Id, OutEvents, Printf("%s packet on channel %u", bReliable ? "a reliable" : "an unreliable",
                                               static_cast<unsigned>(Event.channelID)));
                }
                else if (Packet->dataLength > Settings.MaxPacketBytes)
                {
                    Drop(Id, OutEvents, Printf("a packet of %zu bytes", Packet->dataLength));
                }
                else
                {
                    FNetTransportEvent Received;
                    Received.Type = ENetTransportEventType::Received;
                    Received.Peer = Id;
                    Received.Channel = Event.channelID == 0 ? ENetChannelType::Reliable : ENetChannelType::Unreliable;
                    Received.Data.assign(Packet->data, Packet->data + Packet->dataLength);
                    OutEvents.push_back(std::move(Received));
                }
            }
            // A received packet is ours to free whether it was delivered, ignored or made us drop
            // the link.
            enet_packet_destroy(Packet);
            break;
        }
        case ENET_EVENT_TYPE_NONE:
            break;
        }
    }

    const double Now = FPlatformTime::Seconds();
    // Collected first, because Forget erases from Peers and would break the loop over it.
    std::vector<std::pair<FNetPeerId, FString>> Expired;
    for (const auto& [Id, Peer] : Peers)
    {
        if (Peer.State == EPeerState::Connecting && Now >= Peer.Deadline)
        {
            Expired.emplace_back(Id, "the connection timed out");
        }
        else if (Peer.State == EPeerState::Closing && Now >= Peer.Deadline)
        {
            Expired.emplace_back(Id, "closed");
        }
    }
    for (auto& [Id, Reason] : Expired)
    {
        // A reset tells the other side nothing and raises no ENet event, so Forget reports the end
        // here.
        if (Peers[Id].Handle != nullptr)
        {
            enet_peer_reset(Peers[Id].Handle);
        }
        Forget(Id, OutEvents, std::move(Reason));
    }
    // Sends now what this pass queued, such as acknowledgements, instead of leaving it for the
    // next Service.
    enet_host_flush(Host);
}

FNetPeerId FEnetTransport::FindPeer(const _ENetPeer* Handle) const
{
    for (const auto& [Id, Peer] : Peers)
    {
        if (Peer.Handle == Handle)
        {
            return Id;
        }
    }
    return NetPeerNone;
}

void FEnetTransport::SetPeerTimeouts(_ENetPeer* Handle) const
{
    // Kept between 1 ms and an hour: 10 seconds give 10000, while 0 or less gives 1, because ENet
    // reads a zero as its own default.
    const double Ms = std::fmax(1.0, std::fmin(Settings.PeerTimeoutSeconds * 1000.0, 3600e3));
    const enet_uint32 Timeout = static_cast<enet_uint32>(Ms);
    // Equal lower and upper limits make the time alone decide, whatever the number of retries.
    enet_peer_timeout(Handle, 0, Timeout, Timeout);
}

// Erasing and reporting together gives an id at most one Disconnected event. The ENet link itself
// is not touched: it must have ended already.
void FEnetTransport::Forget(FNetPeerId Peer, std::vector<FNetTransportEvent>& OutEvents, FString Reason)
{
    Peers.erase(Peer);
    OutEvents.push_back({ENetTransportEventType::Disconnected, Peer, ENetChannelType::Reliable, {}, std::move(Reason)});
}

// Needs a link with a live handle. ENet sends the notice at once and raises no local event, so
// Forget follows; the code 0 makes the other side report a lost connection.
void FEnetTransport::Drop(FNetPeerId Peer, std::vector<FNetTransportEvent>& OutEvents, FString Reason)
{
    enet_peer_disconnect_now(Peers[Peer].Handle, 0);
    Forget(Peer, OutEvents, std::move(Reason));
}
