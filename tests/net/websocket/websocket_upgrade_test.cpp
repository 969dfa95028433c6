#include "net/websocket/websocket_upgrade.h"
#include "net/websocket/websocket_url.h"

#include <gtest/gtest.h>

namespace {

UpgradeResponse Parse(const std::string& text, const std::string& key)
{
    return WebSocketUpgrade_ParseResponse(reinterpret_cast<const uint8_t*>(text.data()), text.size(), key);
}

constexpr const char* kSampleKey = "dGhlIHNhbXBsZSBub25jZQ==";

TEST(WebSocketUpgrade, AcceptValueOfTheProtocolsSampleKey)
{
    EXPECT_EQ(WebSocketUpgrade_AcceptFor(kSampleKey), "s3pPLMBiTxaQ9kYGzzhZRbK+xOo=");
}

TEST(WebSocketUpgrade, KeysAreSixteenFreshRandomBytes)
{
    std::string first = WebSocketUpgrade_NewKey();
    EXPECT_EQ(first.size(), 24u);
    EXPECT_NE(first, WebSocketUpgrade_NewKey());
}

TEST(WebSocketUpgrade, ClientRequestNamesHostPortKeyAndProtocol)
{
    WebSocketUrl url{0, "localhost", 8080, "/chat"};
    std::string request = WebSocketUpgrade_ClientRequest(url, kSampleKey, "game");
    EXPECT_EQ(request.rfind("GET /chat HTTP/1.1\r\nHost: localhost:8080\r\n", 0), 0u);
    EXPECT_NE(request.find("Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n"), std::string::npos);
    EXPECT_NE(request.find("Sec-WebSocket-Protocol: game\r\n"), std::string::npos);
    EXPECT_EQ(request.substr(request.size() - 4), "\r\n\r\n");
    WebSocketUrl secure{1, "::1", 443, "/"};
    EXPECT_NE(WebSocketUpgrade_ClientRequest(secure, kSampleKey, "").find("Host: [::1]\r\n"), std::string::npos);
}

TEST(WebSocketUpgrade, ResponsesAcceptedOrRefused)
{
    const std::string accept = "Sec-WebSocket-Accept: s3pPLMBiTxaQ9kYGzzhZRbK+xOo=\r\n";
    struct Case {
        std::string text;
        UpgradeParse outcome;
        bool wrongStatus;
    } cases[] = {
        {"HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n" + accept + "\r\n",
         UpgradeParse::Accepted, false},
        {"HTTP/1.1 101 OK\r\nupgrade: WebSocket\r\nconnection: keep-alive, Upgrade\r\n" + accept + "\r\n",
         UpgradeParse::Accepted, false},
        {"HTTP/1.1 101 OK\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n", UpgradeParse::NeedMore, false},
        {"HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n", UpgradeParse::Refused, true},
        {"HTTP/1.1 101 OK\r\nConnection: Upgrade\r\n" + accept + "\r\n", UpgradeParse::Refused, false},
        {"HTTP/1.1 101 OK\r\nUpgrade: websocket\r\nConnection:\r\n" + accept + "\r\n", UpgradeParse::Refused, false},
        {"HTTP/1.1 101 OK\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Accept: LE96sxZPYsAGRvaQRVk4z+rEvrI=\r\n\r\n",
         UpgradeParse::Refused, false},
        {"HTTP/1.1 101 OK\r\nUpgrade:\r\n\r\n", UpgradeParse::Refused, false},
        {"\r\n\r\n", UpgradeParse::Refused, true},
        {std::string(kWebSocketUpgradeCap, 'x'), UpgradeParse::Refused, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.substr(0, 80));
        UpgradeResponse response = Parse(c.text, kSampleKey);
        EXPECT_EQ(response.outcome, c.outcome) << response.failure;
        EXPECT_EQ(response.wrongStatus, c.wrongStatus);
    }
}

TEST(WebSocketUpgrade, FramesAfterTheBlankLineAreLeftForTheReader)
{
    std::string text = "HTTP/1.1 101 OK\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                       "Sec-WebSocket-Accept: s3pPLMBiTxaQ9kYGzzhZRbK+xOo=\r\n\r\n\x81\x02hi";
    UpgradeResponse response = Parse(text, kSampleKey);
    ASSERT_EQ(response.outcome, UpgradeParse::Accepted);
    EXPECT_EQ(text.size() - response.headerLength, 4u);
}

}  // namespace
