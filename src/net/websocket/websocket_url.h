// ws:// and wss:// URLs as the WebSocket client and the socket layer take them apart.
#pragma once

#include <cstdint>
#include <string>

struct WebSocketUrl {
    int32_t secure = 0;  // 0 for "ws", 1 for "wss"
    std::string host;
    uint16_t port = 0;
    std::string path;  // starts with "/"
};

// False, with "Invalid WebSocket URL '<text>'" in error, when the text is no WebSocket URL. A text
// without a scheme takes secureByDefault.
bool ParseWebSocketUrl(const std::string& text, bool secureByDefault, WebSocketUrl* url, std::string* error);
