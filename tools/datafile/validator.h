// Walks a data file with bounds checks on every field, reference, count and text, and reports
// the first fault with its chunk, record, field and offset. The builder checks its own output
// with it; test fixtures use it on files they damage on purpose.
// It refuses what the loader could not read safely: references outside the chunk data, counts
// larger than their chunk, records that two places share where the loader rewrites them in place,
// and rooms, layers, layer assets, objects and events that two slots reach.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace datafile {

struct DataFileFault {
    std::string chunk;    // the chunk tag, or "FORM" for the container
    std::string record;   // e.g. "room 0, layer 1"; empty for fields of the chunk itself
    std::string field;
    uint32_t offset = 0;  // file offset of the field
    std::string problem;

    // "ROOM, room 0, instance 1: field object at 0x20c: <problem>"
    std::string Message() const;
};

// Checks the container, then the header, then every chunk in file order, then the links between
// chunks. A chunk the validator has no check for is refused, as is a chunk that appears twice.
std::optional<DataFileFault> ValidateDataFile(std::span<const uint8_t> image);

// The data of a chunk inside a file whose container is sound.
struct ChunkLocation {
    uint32_t header = 0;  // offset of the tag
    uint32_t data = 0;    // offset of the first data byte
    uint32_t length = 0;
};

std::optional<ChunkLocation> FindChunk(std::span<const uint8_t> image, std::string_view tag);

}  // namespace datafile
