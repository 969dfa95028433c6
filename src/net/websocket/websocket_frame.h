// WebSocket frames (RFC 6455): the encoder of single final frames, and one reader of frames shared
// by the client (the server's unmasked frames) and the server side (the clients' masked frames; an
// unmasked one is taken too). The reader collects fragments into whole messages and refuses what
// would overrun its limits instead of trusting lengths from the wire.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The largest frame or collected message either side takes.
constexpr uint64_t kWebSocketMessageCap = uint64_t(16) << 20;
// The largest payload of a control frame.
constexpr uint64_t kWebSocketControlCap = 125;

enum WebSocketOpcode : uint8_t {
    WebSocketOp_Continuation = 0x0,
    WebSocketOp_Text = 0x1,
    WebSocketOp_Binary = 0x2,
    WebSocketOp_Close = 0x8,
    WebSocketOp_Ping = 0x9,
    WebSocketOp_Pong = 0xA,
};

// The header size of a frame with this payload length: 2, 4 or 10, plus 4 when masked.
size_t WebSocketFrame_HeaderSize(uint64_t length, bool masked);

// Writes one final frame (text or binary) into buffer, whose capacity is *size. False when it does
// not fit, with the size needed in *size; else true with the frame's size. A masked frame takes a
// fresh random key.
bool WebSocketFrame_Encode(uint8_t* buffer, size_t* size, const uint8_t* payload, size_t length, bool masked, bool isText);
// One final frame of any opcode, appended to out.
void WebSocketFrame_Append(std::vector<uint8_t>* out, uint8_t opcode, const uint8_t* payload, size_t length, bool masked);

struct WebSocketEvent {
    enum Kind { Message, Ping, Pong, Close, Failure } kind = Message;
    bool isText = false;
    std::vector<uint8_t> payload;  // the message, the ping's or pong's data, or the close frame's body
    int32_t closeStatus = -1;      // a close frame's status code, -1 when it carried none
    std::string failure;           // why the stream was refused
    uint8_t frameHeader = 0;       // the refused frame's first byte
    uint8_t opcode = 0;            // and its opcode
    size_t bytesLeft = 0;          // the bytes held from that frame on
};

class WebSocketFrameReader {
public:
    // Takes more bytes from the wire.
    void Feed(const uint8_t* bytes, size_t length);
    // The next event the bytes so far complete; false when more bytes are needed. After a Failure
    // or a Close the reader takes nothing more.
    bool Next(WebSocketEvent* event);
    // Bytes held that no event has consumed yet.
    size_t Buffered() const { return input_.size() - consumed_; }
    bool Stopped() const { return stopped_; }

private:
    bool Fail(WebSocketEvent* event, const char* why);
    bool FailFrame(WebSocketEvent* event, const char* why, const uint8_t* frame, size_t available);
    std::vector<uint8_t> input_;
    size_t consumed_ = 0;
    std::vector<uint8_t> message_;
    bool inMessage_ = false;
    bool messageIsText_ = false;
    bool stopped_ = false;
};
