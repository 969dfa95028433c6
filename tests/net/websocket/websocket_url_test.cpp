/*
 * Checks that a WebSocket URL is split into security, host, port and path with defaults filled in,
 * and that malformed ones are refused with an error quoting the input.
 */
#include "net/websocket/websocket_url.h"

#include <gtest/gtest.h>

namespace {

struct UrlCase {
    const char* text;
    bool secureDefault;
    int32_t secure;
    const char* host;
    uint16_t port;
    const char* path;
};

TEST(WebSocketUrl, TakesApartSchemeHostPortAndPath)
{
    const UrlCase cases[] = {
        {"ws://h:8080/chat", false, 0, "h", 8080, "/chat"},
        {"ws://h:8080", false, 0, "h", 8080, "/"},
        {"wss://h", false, 1, "h", 443, "/"},
        {"h:99", true, 1, "h", 99, "/"},
        {"ws://h?x", true, 0, "h?x", 80, "/"},
        {"ab", false, 0, "ab", 80, "/"},
        {"ws://127.0.0.1:65535/a/b?c", true, 0, "127.0.0.1", 65535, "/a/b?c"},
    };
    for (const UrlCase& c : cases) {
        SCOPED_TRACE(c.text);
        WebSocketUrl url;
        std::string error;
        ASSERT_TRUE(ParseWebSocketUrl(c.text, c.secureDefault, &url, &error)) << error;
        EXPECT_EQ(url.secure, c.secure);
        EXPECT_EQ(url.host, c.host);
        EXPECT_EQ(url.port, c.port);
        EXPECT_EQ(url.path, c.path);
    }
}

TEST(WebSocketUrl, RefusesWhatIsNoWebSocketUrl)
{
    // 70000 is refused because a port must fit 16 bits.
    for (const char* text : {"xs://h/", "://h/", "ws://:80/", "ws://h:/", "ws://h:70000/", "ws://h:80x", "", "ws://"}) {
        SCOPED_TRACE(text);
        WebSocketUrl url;
        std::string error;
        EXPECT_FALSE(ParseWebSocketUrl(text, false, &url, &error));
        EXPECT_EQ(error, std::string("Invalid WebSocket URL '") + text + "'");
    }
}

}  // namespace
