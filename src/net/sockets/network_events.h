// The networking async events the game receives (subtype 68): a server's connections and
// disconnections, data that arrived, and the outcome of a non-blocking connect. Each map is built
// with CreateDsMap and posted after it is complete, so no lock of the ds maps is held while the
// async list's lock is taken.
#pragma once

#include <cstdint>

constexpr int32_t kNetworkingAsyncSubtype = 68;

enum eNetworkEventType : int32_t {
    eNetworkEvent_connect = 1,
    eNetworkEvent_disconnect = 2,
    eNetworkEvent_data = 3,
    eNetworkEvent_nonBlockingConnect = 4,
};

// Message types of a WebSocket packet; none for other sockets.
enum eNetworkMessageType : int32_t {
    eNetworkMessage_none = 0,
    eNetworkMessage_binary = 1,
    eNetworkMessage_text = 2,
};

void PostServerConnectionEvent(int32_t type, int32_t serverId, int32_t socketId, uint32_t port, uint32_t otherPort,
                               const char* ip);
// Hands the buffer over with the event: it is freed once the event has been delivered.
void PostNetworkDataEvent(int32_t socketId, int32_t buffer, uint32_t size, const char* ip, uint32_t port,
                          int32_t messageType);
void PostNonBlockingConnectEvent(int32_t socketId, bool succeeded, const char* ip, uint32_t port);
