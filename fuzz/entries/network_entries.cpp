// The network readers: the packet splitter of framed streams, the frame reader that both ends of a connection use, both sides'
// reading of the WebSocket upgrade, and the receiver of reliable datagrams.
#include "fuzz/entries/reader_entries.h"

#include "net/sockets/framed_packets.h"
#include "net/sockets/reliable_udp.h"
#include "net/websocket/websocket_frame.h"
#include "net/websocket/websocket_upgrade.h"

#include <algorithm>
#include <cstdlib>

void FuzzRead_WebSocketFrames(std::span<const uint8_t> bytes)
{
    // The bytes arrive in pieces, as reads from a socket would bring them: the first byte of each
    // piece gives its length.
    WebSocketFrameReader reader;
    WebSocketEvent event;
    size_t cursor = 0;
    while (cursor < bytes.size()) {
        size_t length = std::min<size_t>(bytes[cursor], bytes.size() - cursor - 1);
        reader.Feed(bytes.data() + cursor + 1, length);
        cursor += 1 + length;
        while (reader.Next(&event)) {
            if (event.payload.size() > kWebSocketMessageCap) std::abort();
            if (event.kind != WebSocketEvent::Message && event.kind != WebSocketEvent::Failure &&
                event.payload.size() > kWebSocketControlCap)
                std::abort();
        }
    }
}

void FuzzRead_WebSocketUpgrade(std::span<const uint8_t> bytes)
{
    // The server's response and the client's request as they grow: each prefix must give an answer
    // no later than the whole does.
    const std::string key = "dGhlIHNhbXBsZSBub25jZQ==";
    UpgradeResponse whole = WebSocketUpgrade_ParseResponse(bytes.data(), bytes.size(), key);
    if (whole.outcome != UpgradeParse::NeedMore && whole.headerLength > bytes.size()) std::abort();
    UpgradeResponse half = WebSocketUpgrade_ParseResponse(bytes.data(), bytes.size() / 2, key);
    if (half.outcome != UpgradeParse::NeedMore && whole.outcome == UpgradeParse::NeedMore) std::abort();

    UpgradeRequest request = WebSocketUpgrade_ParseRequest(bytes.data(), bytes.size());
    if (request.outcome != UpgradeParse::NeedMore && request.headerLength > bytes.size()) std::abort();
    if (request.outcome == UpgradeParse::Accepted && request.key.size() >= request.headerLength) std::abort();
    UpgradeRequest start = WebSocketUpgrade_ParseRequest(bytes.data(), bytes.size() / 2);
    if (start.outcome != UpgradeParse::NeedMore && request.outcome == UpgradeParse::NeedMore) std::abort();
}

void FuzzRead_FramedPackets(std::span<const uint8_t> bytes)
{
    // Receives in pieces, each led by its length: every byte fed is delivered once or held, and a
    // delivered framed packet always holds its whole header.
    std::vector<uint8_t> pending;
    uint64_t fed = 0;
    uint64_t delivered = 0;
    size_t cursor = 0;
    while (cursor < bytes.size()) {
        size_t length = std::min<size_t>(bytes[cursor], bytes.size() - cursor - 1);
        fed += length;
        SplitResult result = SplitPackets(pending, bytes.data() + cursor + 1, length, [&](const SplitPacket& packet) {
            if (packet.framed && packet.length < kFramedHeaderSize) std::abort();
            if (packet.PayloadLength() > kPacketLengthLimit) std::abort();
            delivered += packet.length;
        });
        cursor += 1 + length;
        if (result.refused) {
            if (result.refusedLength <= kPacketLengthLimit || !pending.empty()) std::abort();
            fed = delivered = 0;
            continue;
        }
        if (delivered + pending.size() != fed) std::abort();
    }
    // The whole input as one datagram: a framed one never claims more than it holds.
    SplitPacket datagram = DatagramPacket(bytes.data(), uint32_t(bytes.size()));
    if (datagram.length > bytes.size() || (datagram.framed && datagram.length < kFramedHeaderSize)) std::abort();
}

void FuzzRead_ReliableUdp(std::span<const uint8_t> bytes)
{
    // Datagrams in a list, each led by its length, from one peer to socket 0, with resends to that
    // peer queued first: a datagram is dropped or its payload starts inside it, and nothing it
    // carries adds a resend. Socket 0 holds no socket, so an acknowledgement flush sends nothing.
    for (uint32_t sequence = 1; sequence <= 8; ++sequence) {
        uint8_t packet[kReliableHeaderSize] = {};
        packet[8] = uint8_t(sequence);
        ReliableUdp_QueueResend(0, "127.0.0.1", 9, packet, sizeof packet, sequence);
    }
    size_t cursor = 0;
    while (cursor < bytes.size()) {
        size_t length = std::min<size_t>(bytes[cursor], bytes.size() - cursor - 1);
        int64_t start = ReliableReceive(0, bytes.data() + cursor + 1, uint32_t(length), "127.0.0.1", 9);
        if (start > int64_t(length) || (start >= 0 && start != kReliableHeaderSize && start != kReliableUnsequencedHeaderSize))
            std::abort();
        if (ReliableUdp_QueuedResends() > 8) std::abort();
        cursor += 1 + length;
    }
    ReliableUdp_Reset();
}
