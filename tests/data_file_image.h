// Byte access to data files the builder wrote, for tests that read them back, damage them on
// purpose or put them on disk: little-endian words at absolute offsets, chunks found by tag (also
// as the runtime's reader takes them) and the items of {count; offsets} lists. No bounds are
// checked: the offsets come from the test's own knowledge of the layout.
#pragma once

#include "datafile/validator.h"

#include "core/collections/little_endian.h"
#include "core/data_image/data_image_reader.h"

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

using Image = std::vector<uint8_t>;

inline void PutU32(Image& image, uint32_t at, uint32_t value) { LittleEndian_Write(image.data() + at, value); }
inline uint32_t GetU32(const Image& image, uint32_t at) { return LittleEndian_Read<uint32_t>(image.data() + at); }
inline void FixFormSize(Image& image) { PutU32(image, 4, uint32_t(image.size() - 8)); }

// Appends a chunk {tag, length, data} and mends the FORM size.
inline void AppendChunk(Image& image, const char* tag, const Image& data)
{
    image.insert(image.end(), tag, tag + 4);
    const uint32_t length = uint32_t(data.size());
    image.insert(image.end(), reinterpret_cast<const uint8_t*>(&length), reinterpret_cast<const uint8_t*>(&length) + 4);
    image.insert(image.end(), data.begin(), data.end());
    FixFormSize(image);
}

inline datafile::ChunkLocation ChunkOf(const Image& image, const char* tag)
{
    std::optional<datafile::ChunkLocation> chunk = datafile::FindChunk(image, tag);
    if (!chunk) throw std::runtime_error(std::string("no chunk ") + tag);
    return *chunk;
}

// The chunk as the runtime's reader is given it.
inline DataChunk ReaderChunkOf(const Image& image, const char (&tag)[5])
{
    const datafile::ChunkLocation chunk = ChunkOf(image, tag);
    return DataChunk{ChunkTag(tag), chunk.header, chunk.data, chunk.length};
}

// Offset i of the list {count; offsets} at `list`.
inline uint32_t ItemOf(const Image& image, uint32_t list, uint32_t i) { return GetU32(image, list + 4 + 4 * i); }

inline void WriteImageFile(const std::filesystem::path& path, const Image& image)
{
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(image.data()), std::streamsize(image.size()));
}
