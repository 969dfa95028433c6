// One event record of the game data, as the object event lists and the timelines' moments store
// it: {subtype; action count; action offsets}, each action a record whose code index lies at +32.
// Only the first action counts: the runner keeps one code index per event. Read by the object and
// timeline chunk readers.
#pragma once

#include "core/data_image/data_image_reader.h"

#include <cstdint>
#include <optional>

constexpr uint32_t EventRecordSize = 8;  // subtype and action count; the action offsets follow

// The code index of the first action of the event record at `record`, which must lie in the
// chunk; none when the record lists no action.
std::optional<int32_t> EventRecord_FirstCodeIndex(const DataImageReader& reader, uint32_t record);
