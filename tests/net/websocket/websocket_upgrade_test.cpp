/*
 * Checks both ends of the WebSocket opening handshake as text: the client's request and its
 * judgement of the response, then the server's judgement of a request and its reply. Both parsers
 * are given everything received so far and answer that more is needed, that the handshake is
 * accepted, or that it is refused. One key and its matching accept value run through the tests, so
 * the two sides are held to the same calculation. On acceptance the parsers also report the
 * header's length, which tells the caller where the frames begin.
 */
#include "net/websocket/websocket_upgrade.h"
#include "net/websocket/websocket_url.h"

#include <gtest/gtest.h>

namespace {

UpgradeResponse Parse(const std::string& text, const std::string& key)
{
    return WebSocketUpgrade_ParseResponse(reinterpret_cast<const uint8_t*>(text.data()), text.size(), key);
}

// The accept values written out in the tests below belong to this key, so neither can be changed
// alone.
constexpr const char* kSampleKey = "dGhlIHNhbXBsZSBub25jZQ==";

TEST(WebSocketUpgrade, AcceptValueOfTheProtocolsSampleKey)
{
    EXPECT_EQ(WebSocketUpgrade_AcceptFor(kSampleKey), "s3pPLMBiTxaQ9kYGzzhZRbK+xOo=");
}

TEST(WebSocketUpgrade, KeysAreSixteenFreshRandomBytes)
{
    std::string first = WebSocketUpgrade_NewKey();
    // Base64 turns each started group of 3 bytes into 4 characters: 16 bytes make 6 groups, hence
    // 24.
    EXPECT_EQ(first.size(), 24u);
    EXPECT_NE(first, WebSocketUpgrade_NewKey());
}

TEST(WebSocketUpgrade, ClientRequestNamesHostPortKeyAndProtocol)
{
    WebSocketUrl url{0, "localhost", 8080, "/chat"};
    std::string request = WebSocketUpgrade_ClientRequest(url, kSampleKey, "game");
    // Searching backwards from position 0 can match only at the start, so this is a prefix check.
    // Port 8080 is not the default for an insecure URL and has to appear in Host.
    EXPECT_EQ(request.rfind("GET /chat HTTP/1.1\r\nHost: localhost:8080\r\n", 0), 0u);
    EXPECT_NE(request.find("Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n"), std::string::npos);
    EXPECT_NE(request.find("Sec-WebSocket-Protocol: game\r\n"), std::string::npos);
    EXPECT_EQ(request.substr(request.size() - 4), "\r\n\r\n");
    // An IPv6 host is put in brackets, and 443 is left out because it is the default port of a
    // secure URL.
    WebSocketUrl secure{1, "::1", 443, "/"};
    EXPECT_NE(WebSocketUpgrade_ClientRequest(secure, kSampleKey, "").find("Host: [::1]\r\n"), std::string::npos);
}

TEST(WebSocketUpgrade, ResponsesAcceptedOrRefused)
{
    const std::string accept = "Sec-WebSocket-Accept: s3pPLMBiTxaQ9kYGzzhZRbK+xOo=\r\n";
    struct Case {
        std::string text;
        UpgradeParse outcome;
        // Set when the status line is not a 101, as with the 404 and the empty status line. A 101
        // refused over its headers leaves it false, and so does a text that reaches the cap
        // without a blank line.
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
        // One case is as long as the cap, so the trace shows only its start.
        SCOPED_TRACE(c.text.substr(0, 80));
        UpgradeResponse response = Parse(c.text, kSampleKey);
        EXPECT_EQ(response.outcome, c.outcome) << response.failure;
        EXPECT_EQ(response.wrongStatus, c.wrongStatus);
    }
}

TEST(WebSocketUpgrade, FramesAfterTheBlankLineAreLeftForTheReader)
{
    // The hex escape \x02 ends where it does because 'h' is not a hex digit. The four bytes after
    // the blank line are a text frame holding "hi".
    std::string text = "HTTP/1.1 101 OK\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                       "Sec-WebSocket-Accept: s3pPLMBiTxaQ9kYGzzhZRbK+xOo=\r\n\r\n\x81\x02hi";
    UpgradeResponse response = Parse(text, kSampleKey);
    ASSERT_EQ(response.outcome, UpgradeParse::Accepted);
    // The header length includes the blank line, so just the frame is left over.
    EXPECT_EQ(text.size() - response.headerLength, 4u);
}

}  // namespace

