// The client's side of the upgrade. Header names in a response are matched without regard to case,
// as HTTP has them; "Connection" may list other tokens beside "Upgrade".
#include "net/websocket/websocket_upgrade.h"

#include "core/collections/sha1.h"
#include "core/text/base64.h"
#include "net/websocket/websocket_url.h"
#include "platform/net/net_socket.h"

#include <cctype>
#include <cstring>
#include <string_view>

namespace {

constexpr const char* kGuid = "258EAFA5-E914-47DA-95CA-C5AB0DC85B11";

std::string Base64(const uint8_t* bytes, size_t length)
{
    char text[64];
    base64_encode(bytes, length, text, sizeof text);
    return text;
}

bool EqualNoCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
    return true;
}

std::string_view Trim(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

// Whether a comma-separated header value lists the token.
bool ListsToken(std::string_view value, std::string_view token)
{
    while (!value.empty()) {
        size_t comma = value.find(',');
        if (EqualNoCase(Trim(value.substr(0, comma)), token)) return true;
        if (comma == std::string_view::npos) break;
        value.remove_prefix(comma + 1);
    }
    return false;
}

}  // namespace

std::string WebSocketUpgrade_AcceptFor(const std::string& key)
{
    Sha1Context context;
    Sha1_Reset(&context);
    Sha1_Input(&context, key.data(), key.size());
    Sha1_Input(&context, kGuid, std::strlen(kGuid));
    uint8_t digest[20] = {};
    if (Sha1_Result(&context)) {
        // The digest is the five words big-endian, whatever the host's order.
        for (int word = 0; word < 5; ++word)
            for (int byte = 0; byte < 4; ++byte) digest[word * 4 + byte] = uint8_t(context.hash[word] >> (24 - 8 * byte));
    }
    return Base64(digest, sizeof digest);
}

std::string WebSocketUpgrade_NewKey()
{
    uint8_t nonce[16] = {};
    NetRandomBytes(nonce, sizeof nonce);
    return Base64(nonce, sizeof nonce);
}

std::string WebSocketUpgrade_ClientRequest(const WebSocketUrl& url, const std::string& key, const std::string& subProtocol)
{
    std::string host = url.host.find(':') != std::string::npos ? "[" + url.host + "]" : url.host;
    bool defaultPort = url.port == (url.secure ? 443 : 80);
    std::string request = "GET " + url.path + " HTTP/1.1\r\n";
    request += "Host: " + host + (defaultPort ? "" : ":" + std::to_string(url.port)) + "\r\n";
    request += "Upgrade: websocket\r\nConnection: Upgrade\r\n";
    request += "Sec-WebSocket-Key: " + key + "\r\nSec-WebSocket-Version: 13\r\n";
    if (!subProtocol.empty()) request += "Sec-WebSocket-Protocol: " + subProtocol + "\r\n";
    request += "User-Agent: Vellum\r\n\r\n";
    return request;
}

UpgradeResponse WebSocketUpgrade_ParseResponse(const uint8_t* bytes, size_t length, const std::string& key)
{
    UpgradeResponse response;
    std::string_view text(reinterpret_cast<const char*>(bytes), length);
    size_t end = text.find("\r\n\r\n");
    if (end == std::string_view::npos || end + 4 > kWebSocketUpgradeCap) {
        if (length >= kWebSocketUpgradeCap) {
            response.outcome = UpgradeParse::Refused;
            response.failure = "response too large";
        }
        return response;
    }
    response.headerLength = end + 4;
    response.outcome = UpgradeParse::Refused;
    std::string_view head = text.substr(0, end + 2);
    size_t lineEnd = head.find("\r\n");
    std::string_view status = head.substr(0, lineEnd);
    if (status.size() < 12 || status.substr(0, 5) != "HTTP/" || status.find(' ') == std::string_view::npos ||
        status.substr(status.find(' ') + 1, 3) != "101") {
        response.failure = "no 101 response: " + std::string(status);
        response.wrongStatus = true;
        return response;
    }
    bool upgrade = false, connection = false, accepted = false;
    std::string expected = WebSocketUpgrade_AcceptFor(key);
    size_t cursor = lineEnd + 2;
    while (cursor < head.size()) {
        size_t next = head.find("\r\n", cursor);
        std::string_view line = head.substr(cursor, next - cursor);
        cursor = next + 2;
        size_t colon = line.find(':');
        if (colon == std::string_view::npos) continue;
        std::string_view name = Trim(line.substr(0, colon));
        std::string_view value = Trim(line.substr(colon + 1));
        if (EqualNoCase(name, "Upgrade")) upgrade = EqualNoCase(value, "websocket");
        else if (EqualNoCase(name, "Connection")) connection = ListsToken(value, "Upgrade");
        else if (EqualNoCase(name, "Sec-WebSocket-Accept")) accepted = value == expected;
    }
    if (!upgrade) response.failure = "no 'Upgrade: websocket'";
    else if (!connection) response.failure = "no 'Connection: Upgrade'";
    else if (!accepted) response.failure = "wrong Sec-WebSocket-Accept";
    else response.outcome = UpgradeParse::Accepted;
    return response;
}
