/*
 * A network inside one process, for transports made by the same FMemoryNetwork. Send and the
 * control packets go straight into the target's Inbox with a due tick and time, and the target's
 * own Service delivers them, so both ends must be serviced for a link to progress. A
 * ConnectRequest answered by an Accept opens a link and a Close ends it. The shared
 * FMemoryNetworkState holds the settings, the random numbers and the tables that find transports
 * and listeners. Nothing here locks, so transports of one network belong on one thread.
 */
#include "Net/MemoryTransport.h"

#include "Core/Format.h"
#include "Core/PlatformTime.h"

#include <algorithm>
#include <map>
#include <set>

namespace
{
class FMemoryTransport;

enum class EPacketType : uint8
{
    ConnectRequest,
    Accept,
    Data,
    Close,
};

// Peer ids are counted separately by each transport, so FromEndpoint and FromPeer together name
// the sending link, while ToPeer is an id of the receiver.
struct FInFlight
{
    uint64 Seq = 0; // network-wide send order
    EPacketType Type = EPacketType::Data;
    uint32 FromEndpoint = 0;
    FNetPeerId FromPeer = NetPeerNone;
    FNetPeerId ToPeer = NetPeerNone; // none for a connect request
    ENetChannelType Channel = ENetChannelType::Reliable;
    std::vector<uint8> Data;
    FString Reason; // of a close
    // Counted in the receiver's Service calls; the packet waits until both this tick and DueTime
    // are reached.
    uint64 DueTick = 0;
    double DueTime = 0.0;

    // Everything but unreliable data keeps its order on its link.
    bool IsOrdered() const { return Type != EPacketType::Data || Channel == ENetChannelType::Reliable; }
};
} // namespace

struct FMemoryNetworkState
{
    FMemoryLinkSettings Settings;
    // One stream serves loss and jitter, so a seed repeats a run only when the transports are
    // called in the same order.
    uint64 RandomState = 0;
    uint64 Lost = 0;
    uint64 NextSeq = 1;
    uint32 NextEndpointId = 1;
    // Not owned: a transport enters itself when made and leaves when destroyed, so a missing id
    // means it is gone.
    std::map<uint32, FMemoryTransport*> Endpoints;
    // Keyed by the host as written: a listener under one spelling of a host is not found under
    // another.
    std::map<std::pair<FString, uint16>, uint32> Listeners;

    // splitmix64: small, seedable, the same everywhere.
    uint64 NextRandom()
    {
        RandomState += 0x9E3779B97F4A7C15ull;
        uint64 Z = RandomState;
        Z = (Z ^ (Z >> 30)) * 0xBF58476D1CE4E5B9ull;
        Z = (Z ^ (Z >> 27)) * 0x94D049BB133111EBull;
        return Z ^ (Z >> 31);
    }

    FMemoryTransport* FindEndpoint(uint32 Id) const
    {
        const auto It = Endpoints.find(Id);
        return It == Endpoints.end() ? nullptr : It->second;
    }
};

namespace
{
class FMemoryTransport final : public INetTransport
{
public:
    // Net is declared before EndpointId and so is set first; the id is read through the member
    // because InNet has been moved from.
    FMemoryTransport(std::shared_ptr<FMemoryNetworkState> InNet, const FNetTransportSettings& InSettings)
        : Net(std::move(InNet)), Settings(InSettings), EndpointId(Net->NextEndpointId++)
    {
        Net->Endpoints[EndpointId] = this;
    }

    // Leaves the tables first, so nothing more can be posted here, then tells the open links. A
    // Connecting link has no known remote yet; if its request is accepted later, the Accept finds
    // no endpoint and the other side loses the link.
    ~FMemoryTransport() override
    {
        if (bListening)
        {
            Net->Listeners.erase({ListenHost, ListenPort});
        }
        Net->Endpoints.erase(EndpointId);
        const std::map<FNetPeerId, FPeer> Open = std::move(Peers);
        Peers.clear();
        for (const auto& [Id, Peer] : Open)
        {
            if (Peer.State == EPeerState::Open)
            {
                SendControl(Peer.RemoteEndpoint, EPacketType::Close, Id, Peer.RemotePeer, "the connection was lost");
            }
        }
    }