namespace {

UpgradeRequest ParseRequest(const std::string& text)
{
    return WebSocketUpgrade_ParseRequest(reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

// A text is refused as soon as it cannot be the start of a GET request: "G" and "GE" wait for
// more, "x" does not. In a request, 'connection' in lower case counts as not sent, while the
// response test above accepts lower-case names.
TEST(WebSocketUpgradeRequest, RequestsAcceptedRefusedOrAwaited)
{
    const std::string key = "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n";
    struct Case {
        std::string text;
        UpgradeParse outcome;
        std::string failure;
    } cases[] = {
        {"GET / HTTP/1.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n" + key + "\r\n", UpgradeParse::Accepted, ""},
        {"GET / HTTP/1.1\r\nUpgrade: websocket\r\nConnection: keep-alive, Upgrade\r\n" + key + "\r\n", UpgradeParse::Accepted, ""},
        {"GET / HTTP/1.1\r\nUpgrade: websocket\r\nconnection: Upgrade\r\n" + key + "\r\n", UpgradeParse::Refused,
         "'Connection' was not sent"},
        {"GET / HTTP/1.1\r\nUpgrade: websocket\r\nConnection: keep-alive\r\n" + key + "\r\n", UpgradeParse::Refused,
         "'Connection' does not contain 'Upgrade'"},
        {"GET / HTTP/1.1\r\nUpgrade: h2c\r\nConnection: Upgrade\r\n" + key + "\r\n", UpgradeParse::Refused,
         "'Upgrade' is not 'websocket'"},
        {"GET / HTTP/1.1\r\nConnection: Upgrade\r\n" + key + "\r\n", UpgradeParse::Refused, "'Upgrade' was not sent"},
        {"GET / HTTP/1.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n\r\n", UpgradeParse::Refused,
         "'Sec-WebSocket-Key' was not sent"},
        // A line that ends at its ':' has an empty value, not the next line's start.
        {"GET / HTTP/1.1\r\nConnection:\r\nUpgrade websocket\r\n" + key + "\r\n", UpgradeParse::Refused,
         "'Connection' does not contain 'Upgrade'"},
        {"GET / HTTP/1.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n", UpgradeParse::NeedMore, ""},
        {"GE", UpgradeParse::NeedMore, ""},
        {"POST / HTTP/1.1\r\n\r\n", UpgradeParse::Refused, kUpgradeNotHttp},
        {"G", UpgradeParse::NeedMore, ""},
        {"x", UpgradeParse::Refused, kUpgradeNotHttp},
        {"GET " + std::string(kWebSocketUpgradeCap, 'x'), UpgradeParse::Refused, "request too large"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.substr(0, 80));
        UpgradeRequest request = ParseRequest(c.text);
        EXPECT_EQ(request.outcome, c.outcome);
        // Failure texts are compared in full, and both accepted and awaited requests must leave
        // theirs empty.
        EXPECT_EQ(request.failure, c.failure);
        if (request.outcome == UpgradeParse::Accepted) {
            EXPECT_EQ(request.key, "dGhlIHNhbXBsZSBub25jZQ==");
            // Each accepted text ends at its blank line, so the header is the whole text.
            EXPECT_EQ(request.headerLength, c.text.size());
        }
    }
}

TEST(WebSocketUpgradeRequest, ResponseCarriesTheAcceptValueOfTheKey)
{
    // The whole reply is compared, so header order and spelling are fixed too. It is the same text
    // as the first accepted case of the response test, which ties the server's output to the
    // client's parser.
    EXPECT_EQ(WebSocketUpgrade_ServerResponse("dGhlIHNhbXBsZSBub25jZQ=="),
              "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
              "Sec-WebSocket-Accept: s3pPLMBiTxaQ9kYGzzhZRbK+xOo=\r\n\r\n");
}

}  // namespace
