/*
 * Finds an event's code index by following its first action offset, at +8, to the action record.
 */
#include "core/data_image/event_record.h"

namespace {

constexpr uint32_t ActionCodeIndex = 32;

}  // namespace

std::optional<int32_t> EventRecord_FirstCodeIndex(const DataImageReader& reader, uint32_t record)
{
    if (reader.Count(record + 4, 4, "action count") == 0) return std::nullopt;
    // The size reaches just past the code index: 32 + 4 = 36 bytes.
    const uint32_t action = reader.RecordRef(record + 8, ActionCodeIndex + 4, "action");
    return reader.I32(action + ActionCodeIndex, "code index");
}
