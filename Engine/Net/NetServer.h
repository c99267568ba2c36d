#pragma once

#include "Net/NetSession.h"
#include "Net/NetTransport.h"

#include <map>
#include <memory>
#include <vector>

struct FNetServerSettings
{
    FString BindAddress = NetDefaultBindAddress;
    uint16 Port = NetDefaultPort; // 0 takes a free port
    int32 MaxClients = 16;
    // A client that has not said hello by then is dropped.
    double HandshakeTimeoutSeconds = 10.0;
    // Sent in every welcome.
    FString MapName;
};

enum class ENetConnectionState : uint8
{
    Pending, // linked, waiting for its hello
    Open,    // joined
};

struct FNetConnection
{
    FNetConnectionId Id = NetConnectionNone;
    FNetPeerId Peer = NetPeerNone;
    ENetConnectionState State = ENetConnectionState::Pending;
    double HandshakeDeadline = 0.0;
};

// The server's side of the sessions: accepts clients over a transport, runs the
// handshake, decodes what they send and drops any connection that sends something
// malformed or out of place; nothing a client sends can do more than end its own
// connection. Game thread only.
class FNetServer
{
public:
    explicit FNetServer(std::unique_ptr<INetTransport> InTransport);
    ~FNetServer();
    FNetServer(const FNetServer&) = delete;
    FNetServer& operator=(const FNetServer&) = delete;

    bool Start(const FNetServerSettings& InSettings, FString& OutError);
    bool IsRunning() const { return bRunning; }
    uint16 GetPort() const;

    // Services the transport and appends what happened, in order. Once a frame.
    void Tick(std::vector<FNetSessionEvent>& OutEvents);

    // Encodes and queues a message for a joined client, on its kind's channel. False
    // for a connection that has not joined or a message the codec refuses.
    bool Send(FNetConnectionId Connection, const FNetMessage& Message);
    // To every joined client; false when the codec refuses the message.
    bool Broadcast(const FNetMessage& Message);

    // Tells the client why and closes its connection; no more of its messages are
    // reported, and the next Tick reports Left with the reason. For the layer above:
    // a message that decodes but makes no sense (an unknown net id, JSON that does not
    // parse) is dropped this way.
    void DropConnection(FNetConnectionId Connection, const FString& Reason);

    // Drops every connection; the transport keeps delivering their goodbyes while
    // Tick runs.
    void Stop(const FString& Reason);

    // Joined clients in the order they joined.
    const std::vector<FNetConnectionId>& GetClients() const { return Clients; }
    int32 GetNumClients() const { return static_cast<int32>(Clients.size()); }
    const FNetConnection* FindConnection(FNetConnectionId Connection) const;

private:
    FNetConnection* FindByPeer(FNetPeerId Peer);
    void HandleReceived(FNetConnection& Connection, ENetChannelType Channel, const std::vector<uint8>& Data,
                        std::vector<FNetSessionEvent>& OutEvents);
    void Drop(FNetConnectionId Connection, const FString& Reason, std::vector<FNetSessionEvent>& OutEvents);
    bool SendEncoded(const FNetConnection& Connection, ENetChannelType Channel, const std::vector<uint8>& Bytes);

    std::unique_ptr<INetTransport> Transport;
    FNetServerSettings Settings;
    bool bRunning = false;
    FNetConnectionId NextConnectionId = 1;
    std::map<FNetConnectionId, FNetConnection> Connections;
    std::vector<FNetConnectionId> Clients;
    std::vector<FNetSessionEvent> DeferredEvents; // Left events of drops made outside Tick
};
