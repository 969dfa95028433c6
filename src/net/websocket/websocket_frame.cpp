// The frame encoder and reader. Lengths from the wire are 64-bit and checked against the caps
// before anything is allocated or copied.
#include "net/websocket/websocket_frame.h"

#include "platform/net/net_socket.h"

#include <cstring>

// Turns payloads into wire frames and bytes from the wire back into messages. Both encoders size
// the header first and then share WriteFrame, so the size computed here must match what that
// writes. On the reading side Feed appends to input_, and Next parses from consumed_, which moves
// only past whole frames; data fragments gather in message_ until the final one. A caller feeds
// bytes, then calls Next until it returns false. A close or a failure sets stopped_, after which
// both do nothing.
size_t WebSocketFrame_HeaderSize(uint64_t length, bool masked)
{
    size_t size = length <= 125 ? 2 : length < 65536 ? 4 : 10;
    return size + (masked ? 4 : 0);
}

namespace {

// Returns the bytes written and checks no bounds: out must have room for the header size plus
// length. A masked 300-byte payload gets 0xFE (0x80 | 126) as its second byte, then 0x01 0x2C,
// then the four key bytes.
size_t WriteFrame(uint8_t* out, uint8_t opcode, const uint8_t* payload, size_t length, bool masked)
{
    size_t cursor = 0;
    out[cursor++] = uint8_t(0x80 | opcode);
    uint8_t maskBit = masked ? 0x80 : 0;
    if (length <= 125) {
        out[cursor++] = uint8_t(maskBit | length);
    } else if (length < 65536) {
        out[cursor++] = uint8_t(maskBit | 126);
        out[cursor++] = uint8_t(length >> 8);
        out[cursor++] = uint8_t(length);
    } else {
        out[cursor++] = uint8_t(maskBit | 127);
        for (int shift = 56; shift >= 0; shift -= 8) out[cursor++] = uint8_t(uint64_t(length) >> shift);
    }
    if (!masked) {
        if (length > 0) std::memcpy(out + cursor, payload, length);
        return cursor + length;
    }
    uint8_t key[4] = {};
    NetRandomBytes(key, sizeof key);
    std::memcpy(out + cursor, key, 4);
    cursor += 4;
    for (size_t i = 0; i < length; ++i) out[cursor + i] = uint8_t(payload[i] ^ key[i & 3]);
    return cursor + length;
}

}  // namespace

bool WebSocketFrame_Encode(uint8_t* buffer, size_t* size, const uint8_t* payload, size_t length, bool masked, bool isText)
{
    size_t needed = WebSocketFrame_HeaderSize(length, masked) + length;
    if (*size < needed) {
        *size = needed;
        return false;
    }
    *size = WriteFrame(buffer, isText ? WebSocketOp_Text : WebSocketOp_Binary, payload, length, masked);
    return true;
}

// The payload must not point into out, since the resize may move its storage.
void WebSocketFrame_Append(std::vector<uint8_t>* out, uint8_t opcode, const uint8_t* payload, size_t length, bool masked)
{
    size_t start = out->size();
    out->resize(start + WebSocketFrame_HeaderSize(length, masked) + length);
    WriteFrame(out->data() + start, opcode, payload, length, masked);
}

void WebSocketFrameReader::Feed(const uint8_t* bytes, size_t length)
{
    if (stopped_ || length == 0) return;
    // Dropping consumed bytes only once they are at least half the buffer means an erase never
    // moves more bytes than it drops: with 60 of 100 consumed, 40 move.
    if (consumed_ > 0 && consumed_ >= input_.size() / 2) {
        input_.erase(input_.begin(), input_.begin() + std::ptrdiff_t(consumed_));
        consumed_ = 0;
    }
    input_.insert(input_.end(), bytes, bytes + length);
}

bool WebSocketFrameReader::Fail(WebSocketEvent* event, const char* why)
{
    *event = WebSocketEvent{};
    event->kind = WebSocketEvent::Failure;
    event->failure = why;
    stopped_ = true;
    input_.clear();
    consumed_ = 0;
    message_.clear();
    return true;
}

bool WebSocketFrameReader::FailFrame(WebSocketEvent* event, const char* why, const uint8_t* frame, size_t available)
{
    // Read before Fail, which clears the input_ that frame points into; the fields below are set
    // after it because it resets the whole event.
    uint8_t header = frame[0];
    Fail(event, why);
    event->frameHeader = header;
    event->opcode = header & 0x0F;
    event->bytesLeft = available;
    return true;
}

