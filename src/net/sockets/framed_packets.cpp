// Packet lengths are worked out in 64 bits: a header's length word near 2^32 must not wrap into a
// short packet that reads past the bytes, and a debugger header shorter than itself must not stop
// the cursor from moving.
#include "net/sockets/framed_packets.h"

#include <cstring>

#include "core/collections/little_endian.h"

namespace {

uint32_t ReadWord(const uint8_t* bytes)
{
    return LittleEndian_Read<uint32_t>(bytes);
}

void WriteWord(uint8_t* out, uint32_t value)
{
    LittleEndian_Write<uint32_t>(out, value);
}

void WriteWords(uint8_t* out, const uint32_t (&words)[3])
{
    for (int i = 0; i < 3; ++i) WriteWord(out + 4 * i, words[i]);
}

// The whole length of the packet at the start of the bytes, header included; 0 when the bytes
// carry no packet header (the remainder is then one packet).
uint64_t PacketLength(const uint8_t* bytes, size_t left, bool* framed)
{
    *framed = false;
    if (left < kFramedHeaderSize) return 0;
    uint32_t magic = ReadWord(bytes);
    uint32_t second = ReadWord(bytes + 4);
    uint32_t third = ReadWord(bytes + 8);
    if (magic == kFramedMagic && second == kFramedHeaderSize) {
        *framed = true;
        return uint64_t(kFramedHeaderSize) + third;
    }
    if (magic == kDebuggerMagic && second == kDebuggerHeaderWord && third >= kFramedHeaderSize) return third;
    return 0;
}

// Whether fewer than 12 bytes are the start of a packet header, cut by where a receive ended.
bool IsHeaderStart(const uint8_t* bytes, size_t left)
{
    uint8_t headers[2][8];
    WriteWord(headers[0], kFramedMagic);
    WriteWord(headers[0] + 4, kFramedHeaderSize);
    WriteWord(headers[1], kDebuggerMagic);
    WriteWord(headers[1] + 4, kDebuggerHeaderWord);
    size_t compared = left < 8 ? left : 8;
    for (const uint8_t* header : headers)
        if (std::memcmp(bytes, header, compared) == 0) return true;
    return false;
}

}  // namespace

void FramedHeader_Write(uint8_t header[kFramedHeaderSize], uint32_t payloadLength)
{
    WriteWords(header, {kFramedMagic, kFramedHeaderSize, payloadLength});
}

void Login_Write(uint8_t login[kLoginSize])
{
    WriteWords(login, kLoginWords);
    WriteWord(login + 12, 0);
}

void Reply_Write(uint8_t reply[kReplySize])
{
    WriteWords(reply, kReplyWords);
}

bool Login_Matches(const uint8_t* bytes, size_t length)
{
    return length >= 12 && ReadWord(bytes) == kLoginWords[0] && ReadWord(bytes + 4) == kLoginWords[1] &&
           ReadWord(bytes + 8) == kLoginWords[2];
}

SplitPacket DatagramPacket(const uint8_t* bytes, uint32_t length)
{
    bool framed = false;
    uint64_t packet = PacketLength(bytes, length, &framed);
    if (!framed) return SplitPacket{bytes, length, false};
    return SplitPacket{bytes, uint32_t(packet < length ? packet : length), true};
}

SplitResult SplitPackets(std::vector<uint8_t>& pending, const uint8_t* bytes, size_t length,
                         const std::function<void(const SplitPacket&)>& deliver)
{
    std::vector<uint8_t> joined;
    if (!pending.empty()) {
        joined.swap(pending);
        joined.insert(joined.end(), bytes, bytes + length);
        bytes = joined.data();
        length = joined.size();
    }
    SplitResult result;
    size_t cursor = 0;
    while (cursor < length) {
        size_t left = length - cursor;
        bool framed = false;
        uint64_t packet = PacketLength(bytes + cursor, left, &framed);
        uint64_t claimed = framed ? packet - kFramedHeaderSize : packet;
        if (claimed > kPacketLengthLimit) {
            result.refused = true;
            result.refusedLength = claimed;
            pending.clear();
            return result;
        }
        if (packet == 0 && left < kFramedHeaderSize && IsHeaderStart(bytes + cursor, left)) {
            pending.assign(bytes + cursor, bytes + length);
            return result;
        }
        if (packet == 0) packet = left;
        if (packet > left) {
            pending.assign(bytes + cursor, bytes + length);
            return result;
        }
        deliver(SplitPacket{bytes + cursor, uint32_t(packet), framed});
        cursor += size_t(packet);
    }
    return result;
}
