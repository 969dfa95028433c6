// The URL parser: an optional "ws://" or "wss://", a host, an optional decimal port and a path.
#include "net/websocket/websocket_url.h"

// Walks the text from left to right: scheme, host, port, path. The result is gathered in a local
// and copied to url only at the end, so a failed parse leaves url as it was and writes only error.
// With secureByDefault false, "example.com:8080/chat" gives secure 0, port 8080 and path "/chat".
bool ParseWebSocketUrl(const std::string& text, bool secureByDefault, WebSocketUrl* url, std::string* error)
{
    auto fail = [&] {
        *error = "Invalid WebSocket URL '" + text + "'";
        return false;
    };
    WebSocketUrl parsed;
    parsed.secure = secureByDefault ? 1 : 0;
    size_t hostStart = 0;
    if (text.size() >= 3) {
        size_t schemeEnd = text.find("://");
        if (schemeEnd != std::string::npos) {
            std::string scheme = text.substr(0, schemeEnd);
            if (scheme == "ws") parsed.secure = 0;
            else if (scheme == "wss") parsed.secure = 1;
            else return fail();
            hostStart = schemeEnd + 3;
        }
    }
    size_t hostEnd = text.find_first_of(":/", hostStart);
    if (hostEnd == std::string::npos) hostEnd = text.size();
    if (hostEnd == hostStart) return fail();
    parsed.host = text.substr(hostStart, hostEnd - hostStart);
    size_t cursor = hostEnd;
    parsed.port = parsed.secure ? 443 : 80;
    if (cursor < text.size() && text[cursor] == ':') {
        ++cursor;
        uint32_t port = 0;
        size_t digits = 0;
        while (cursor < text.size() && text[cursor] >= '0' && text[cursor] <= '9') {
            port = port * 10 + uint32_t(text[cursor] - '0');
            // Checked after each digit so that a long run of them cannot overflow port, which is
            // at most 65535 before each multiplication.
            if (port > 65535) return fail();
            ++cursor;
            ++digits;
        }
        if (digits == 0) return fail();
        parsed.port = uint16_t(port);
    }
    if (cursor == text.size()) {
        parsed.path = "/";
    } else {
        // Whatever follows the host or port must be a path, so "host:80x" fails here.
        if (text[cursor] != '/') return fail();
        parsed.path = text.substr(cursor);
    }
    *url = parsed;
    return true;
}
