// The networking events (subtype 68) the async poll delivers, read into plain records: the map's
// numbers and address, and the bytes of a data event's buffer while it still exists.
#pragma once

#include "core/streams/buffer_table.h"
#include "core/text/shared_text.h"
#include "core/values/value_copy.h"
#include "io/async/async_requests.h"
#include "net/sockets/network_events.h"
#include "stdlib/containers/ds_handles.h"
#include "stdlib/containers/ds_map.h"

#include <string>
#include <vector>

struct NetworkEventRecord {
    int type = -1;
    int id = -1;
    int socket = -1;
    int size = -1;
    int port = -1;
    int otherPort = -1;
    int succeeded = -1;
    int messageType = -1;  // -1 when the map has no "message_type"
    std::string ip;
    std::string payload;
};

inline std::vector<NetworkEventRecord>& NetworkEventsSeen()
{
    static std::vector<NetworkEventRecord> seen;
    return seen;
}

// Delivers the events posted so far and appends them to NetworkEventsSeen().
inline const std::vector<NetworkEventRecord>& TakeNetworkEvents()
{
    AsyncEvents_Poll([](int32_t subtype, int32_t map) {
        if (subtype != kNetworkingAsyncSubtype) return;
        DsMutexLock lock;
        auto find = [&](const char* key) {
            RValue name{};
            RValueInitConstString(&name, key);
            const DsMapPair* pair = DsMap_FromIndex(map)->Find(&name);
            RValueFree(&name);
            return pair;
        };
        auto number = [&](const char* key) {
            const DsMapPair* pair = find(key);
            return pair != nullptr ? int(pair->value.real) : -1;
        };
        NetworkEventRecord record;
        record.type = number("type");
        record.id = number("id");
        record.socket = number("socket");
        record.size = number("size");
        record.port = number("port");
        record.otherPort = number("other_port");
        record.succeeded = number("succeeded");
        record.messageType = number("message_type");
        if (const DsMapPair* ip = find("ip"); ip != nullptr && RValueStringText(&ip->value) != nullptr)
            record.ip = RValueStringText(&ip->value);
        if (record.type == eNetworkEvent_data)
            if (IBuffer* buffer = Buffer_Get(number("buffer")); buffer != nullptr)
                record.payload.assign(reinterpret_cast<const char*>(buffer->data), size_t(buffer->usedSize));
        NetworkEventsSeen().push_back(record);
    });
    return NetworkEventsSeen();
}