    bool Listen(const FNetAddress& Address, int32 MaxPeers, FString& OutError) override
    {
        // NextPeerId above 1 means a Connect was made earlier, even if that link is gone by now.
        if (bListening || !Peers.empty() || NextPeerId != 1)
        {
            OutError = bListening ? "already listening" : "cannot listen after connecting";
            return false;
        }
        if (MaxPeers < 1 || MaxPeers > 4095)
        {
            OutError = Printf("cannot accept %d peers (1 to 4095)", MaxPeers);
            return false;
        }
        if (!IsValidNetHost(Address.Host, OutError))
        {
            return false;
        }
        uint16 Port = Address.Port;
        if (Port == 0)
        {
            // Takes the lowest free port for this host: with 49152 taken it gives 49153. The
            // counter is 32 bits wide because a 16-bit one would wrap after 65535 and never end
            // the loop. With none free, Port stays 0 and is refused below.
            for (uint32 Candidate = 49152; Candidate <= 65535; ++Candidate)
            {
                if (!Net->Listeners.contains({Address.Host, static_cast<uint16>(Candidate)}))
                {
                    Port = static_cast<uint16>(Candidate);
                    break;
                }
            }
        }
        if (Port == 0 || Net->Listeners.contains({Address.Host, Port}))
        {
            OutError = Printf("cannot bind %s (is the port in use?)", Address.ToString().c_str());
            return false;
        }
        Net->Listeners[{Address.Host, Port}] = EndpointId;
        bListening = true;
        ListenHost = Address.Host;
        ListenPort = Port;
        MaxIncoming = MaxPeers;
        return true;
    }

    uint16 GetListenPort() const override { return ListenPort; }

    FNetPeerId Connect(const FNetAddress& Address, FString& OutError) override
    {
        if (!IsValidNetHost(Address.Host, OutError))
        {
            return NetPeerNone;
        }
        if (Address.Port == 0)
        {
            OutError = "cannot connect to port 0";
            return NetPeerNone;
        }
        // A transport that does not listen has room for one link, as over UDP.
        if (!bListening && !Peers.empty())
        {
            OutError = "no free link for another connection";
            return NetPeerNone;
        }
        const FNetPeerId Id = NextPeerId++;
        // Endpoint ids start at 1, so the 0 matches no sender until the Accept fills it in.
        Peers[Id] = FPeer{EPeerState::Connecting, 0, NetPeerNone, false,
                          FPlatformTime::Seconds() + Settings.ConnectTimeoutSeconds};
        // Nobody listening: the request goes nowhere and the connect times out.
        const auto Listener = Net->Listeners.find({Address.Host, Address.Port});
        if (Listener != Net->Listeners.end())
        {
            SendControl(Listener->second, EPacketType::ConnectRequest, Id, NetPeerNone, FString());
        }
        return Id;
    }

    bool Send(FNetPeerId PeerId, ENetChannelType Channel, const uint8* Data, std::size_t Size) override
    {
        const auto It = Peers.find(PeerId);
        if (It == Peers.end() || It->second.State != EPeerState::Open || Data == nullptr || Size == 0 ||
            Size > Settings.MaxPacketBytes)
        {
            return false;
        }
        if (Channel == ENetChannelType::Unreliable && Net->Settings.UnreliableLoss > 0.0f)
        {
            // The top 53 bits divided by 2 to the 53rd give a value from 0 up to, but not
            // including, 1. With a loss of 0.25, a roll of 0.2 loses the packet and one of 0.25
            // keeps it.
            const double Roll = static_cast<double>(Net->NextRandom() >> 11) * (1.0 / 9007199254740992.0);
            if (Roll < static_cast<double>(Net->Settings.UnreliableLoss))
            {
                ++Net->Lost;
                return true;
            }
        }
        FInFlight Packet;
        Packet.Type = EPacketType::Data;
        Packet.FromPeer = PeerId;
        Packet.ToPeer = It->second.RemotePeer;
        Packet.Channel = Channel;
        Packet.Data.assign(Data, Data + Size);
        // May erase the link when the other transport is gone, so It must not be used afterwards;
        // the caller still gets true and learns of the loss from the next Service.
        Post(It->second.RemoteEndpoint, std::move(Packet));
        return true;
    }

    // Ends the link on this side at once, so packets still on their way to it are dropped; the
    // event waits in LocalEvents for the next Service. A link still Connecting sends nothing:
    // Deliver answers its late Accept with a Close.
    void Disconnect(FNetPeerId PeerId) override
    {
        const auto It = Peers.find(PeerId);
        if (It == Peers.end())
        {
            return;
        }
        const FPeer Peer = It->second;
        Peers.erase(It);
        if (Peer.State == EPeerState::Open)
        {
            // Travels behind the reliable packets already sent.
            SendControl(Peer.RemoteEndpoint, EPacketType::Close, PeerId, Peer.RemotePeer, "closed by the other side");
        }
        LocalEvents.push_back({ENetTransportEventType::Disconnected, PeerId, ENetChannelType::Reliable, {}, "closed"});
    }

