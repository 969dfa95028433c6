// The WebSocket readers: the frame reader that both ends of a connection use, and the client's
// check of the server's upgrade response.
#include "fuzz/entries/reader_entries.h"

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
    // The response as it grows: each prefix must give an answer no later than the whole does.
    const std::string key = "dGhlIHNhbXBsZSBub25jZQ==";
    UpgradeResponse whole = WebSocketUpgrade_ParseResponse(bytes.data(), bytes.size(), key);
    if (whole.outcome != UpgradeParse::NeedMore && whole.headerLength > bytes.size()) std::abort();
    UpgradeResponse half = WebSocketUpgrade_ParseResponse(bytes.data(), bytes.size() / 2, key);
    if (half.outcome != UpgradeParse::NeedMore && whole.outcome == UpgradeParse::NeedMore) std::abort();
}
