// Reads fields of a written data file for the tests: typed little-endian reads at absolute
// offsets, texts behind references, and the data offset of a chunk.
#pragma once

#include "datafile/validator.h"

#include "core/collections/little_endian.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

struct FileView {
    std::vector<uint8_t> image;

    template <typename T>
    T Read(uint32_t at) const
    {
        if (uint64_t{at} + sizeof(T) > image.size()) throw std::out_of_range("read past the file");
        return LittleEndian_Read<T>(image.data() + at);
    }
    uint32_t U32(uint32_t at) const { return Read<uint32_t>(at); }
    int32_t I32(uint32_t at) const { return Read<int32_t>(at); }
    float F32(uint32_t at) const { return Read<float>(at); }

    void Put(uint32_t at, uint32_t value) { LittleEndian_Write(image.data() + at, value); }

    // The text a reference points at; its length word must match.
    std::string Text(uint32_t ref) const
    {
        std::string text(reinterpret_cast<const char*>(image.data() + ref));
        EXPECT_EQ(U32(ref - 4), text.size()) << text;
        return text;
    }
    std::string TextAt(uint32_t at) const { return Text(U32(at)); }

    uint32_t Chunk(const char* tag) const
    {
        std::optional<datafile::ChunkLocation> chunk = datafile::FindChunk(image, tag);
        if (!chunk) throw std::runtime_error(std::string("no chunk ") + tag);
        return chunk->data;
    }
    uint32_t ChunkLength(const char* tag) const { return datafile::FindChunk(image, tag)->length; }

    // Offset i of the list {count; offsets} at `list`.
    uint32_t Item(uint32_t list, uint32_t i) const { return U32(list + 4 + 4 * i); }
};
