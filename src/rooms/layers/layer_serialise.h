// The layer block of saved games (layer_serialise.cpp).
#pragma once

#include <cstdint>

class BufferRecordReader;
class BufferRecordWriter;
class CRoom;
struct RoomLayer;

// The highest id a saved instance, tile or layer may carry: the counters add one before they
// hand out an id, which must stay an int32.
constexpr int32_t kSavedIdLimit = INT32_MAX - 1;

void LayerSerialise(const RoomLayer& layer, BufferRecordWriter& out);
// Reads one layer block into the room, which nothing live uses: the layer is linked by depth and
// mapped by id, its elements linked with fresh element ids and not started. Null when the block
// is whole, else what failed ("layer id" for an id outside 0 .. kSavedIdLimit or one the room
// already holds); what was read stays in the room, which the caller frees.
const char* LayerDeserialise(CRoom* room, BufferRecordReader& in);
