/*
 * Turns network happenings into asynchronous events for scripts: each function gathers its values
 * as map entries, makes a ds_map of them and posts it under the networking subtype. An entry is a
 * key, a number and a text; a null text marks a numeric value. The key names are what scripts look
 * up, so changing one breaks them.
 */
#include "net/sockets/network_events.h"

#include "io/async/async_requests.h"
#include "stdlib/containers/ds_map_producers.h"

#include <vector>

void PostServerConnectionEvent(int32_t type, int32_t serverId, int32_t socketId, uint32_t port, uint32_t otherPort,
                               const char* ip)
{
    const DsMapEntry entries[] = {
        {"type", double(type), nullptr},
        {"id", double(serverId), nullptr},
        {"socket", double(socketId), nullptr},
        {"port", double(port), nullptr},
        {"other_port", double(otherPort), nullptr},
        {"ip", 0, ip},
    };
    PostAsyncEvent(CreateDsMap(entries), kNetworkingAsyncSubtype);
}

void PostNetworkDataEvent(int32_t socketId, int32_t buffer, uint32_t size, const char* ip, uint32_t port,
                          int32_t messageType)
{
    std::vector<DsMapEntry> entries = {
        {"type", double(eNetworkEvent_data), nullptr},
        {"id", double(socketId), nullptr},
        {"buffer", double(buffer), nullptr},
        {"size", double(size), nullptr},
        {"ip", 0, ip},
        {"port", double(port), nullptr},
    };
    // Left out altogether when there is no message type, which is why this list can grow while the
    // others are fixed arrays.
    if (messageType != eNetworkMessage_none) entries.push_back({"message_type", double(messageType), nullptr});
    PostAsyncEventWithBuffer(CreateDsMap(entries), buffer, kNetworkingAsyncSubtype);
}

void PostNonBlockingConnectEvent(int32_t socketId, bool succeeded, const char* ip, uint32_t port)
{
    // The socket's id goes in twice, under "socket" and "id".
    const DsMapEntry entries[] = {
        {"type", double(eNetworkEvent_nonBlockingConnect), nullptr},
        {"socket", double(socketId), nullptr},
        {"id", double(socketId), nullptr},
        {"succeeded", succeeded ? 1.0 : 0.0, nullptr},
        {"ip", 0, ip},
        {"port", double(port), nullptr},
    };
    PostAsyncEvent(CreateDsMap(entries), kNetworkingAsyncSubtype);
}
