// Both sides of the upgrade. Header names in a response are matched without regard to case, as
// HTTP has them, and "Connection" may list other tokens beside "Upgrade". A request is read as
// games have always been answered: exact-case names, the value two characters after the ':'.
#include "net/websocket/websocket_upgrade.h"

#include "core/collections/sha1.h"
#include "core/text/base64.h"
#include "net/websocket/websocket_url.h"
#include "platform/net/net_socket.h"

#include <cctype>
#include <cstring>
#include <string_view>

namespace {

// Builds and checks the HTTP exchange that comes before the first frame. A client makes a key,
// puts it in the request text and hands that same key to the response parser, which recomputes the
// accept value and compares. A server parses the request, takes the key from the result and builds
// its answer from it. Both parsers expect all the bytes collected so far on each call and keep
// nothing between calls; they use HeadEnd to wait for the blank line and read headers only once it
// has come.
constexpr const char* kGuid = "258EAFA5-E914-47DA-95CA-C5AB0DC85B11";

// The buffer fits the two sizes used here: 20 digest bytes give 28 characters and a 16-byte nonce
// gives 24, which leaves room for the terminator that the conversion to std::string reads up to.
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
    // For "keep-alive, Upgrade" the first pass compares "keep-alive" and the second "Upgrade" with
    // its space trimmed. The last item has no comma, and substr with npos takes all that is left.
    while (!value.empty()) {
        size_t comma = value.find(',');
        if (EqualNoCase(Trim(value.substr(0, comma)), token)) return true;
        if (comma == std::string_view::npos) break;
        value.remove_prefix(comma + 1);
    }
    return false;
}

// Finds the blank line that ends a request's or response's head: Accepted with the head's length
// (blank line included), NeedMore while it has not come, Refused once the cap is reached without it.
UpgradeParse HeadEnd(std::string_view text, size_t* headLength)
{
    size_t end = text.find("\r\n\r\n");
    // A head of exactly 8192 bytes still passes; one byte more is refused even when its blank line
    // is in the text.
    if (end != std::string_view::npos && end + 4 <= kWebSocketUpgradeCap) {
        *headLength = end + 4;
        return UpgradeParse::Accepted;
    }
    return text.size() >= kWebSocketUpgradeCap ? UpgradeParse::Refused : UpgradeParse::NeedMore;
}

}  // namespace

std::string WebSocketUpgrade_AcceptFor(const std::string& key)
{
    Sha1Context context;
    Sha1_Reset(&context);
    // The key is hashed as the base64 text that was sent, not as the 16 bytes it encodes.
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
    // Brackets keep the colons of an IPv6 address apart from the one before the port: ::1 on port
    // 8080 becomes [::1]:8080.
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
    response.outcome = HeadEnd(text, &response.headerLength);
    if (response.outcome != UpgradeParse::Accepted) {
        if (response.outcome == UpgradeParse::Refused) response.failure = "response too large";
        return response;
    }
    // Refused from here on, so an early return has to set only the reason; the last branch below
    // is what turns it into Accepted.
    response.outcome = UpgradeParse::Refused;
    // Leaves off the blank line but keeps the last header's CRLF, so the searches for a line end
    // below always find one.
    std::string_view head = text.substr(0, response.headerLength - 2);
    size_t lineEnd = head.find("\r\n");
    std::string_view status = head.substr(0, lineEnd);
    // Twelve is the length of "HTTP/1.1 101". The code is taken from the three characters after
    // the first space, whatever version stands before it.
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
        // Names and the first two values ignore case, but the accept value is base64, where case
        // carries data, so it must match exactly.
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

UpgradeRequest WebSocketUpgrade_ParseRequest(const uint8_t* bytes, size_t length)
{
    UpgradeRequest request;
    std::string_view text(reinterpret_cast<const char*>(bytes), length);
    // Compares only as many bytes as have come, so "GE" waits for more while "PO" is refused at
    // once, without waiting for a blank line.
    size_t compared = length < 3 ? length : 3;
    if (text.substr(0, compared) != std::string_view("GET").substr(0, compared)) {
        request.outcome = UpgradeParse::Refused;
        request.failure = kUpgradeNotHttp;
        return request;
    }
    request.outcome = HeadEnd(text, &request.headerLength);
    if (request.outcome != UpgradeParse::Accepted) {
        if (request.outcome == UpgradeParse::Refused) request.failure = "request too large";
        return request;
    }
    request.outcome = UpgradeParse::Refused;
    std::string_view head = text.substr(0, request.headerLength - 2);
    bool upgrade = false, connection = false, keySent = false;
    size_t cursor = 0;
    while (cursor < head.size()) {
        // A lone CR or LF ends a line here too; the step below skips two characters for a CRLF and
        // one otherwise.
        size_t lineEnd = head.find_first_of("\r\n", cursor);
        if (lineEnd == std::string_view::npos) lineEnd = head.size();
        std::string_view line = head.substr(cursor, lineEnd - cursor);
        cursor = lineEnd + (head.compare(lineEnd, 2, "\r\n") == 0 ? 2 : 1);
        size_t colon = line.find(':');
        if (colon == std::string_view::npos) continue;
        std::string_view name = line.substr(0, colon);
        // Skips the colon and one character after it, whatever that is: in "Upgrade: websocket"
        // the colon is at 7 and the value starts at 9. A line too short for that gives an empty
        // value.
        std::string_view value = line.substr(colon + 2 < line.size() ? colon + 2 : line.size());
        if (name == "Upgrade") {
            upgrade = true;
            if (value.substr(0, 9) != "websocket") {
                request.failure = "'Upgrade' is not 'websocket'";
                return request;
            }
        } else if (name == "Connection") {
            connection = true;
            if (value.find("Upgrade") == std::string_view::npos) {
                request.failure = "'Connection' does not contain 'Upgrade'";
                return request;
            }
        } else if (name == "Sec-WebSocket-Key") {
            keySent = true;
            request.key = std::string(value);
        }
    }
    // When several headers are absent, the key is reported first, then Connection, then Upgrade.
    if (!keySent) request.failure = "'Sec-WebSocket-Key' was not sent";
    else if (!connection) request.failure = "'Connection' was not sent";
    else if (!upgrade) request.failure = "'Upgrade' was not sent";
    else request.outcome = UpgradeParse::Accepted;
    return request;
}

std::string WebSocketUpgrade_ServerResponse(const std::string& key)
{
    return "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Accept: " +
           WebSocketUpgrade_AcceptFor(key) + "\r\n\r\n";
}
