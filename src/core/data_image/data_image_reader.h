// The one bounded reader over the game data image. Every chunk reader reads its fields through
// it: each offset, length, count and text is checked against the image (or the chunk) before use,
// and a fault ends the load with a DataFileError naming the chunk, record, field and offset.
// Invariant: a value returned by the reader lies wholly inside the image, so callers may keep and
// use it in place for as long as the image lives.
#pragma once

#include "core/collections/little_endian.h"

#include <cstdint>
#include <string>

// Where a chunk lies in the image: offsets from the first byte of the file. A kept chunk with
// tag 0 means the file had none.
struct DataChunk {
    uint32_t tag = 0;     // four ASCII bytes read as a little-endian u32
    uint32_t header = 0;  // offset of the tag
    uint32_t data = 0;    // offset of the first data byte
    uint32_t length = 0;

    uint32_t End() const { return data + length; }
    bool Contains(uint32_t at, uint64_t bytes) const { return at >= data && at <= End() && bytes <= End() - at; }
};

// Thrown by the reader when the file is bad; the pass that runs the reader catches it, prints the
// message and fails the load.
struct DataFileError {
    std::string message;
};

constexpr uint32_t ChunkTag(const char (&text)[5])
{
    return uint32_t(uint8_t(text[0])) | uint32_t(uint8_t(text[1])) << 8 | uint32_t(uint8_t(text[2])) << 16 |
           uint32_t(uint8_t(text[3])) << 24;
}

// The tag as four printable characters ('?' for any other byte).
std::string ChunkTagText(uint32_t tag);

class DataImageReader {
public:
    DataImageReader(uint8_t* image, uint32_t size, const DataChunk& chunk) : image_(image), size_(size), chunk_(chunk) {}

    uint8_t* Image() const { return image_; }
    uint32_t Size() const { return size_; }
    const DataChunk& Chunk() const { return chunk_; }

    // Names the record that later faults belong to ("variable 3"); a null kind names none.
    void SetRecord(const char* kind, uint32_t index)
    {
        recordKind_ = kind;
        recordIndex_ = index;
    }

    // [at, at + bytes) must lie inside the image, or inside `region` for NeedIn.
    void Need(uint32_t at, uint64_t bytes, const char* field) const;
    void NeedIn(const DataChunk& region, uint32_t at, uint64_t bytes, const char* field) const;
    // [at, at + bytes) must lie inside this chunk's data.
    void NeedInChunk(uint32_t at, uint64_t bytes, const char* field) const { NeedIn(chunk_, at, bytes, field); }

    // A field of this chunk's data.
    template <LittleEndianField T>
    T Read(uint32_t at, const char* field) const
    {
        NeedInChunk(at, sizeof(T), field);
        return LittleEndian_Read<T>(image_ + at);
    }
    uint32_t U32(uint32_t at, const char* field) const { return Read<uint32_t>(at, field); }
    int32_t I32(uint32_t at, const char* field) const { return Read<int32_t>(at, field); }

    // The u32 count at `at`, whose elements of `elementSize` bytes must fit in the rest of the chunk.
    uint32_t Count(uint32_t at, uint64_t elementSize, const char* field) const;

    // The offset stored at `at` of a record of `recordSize` bytes inside this chunk; 0 is refused.
    uint32_t RecordRef(uint32_t at, uint64_t recordSize, const char* field) const;

    // The text that the reference at `at` points to: a NUL must end it inside the image. Text
    // refuses 0; OptionalText answers null for it.
    const char* Text(uint32_t at, const char* field) const;
    const char* OptionalText(uint32_t at, const char* field) const;
    // The text starting at `text`, for a reference read from the field at `reportAt`.
    const char* TextAt(uint32_t text, uint32_t reportAt, const char* field) const;

    [[noreturn]] void Fail(uint32_t at, const char* field, const char* format, ...) const
        __attribute__((format(printf, 4, 5)));

private:
    uint8_t* image_;
    uint32_t size_;
    DataChunk chunk_;
    const char* recordKind_ = nullptr;
    uint32_t recordIndex_ = 0;
};