bool WebSocketFrameReader::Next(WebSocketEvent* event)
{
    while (!stopped_) {
        const uint8_t* at = input_.data() + consumed_;
        size_t available = input_.size() - consumed_;
        // Returning false here or further down leaves consumed_ alone, so the next call parses the
        // same header again with more bytes behind it.
        if (available < 2) return false;
        bool final = (at[0] & 0x80) != 0;
        uint8_t opcode = at[0] & 0x0F;
        if ((at[0] & 0x70) != 0) return FailFrame(event, "reserved bits set", at, available);
        bool masked = (at[1] & 0x80) != 0;
        uint64_t length = at[1] & 0x7F;
        size_t header = 2;
        if (length == 126) {
            if (available < 4) return false;
            length = (uint64_t(at[2]) << 8) | at[3];
            header = 4;
        } else if (length == 127) {
            if (available < 10) return false;
            length = 0;
            for (int i = 0; i < 8; ++i) length = (length << 8) | at[2 + i];
            header = 10;
        }
        bool control = (opcode & 0x8) != 0;
        if (control && (length > kWebSocketControlCap || !final)) return FailFrame(event, "bad control frame", at, available);
        if (length > kWebSocketMessageCap) return FailFrame(event, "frame too large", at, available);
        if (opcode != WebSocketOp_Continuation && opcode != WebSocketOp_Text && opcode != WebSocketOp_Binary &&
            opcode != WebSocketOp_Close && opcode != WebSocketOp_Ping && opcode != WebSocketOp_Pong)
            return FailFrame(event, "unknown opcode", at, available);
        if (masked) header += 4;
        if (!control) {
            // Refused as soon as the header shows it, before waiting for a payload that may never fit.
            if (opcode == WebSocketOp_Continuation && !inMessage_) return FailFrame(event, "continuation without a message", at, available);
            if (opcode != WebSocketOp_Continuation && inMessage_) return FailFrame(event, "new message inside a fragmented one", at, available);
            size_t collected = opcode == WebSocketOp_Continuation ? message_.size() : 0;
            // The subtraction cannot wrap, as message_ never exceeds the cap. With 10 MiB
            // collected, a 7 MiB fragment is over the 6 MiB left.
            if (length > kWebSocketMessageCap - collected) return FailFrame(event, "message too large", at, available);
        }
        if (available < header || available - header < length) return false;
        const uint8_t* key = masked ? at + header - 4 : nullptr;
        const uint8_t* payload = at + header;
        // The key index restarts at 0 for each frame, so start offsets only the output when a
        // fragment joins earlier ones.
        auto unmaskInto = [&](std::vector<uint8_t>* out) {
            size_t start = out->size();
            out->insert(out->end(), payload, payload + length);
            if (key != nullptr)
                for (size_t i = 0; i < length; ++i) (*out)[start + i] ^= key[i & 3];
        };
        // Control frames leave message_ and inMessage_ alone, so a ping between two fragments does
        // not disturb the message being collected.
        if (control) {
            *event = WebSocketEvent{};
            unmaskInto(&event->payload);
            consumed_ += header + size_t(length);
            if (opcode == WebSocketOp_Ping) {
                event->kind = WebSocketEvent::Ping;
            } else if (opcode == WebSocketOp_Pong) {
                event->kind = WebSocketEvent::Pong;
            } else {
                event->kind = WebSocketEvent::Close;
                // Status 1000 arrives as 0x03 0xE8, which is 3 * 256 + 232. Both bytes also stay
                // in the payload.
                if (event->payload.size() >= 2) event->closeStatus = (int32_t(event->payload[0]) << 8) | event->payload[1];
                stopped_ = true;
            }
            return true;
        }
        if (opcode != WebSocketOp_Continuation) {
            inMessage_ = true;
            messageIsText_ = opcode == WebSocketOp_Text;
            message_.clear();
        }
        unmaskInto(&message_);
        consumed_ += header + size_t(length);
        if (final) {
            *event = WebSocketEvent{};
            event->kind = WebSocketEvent::Message;
            event->isText = messageIsText_;
            // The swap hands over the bytes without copying and leaves message_ empty, as the
            // event was just reset.
            event->payload.swap(message_);
            inMessage_ = false;
            return true;
        }
    }
    return false;
}
