#pragma once

#include "Net/NetSession.h"
#include "Net/NetTransport.h"

#include <memory>
#include <vector>

enum class ENetClientState : uint8
{
    Idle,
    Connecting, // linking, or waiting for the welcome
    Connected,  // welcomed
    Disconnected,
};

// A client's side of its one session: connects, says hello, waits for the welcome and
// then reports the server's messages. A malformed or out-of-place message from the
// server ends the session. Connecting again is not supported. Game thread only.
class FNetClient
{
public:
    explicit FNetClient(std::unique_ptr<INetTransport> InTransport);
    ~FNetClient();
    FNetClient(const FNetClient&) = delete;
    FNetClient& operator=(const FNetClient&) = delete;

    // Starts connecting; Joined or Left follows in Tick. Not welcomed within
    // TimeoutSeconds, the attempt ends with Left.
    bool Connect(const FNetAddress& Server, FString& OutError, double TimeoutSeconds = 10.0);

    // Services the transport and appends what happened: Joined once welcomed, the
    // server's messages, and Left exactly once when the session ends or the attempt
    // fails (with the reason, the server's own when it gave one).
    void Tick(std::vector<FNetSessionEvent>& OutEvents);

    // Encodes and queues a message on its kind's channel; false when not connected or
    // when the codec refuses it.
    bool Send(const FNetMessage& Message);

    // Tells the server why and closes; the next Tick reports Left.
    void Disconnect(const FString& Reason);

    ENetClientState GetState() const { return State; }
    FNetConnectionId GetConnectionId() const { return ConnectionId; }
    const FString& GetMapName() const { return MapName; }
    const FString& GetDisconnectReason() const { return DisconnectReason; }

private:
    void HandleReceived(ENetChannelType Channel, const std::vector<uint8>& Data, std::vector<FNetSessionEvent>& OutEvents);
    void End(const FString& Reason, bool bTellServer, std::vector<FNetSessionEvent>& OutEvents);

    std::unique_ptr<INetTransport> Transport;
    ENetClientState State = ENetClientState::Idle;
    FNetPeerId Peer = NetPeerNone;
    bool bLinked = false;
    double Deadline = 0.0;
    FNetConnectionId ConnectionId = NetConnectionNone;
    FString MapName;
    FString DisconnectReason;
    std::vector<FNetSessionEvent> DeferredEvents;
};
