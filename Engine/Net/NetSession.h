#pragma once

#include "Core/CoreTypes.h"
#include "Net/NetMessage.h"
#include "Net/NetTypes.h"

enum class ENetSessionEventType : uint8
{
    Joined,  // a client finished the handshake (on a client: this client was welcomed)
    Left,    // a joined client is gone (on a client: the session ended, or never began)
    Message, // a decoded message from a joined peer
};

struct FNetSessionEvent
{
    ENetSessionEventType Type = ENetSessionEventType::Message;
    FNetConnectionId Connection = NetConnectionNone;
    FNetMessage Message;
    FString Reason; // for Left
};

// Whether a server request for an actor owned by OwnerConnection may run when it came
// from Sender: only the owning client's requests are accepted. Requests made on the
// server itself (for its own players) do not come through the network and need no check.
inline bool CanAcceptServerRpc(FNetConnectionId OwnerConnection, FNetConnectionId Sender)
{
    return Sender != NetConnectionNone && OwnerConnection == Sender;
}
