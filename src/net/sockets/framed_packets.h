// The framed packet (a 12-byte little-endian header: magic, header size, payload length), the
// messages of the connection handshake, and the splitter that finds packets in a received stream.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

constexpr uint32_t kFramedMagic = 0xDEADC0DE;
constexpr uint32_t kFramedHeaderSize = 12;
constexpr uint32_t kDebuggerMagic = 0xBE11C0DE;
constexpr uint32_t kDebuggerHeaderWord = 44;
// A header that claims more than this (payload for a framed packet, the whole for a debugger one) ends the connection instead of waiting for the bytes.
constexpr uint64_t kPacketLengthLimit = 16ull << 20;

// The greeting a framed server sends first: the text and its zero byte.
constexpr char kHandshakeGreeting[] = "VL:Studio-Connect";
constexpr size_t kHandshakeGreetingSize = sizeof kHandshakeGreeting;  // 18
constexpr uint32_t kLoginWords[3] = {0xCAFEBABE, 0xDEADB00B, 16};
constexpr size_t kLoginSize = 16;
constexpr uint32_t kReplyWords[3] = {0xDEAFBEAD, 0xF00DBEEB, 12};
constexpr size_t kReplySize = 12;
constexpr char kFarewell[] = {'V', 'L', ':', 'B', 'Y', 'E'};

void FramedHeader_Write(uint8_t header[kFramedHeaderSize], uint32_t payloadLength);
// The 16-byte login; its fourth word is not read by the server and goes as 0.
void Login_Write(uint8_t login[kLoginSize]);
void Reply_Write(uint8_t reply[kReplySize]);
// Whether the bytes begin with the three login words.
bool Login_Matches(const uint8_t* bytes, size_t length);

// One packet the splitter found. A framed packet's payload follows its header; any other packet
// (debugger or without a known header) is handed on whole.
struct SplitPacket {
    const uint8_t* bytes;
    uint32_t length;
    bool framed;
    const uint8_t* Payload() const { return framed ? bytes + kFramedHeaderSize : bytes; }
    uint32_t PayloadLength() const { return framed ? length - kFramedHeaderSize : length; }
};

struct SplitResult {
    bool refused = false;        // a header claimed more than kPacketLengthLimit
    uint64_t refusedLength = 0;  // the length word it carried
};

// A datagram as one packet: framed when it starts with a framed header, its payload then cut to
// what the header claims and the datagram holds.
SplitPacket DatagramPacket(const uint8_t* bytes, uint32_t length);

// Hands every whole packet of `pending` followed by the new bytes to `deliver`, in order, and
// keeps an incomplete last packet in `pending` for the next call. On a refused claim the pending
// bytes are dropped: the caller ends the connection.
SplitResult SplitPackets(std::vector<uint8_t>& pending, const uint8_t* bytes, size_t length,
                         const std::function<void(const SplitPacket&)>& deliver);
