// The debugger's packets as the link reads and answers them. A packet's fields are read through a
// cursor that never passes the packet's end: a read past it answers 0 and marks the reader short,
// and every count taken from a packet is first bounded by the bytes that could hold its entries.
// A reply grows only by what is written into it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The header of a debugger packet: magic, the word 44, the total length, the command.
constexpr uint32_t kDebugPacketCommandOffset = 12;
// Where the argument (or the command's data) starts.
constexpr uint32_t kDebugPacketDataOffset = 16;

class DebugPacketReader {
public:
    DebugPacketReader(const uint8_t* bytes, size_t length) : bytes_(bytes), length_(length) {}

    uint32_t U32();
    int32_t S32() { return int32_t(U32()); }
    uint64_t U64();
    double F64();
    // `count` bytes as they stand; empty (and short) when fewer are left.
    std::string Bytes(uint32_t count);
    // A count of entries of at least `entrySize` bytes each: the count read, or the most the bytes
    // left can hold when it claims more.
    uint32_t Count(uint32_t entrySize);
    void Skip(size_t count);

    size_t Left() const { return length_ - at_; }
    size_t Position() const { return at_; }
    // A read ran past the packet's end.
    bool Short() const { return short_; }

private:
    const uint8_t* bytes_;
    size_t length_;
    size_t at_ = 0;
    bool short_ = false;
};

class DebugReply {
public:
    explicit DebugReply(std::vector<uint8_t>& bytes) : bytes_(bytes) {}

    // Rewinds the buffer and writes the header {0xBE11C0DE, length to come}, then the command
    // unless `command` is negative.
    void Begin(int64_t command);
    // Writes the total length at offset 4.
    void Finish();

    void U8(uint8_t value) { bytes_.push_back(value); }
    void U16(uint16_t value);
    void U32(uint32_t value);
    void S32(int32_t value) { U32(uint32_t(value)); }
    void U64(uint64_t value);
    void F32(float value);
    void F64(double value);
    // A u32 byte count (the text's length plus one), the text, a zero byte.
    void String(const std::string& text);
    void Raw(const void* data, size_t size);
    // A u32 to be filled in later: its offset.
    size_t ReserveU32();
    void PatchU32(size_t offset, uint32_t value);

    size_t Size() const { return bytes_.size(); }
    const std::vector<uint8_t>& Bytes() const { return bytes_; }

private:
    std::vector<uint8_t>& bytes_;
};
