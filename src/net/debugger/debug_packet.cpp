/*
 * Reads debugger packets field by field and builds replies in a buffer the caller owns. A failed
 * read moves the cursor to the end, so later reads of one byte or more fail too, and a parser can
 * check Short() once after its last read. A reply takes Begin, the writes, then Finish, which
 * fills in the length.
 */
#include "net/debugger/debug_packet.h"

#include "core/collections/little_endian.h"
#include "net/sockets/framed_packets.h"

#include <cstring>

uint32_t DebugPacketReader::U32()
{
    if (Left() < 4) {
        at_ = length_;
        short_ = true;
        return 0;
    }
    uint32_t value = LittleEndian_Read<uint32_t>(bytes_ + at_);
    at_ += 4;
    return value;
}

uint64_t DebugPacketReader::U64()
{
    if (Left() < 8) {
        at_ = length_;
        short_ = true;
        return 0;
    }
    uint64_t value = LittleEndian_Read<uint64_t>(bytes_ + at_);
    at_ += 8;
    return value;
}

double DebugPacketReader::F64()
{
    uint64_t bits = U64();
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

std::string DebugPacketReader::Bytes(uint32_t count)
{
    if (Left() < count) {
        at_ = length_;
        short_ = true;
        return {};
    }
    std::string text(reinterpret_cast<const char*>(bytes_ + at_), count);
    at_ += count;
    return text;
}

uint32_t DebugPacketReader::Count(uint32_t entrySize)
{
    uint32_t count = U32();
    if (entrySize == 0) entrySize = 1;
    // With 20 bytes left after the count and entries of 8, a claimed 1000 becomes 2; this cut does
    // not set short_.
    size_t most = Left() / entrySize;
    return count > most ? uint32_t(most) : count;
}

void DebugPacketReader::Skip(size_t count)
{
    if (Left() < count) {
        at_ = length_;
        short_ = true;
        return;
    }
    at_ += count;
}

void DebugReply::Begin(int64_t command)
{
    bytes_.clear();
    U32(kDebuggerMagic);
    U32(0);
    if (command >= 0) U32(uint32_t(command));
}

void DebugReply::Finish()
{
    // The length includes the header, so a reply of just a command says 12; later writes would go
    // uncounted.
    if (bytes_.size() >= 8) LittleEndian_Write<uint32_t>(bytes_.data() + 4, uint32_t(bytes_.size()));
}

void DebugReply::U16(uint16_t value) { Raw(&value, sizeof value); }
void DebugReply::U32(uint32_t value) { Raw(&value, sizeof value); }
void DebugReply::U64(uint64_t value) { Raw(&value, sizeof value); }
void DebugReply::F32(float value) { Raw(&value, sizeof value); }
void DebugReply::F64(double value) { Raw(&value, sizeof value); }

void DebugReply::String(const std::string& text)
{
    // "abc" goes out as 4, the three letters, then the zero.
    U32(uint32_t(text.size() + 1));
    Raw(text.data(), text.size());
    U8(0);
}

void DebugReply::Raw(const void* data, size_t size)
{
    const auto* from = static_cast<const uint8_t*>(data);
    bytes_.insert(bytes_.end(), from, from + size);
}

size_t DebugReply::ReserveU32()
{
    // An offset stays valid when later writes reallocate the buffer; a pointer would not.
    size_t offset = bytes_.size();
    U32(0);
    return offset;
}

void DebugReply::PatchU32(size_t offset, uint32_t value)
{
    if (offset + 4 <= bytes_.size()) LittleEndian_Write<uint32_t>(bytes_.data() + offset, value);
}