    // Hands out local events, then due packets, then connect timeouts. Because timeouts come last,
    // an Accept delivered in this pass still saves a link whose deadline has passed.
    void Service(std::vector<FNetTransportEvent>& OutEvents) override
    {
        ++ServiceCount;
        const double Now = FPlatformTime::Seconds();
        OutEvents.insert(OutEvents.end(), std::make_move_iterator(LocalEvents.begin()),
                         std::make_move_iterator(LocalEvents.end()));
        LocalEvents.clear();

        // Packets this pass posts to this very transport land in Inbox behind the
        // ones kept, which keeps it in send order.
        std::vector<FInFlight> Pending = std::move(Inbox);
        Inbox.clear();
        std::vector<FInFlight> Kept;
        std::set<std::pair<uint32, FNetPeerId>> Blocked; // links with an ordered packet still waiting
        for (FInFlight& Packet : Pending)
        {
            const std::pair<uint32, FNetPeerId> Link{Packet.FromEndpoint, Packet.FromPeer};
            const bool bOrdered = Packet.IsOrdered();
            const bool bDue = Packet.DueTick <= ServiceCount && Packet.DueTime <= Now;
            // An ordered packet that waits holds back the later ordered ones of its link. If
            // reliable A is due at tick 5 and B, sent after it, at tick 4, then B is kept at 4 and
            // both go out at 5, A first. Unreliable data neither waits for others nor holds them
            // back, so jitter can change its order.
            if ((bOrdered && Blocked.contains(Link)) || !bDue)
            {
                if (bOrdered)
                {
                    Blocked.insert(Link);
                }
                Kept.push_back(std::move(Packet));
                continue;
            }
            Deliver(Packet, OutEvents);
        }
        Kept.insert(Kept.end(), std::make_move_iterator(Inbox.begin()), std::make_move_iterator(Inbox.end()));
        Inbox = std::move(Kept);

        for (auto It = Peers.begin(); It != Peers.end();)
        {
            if (It->second.State == EPeerState::Connecting && Now >= It->second.Deadline)
            {
                OutEvents.push_back({ENetTransportEventType::Disconnected, It->first, ENetChannelType::Reliable, {},
                                     "the connection timed out"});
                It = Peers.erase(It);
            }
            else
            {
                ++It;
            }
        }
    }

    // Called by the network for a packet another transport posts here.
    void Receive(FInFlight Packet)
    {
        // Read when the packet is posted, so a change of settings does not touch packets already
        // in an Inbox.
        const FMemoryLinkSettings& Link = Net->Settings;
        uint64 Jitter = 0;
        if (Link.JitterTicks > 0)
        {
            // Adding 1 includes the upper end: JitterTicks 2 gives 0, 1 or 2.
            Jitter = Net->NextRandom() % (static_cast<uint64>(Link.JitterTicks) + 1);
        }
        // At ServiceCount 10, a delay of 2 and a jitter of 1 give tick 14. The fixed 1 makes the
        // next Service the earliest; negative delays count as 0.
        Packet.DueTick = ServiceCount + 1 + static_cast<uint64>(std::max(0, Link.DelayTicks)) + Jitter;
        Packet.DueTime = FPlatformTime::Seconds() + std::max(0.0, Link.DelaySeconds);
        Inbox.push_back(std::move(Packet));
    }

private:
    enum class EPeerState : uint8
    {
        Connecting,
        Open,
    };
    struct FPeer
    {
        EPeerState State = EPeerState::Connecting;
        uint32 RemoteEndpoint = 0;
        FNetPeerId RemotePeer = NetPeerNone;
        bool bIncoming = false;
        double Deadline = 0.0;
    };

    void SendControl(uint32 ToEndpoint, EPacketType Type, FNetPeerId FromPeer, FNetPeerId ToPeer, FString Reason)
    {
        FInFlight Packet;
        Packet.Type = Type;
        Packet.FromPeer = FromPeer;
        Packet.ToPeer = ToPeer;
        Packet.Reason = std::move(Reason);
        Post(ToEndpoint, std::move(Packet));
    }

    // A packet for a transport that is gone means its link is lost.
    void Post(uint32 ToEndpoint, FInFlight Packet)
    {
        Packet.Seq = Net->NextSeq++;
        Packet.FromEndpoint = EndpointId;
        if (FMemoryTransport* Target = Net->FindEndpoint(ToEndpoint))
        {
            Target->Receive(std::move(Packet));
            return;
        }
        // Erases the sending link, so callers must not use iterators to it after a Post. A Close
        // needs no event, as its sender has already given the link up.
        const auto It = Peers.find(Packet.FromPeer);
        if (It != Peers.end() && Packet.Type != EPacketType::Close)
        {
            Peers.erase(It);
            LocalEvents.push_back({ENetTransportEventType::Disconnected, Packet.FromPeer, ENetChannelType::Reliable, {},
                                   "the connection was lost"});
        }
    }

