// The HTTP/1.1 upgrade that opens a WebSocket connection: the client's request and its check of the
// server's 101 response, and the server's reading of the request and its 101 answer. Requests and
// responses are collected until their blank line, at most 8 KiB, and every header is read within
// its own line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

struct WebSocketUrl;

// The largest upgrade request or response either side collects.
constexpr size_t kWebSocketUpgradeCap = 8192;

// The Sec-WebSocket-Accept value for a key: SHA-1 of the key and the protocol's GUID, base64.
std::string WebSocketUpgrade_AcceptFor(const std::string& key);
// A fresh Sec-WebSocket-Key: 16 random bytes, base64.
std::string WebSocketUpgrade_NewKey();
// The client's GET request for the URL, with the sub-protocol when not empty.
std::string WebSocketUpgrade_ClientRequest(const WebSocketUrl& url, const std::string& key, const std::string& subProtocol);

enum class UpgradeParse { NeedMore, Accepted, Refused };
struct UpgradeResponse {
    UpgradeParse outcome = UpgradeParse::NeedMore;
    size_t headerLength = 0;  // bytes up to and including the blank line; frames may follow
    std::string failure;      // why it was refused
    bool wrongStatus = false;  // refused because the status was not 101
};
// Reads the server's response so far against the key the request sent.
UpgradeResponse WebSocketUpgrade_ParseResponse(const uint8_t* bytes, size_t length, const std::string& key);

// Why a server refuses an upgrade request that does not start as one (the console lists its bytes).
constexpr const char* kUpgradeNotHttp = "first packet isn't a HTTP request";

struct UpgradeRequest {
    UpgradeParse outcome = UpgradeParse::NeedMore;
    size_t headerLength = 0;  // bytes up to and including the blank line; frames may follow
    std::string key;          // the Sec-WebSocket-Key when accepted
    std::string failure;      // why it was refused
};
// Reads a client's request so far. Header names are matched with exact case; "Connection" must
// contain "Upgrade", "Upgrade" must begin with "websocket", and the key is the rest of its line.
UpgradeRequest WebSocketUpgrade_ParseRequest(const uint8_t* bytes, size_t length);
// The server's 101 response to the key, blank line included.
std::string WebSocketUpgrade_ServerResponse(const std::string& key);