    // Both must match, since two transports may well both have a peer 1.
    static bool IsFrom(const FPeer& Peer, const FInFlight& Packet)
    {
        return Peer.RemoteEndpoint == Packet.FromEndpoint && Peer.RemotePeer == Packet.FromPeer;
    }

    // Links this side opened itself are left out, so they do not use up MaxIncoming.
    int32 CountIncoming() const
    {
        return static_cast<int32>(std::count_if(Peers.begin(), Peers.end(),
                                                [](const auto& Entry) { return Entry.second.bIncoming; }));
    }

    void Deliver(FInFlight& Packet, std::vector<FNetTransportEvent>& OutEvents)
    {
        const auto It = Peers.find(Packet.ToPeer);
        switch (Packet.Type)
        {
        case EPacketType::ConnectRequest:
        {
            // A full listener does not answer, as over UDP: the caller times out.
            if (!bListening || CountIncoming() >= MaxIncoming)
            {
                return;
            }
            const FNetPeerId Id = NextPeerId++;
            // The request names both remote ids, so this side is Open at once; the caller opens
            // only when the Accept arrives.
            Peers[Id] = FPeer{EPeerState::Open, Packet.FromEndpoint, Packet.FromPeer, true, 0.0};
            OutEvents.push_back({ENetTransportEventType::Connected, Id, ENetChannelType::Reliable, {}, {}});
            // If the caller is gone by now, Post erases the new link and queues its Disconnected,
            // which comes with the next Service and so after Connected.
            SendControl(Packet.FromEndpoint, EPacketType::Accept, Id, Packet.FromPeer, FString());
            return;
        }
        case EPacketType::Accept:
            if (It != Peers.end() && It->second.State == EPeerState::Connecting)
            {
                It->second.State = EPeerState::Open;
                It->second.RemoteEndpoint = Packet.FromEndpoint;
                It->second.RemotePeer = Packet.FromPeer;
                OutEvents.push_back({ENetTransportEventType::Connected, It->first, ENetChannelType::Reliable, {}, {}});
            }
            else
            {
                // Given up on (timed out or closed) before the answer came.
                SendControl(Packet.FromEndpoint, EPacketType::Close, Packet.ToPeer, Packet.FromPeer,
                            "closed by the other side");
            }
            return;
        case EPacketType::Data:
            // Unreliable data can overtake the Accept; it then finds the link still Connecting and
            // is dropped. Reliable data waits behind the Accept.
            if (It != Peers.end() && It->second.State == EPeerState::Open && IsFrom(It->second, Packet))
            {
                OutEvents.push_back(
                    {ENetTransportEventType::Received, It->first, Packet.Channel, std::move(Packet.Data), {}});
            }
            return;
        case EPacketType::Close:
            if (It != Peers.end() && IsFrom(It->second, Packet))
            {
                OutEvents.push_back(
                    {ENetTransportEventType::Disconnected, It->first, ENetChannelType::Reliable, {}, Packet.Reason});
                Peers.erase(It);
            }
            return;
        }
    }

    // Shared, so a transport stays usable after its FMemoryNetwork is destroyed.
    std::shared_ptr<FMemoryNetworkState> Net;
    FNetTransportSettings Settings;
    const uint32 EndpointId;
    bool bListening = false;
    FString ListenHost;
    uint16 ListenPort = 0;
    int32 MaxIncoming = 0;
    // The clock for DueTick; it stands still while Service is not called.
    uint64 ServiceCount = 0;
    FNetPeerId NextPeerId = 1;
    std::map<FNetPeerId, FPeer> Peers;
    // Kept in send order, which the blocking in Service relies on.
    std::vector<FInFlight> Inbox;
    std::vector<FNetTransportEvent> LocalEvents;
};
} // namespace

FMemoryNetwork::FMemoryNetwork(uint64 Seed) : State(std::make_shared<FMemoryNetworkState>())
{
    State->RandomState = Seed;
}

FMemoryNetwork::~FMemoryNetwork() = default;

void FMemoryNetwork::SetLinkSettings(const FMemoryLinkSettings& Settings)
{
    State->Settings = Settings;
}

FMemoryLinkSettings FMemoryNetwork::GetLinkSettings() const
{
    return State->Settings;
}

std::unique_ptr<INetTransport> FMemoryNetwork::CreateTransport(const FNetTransportSettings& Settings)
{
    return std::make_unique<FMemoryTransport>(State, Settings);
}

// Counts only unreliable packets lost to the roll in Send, not those dropped because their link
// had ended.
uint64 FMemoryNetwork::GetLostPackets() const
{
    return State->Lost;
}
