// The client side of a table socket: connecting by host or URL, synchronously or over ticks, the
// handshake that follows, and the WebSocket client's messages both ways.
#include "net/sockets/kw_socket.h"

#include "core/consoles/console.h"
#include "net/sockets/framed_packets.h"
#include "net/sockets/network_events.h"
#include "net/sockets/network_poll.h"
#include "net/websocket/websocket_client.h"
#include "net/websocket/websocket_url.h"
#include "platform/net/net_socket.h"
#include "platform/system/clock.h"

#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// How long a synchronous connect waits on its socket between looks at the game's own servers.
constexpr int kSynchronousStepMs = 10;

}  // namespace

// Parses a URL or calls RawConnect, then either returns at once for PollConnection to finish or
// waits here for the connection and handshake. The synchronous path reports through its return
// value alone, the asynchronous one through the event PollConnection posts.
int32_t kwSocket::ConnectWrap(const char* target, uint32_t toPort, bool handshake)
{
    SocketModule& module = Sockets();
    if (IsWebSocket()) {
        auto parsed = std::make_unique<WebSocketUrl>();
        std::string error;
        if (!ParseWebSocketUrl(target, type == eSocketType_wss, parsed.get(), &error)) {
            DebugConsolePrintf("Unable to parse WebSocket URL '%s'\n", target);
            return -1;
        }
        // The socket's type wins over the URL's scheme. Only port 80 moves to 443, so a URL on
        // port 8080 keeps 8080.
        if (type == eSocketType_wss && !parsed->secure) {
            DebugConsolePrintf("Socket type is eSocketType_wss, but URL (%s) is insecure - upgrading to wss://\n", target);
            parsed->secure = 1;
            if (parsed->port == 80) parsed->port = 443;
        }
        // A nonzero argument replaces the URL's port after the change above, so 80 passed here
        // stays 80 even on a secure socket. The cast keeps the low 16 bits.
        if (toPort != 0) parsed->port = uint16_t(toPort);
        // For a WebSocket socket `ip` holds the URL's host as written, cut to 63 characters, and
        // the connect event reports it under "ip".
        std::snprintf(ip, sizeof ip, "%s", parsed->host.c_str());
        port = parsed->port;
        url = std::move(parsed);
    }
    // Both are set before anything starts: later ticks read handshakeRequired to decide what
    // follows the connect, and connectStart is the base of both timeouts.
    handshakeRequired = handshake;
    connectStart = MicrosecondClock();
    if (IsWebSocket()) {
        wsClient = WebSocketClient_Open(int32_t(id), *url, wsProtocol);
        wsConnecting = true;
    } else {
        int32_t result = RawConnect(target, toPort);
        if (result != 0) {
            // Callers take a result of 0 or more as success, so a positive error is turned into
            // -1, while -3 stays -3.
            int32_t failure = result < 0 ? result : -1;
            DebugConsolePrintf("Socket ConnectWrap failed error:%d\n", int(failure));
            return failure;
        }
    }
    if (module.asyncConnect) {
        DebugConsolePrintf("ConnectWrap with g_network_async_connect setting handshake state to %d %d\n", handshake ? 1 : 0,
                           int(id));
        return 0;
    }
    // The clock counts microseconds: the default 50000 ms gives 50000000. The 64-bit cast comes
    // before the multiplication, which could overflow 32 bits for long timeouts.
    int64_t deadline = connectStart + int64_t(module.connectTimeoutMs) * 1000;
    if (IsWebSocket()) {
        DebugConsolePrintf("Socket(%d): Waiting for synchronous connection to %s to complete...\n", int(id), url->host.c_str());
        int32_t status = 0;
        // PumpServers must run between waits, or a connect to a server in this same game would
        // never be accepted. A status still at 0 after the deadline fails like an error.
        while (status == 0 && MicrosecondClock() <= deadline) {
            status = wsClient->WaitForConnection(50);
            PumpServers();
        }
        // Cleared on success and failure alike, so that PollConnection does not also post an event
        // for this connect.
        wsConnecting = false;
        if (status != 1) {
            wsClient.reset();
            return -1;
        }
    }
    if (handshakeRequired) {
        handshakeState = 0;
        int32_t step = ProcessVLSHandshake();
        // This loop has no deadline of its own; it ends when ProcessVLSHandshake answers 0 or 2.
        while (step == 1) {
            PumpServers();
            // With a WebSocket client the wait is given no handle and is just a pause; a plain
            // stream also wakes when its handle has bytes to read.
            if (wsClient) NetSocket_Wait(-1, 0, -1, kSynchronousStepMs);
            else NetSocket_Wait(int(handle), NetWait_Read, -1, kSynchronousStepMs);
            step = ProcessVLSHandshake();
        }
        if (step == 0) {
            wsClient.reset();
            wsConnecting = false;
            Close();
            return -1;
        }
    }
    DebugConsolePrintf("Socket(%d): Synchronous connection completed\n", int(id));
    return 0;
}

void kwSocket::PostConnectOutcome(bool succeeded)
{
    PostNonBlockingConnectEvent(int32_t(id), succeeded, ip, port);
}

void kwSocket::StartHandshakeOrReport()
{
    if (!handshakeRequired) return PostConnectOutcome(true);
    handshakeState = 0;
    handshaking = true;
}

// The phases are tested in the order they follow each other, so a connect that completes can take
// its first handshake step in the same call. Clearing a phase's flag at its end keeps the outcome
// from being posted again.
void kwSocket::PollConnection()
{
    int64_t now = MicrosecondClock();
    bool timedOut = now - connectStart > int64_t(Sockets().connectTimeoutMs) * 1000;
    if (connecting) {
        int32_t ready = PollConnect();
        // The timeout counts only while the connect is undecided: one that succeeds in the tick
        // the limit passes is still a success.
        if (ready == 0 && timedOut) {
            DebugConsolePrintf("Socket(%d): Socket connection timed out (start=%lld, now=%lld)\n", int(id),
                               (long long)connectStart, (long long)now);
            connecting = false;
            Close();
            PostConnectOutcome(false);
        } else if (ready < 0) {
            connecting = false;
            Close();
            PostConnectOutcome(false);
        } else if (ready > 0) {
            connecting = false;
            StartHandshakeOrReport();
        }
    }
    if (wsConnecting) {
        // A missing client counts as a failed connect, which clears the flag and posts the failure
        // instead of leaving the socket connecting for good.
        int32_t status = wsClient ? wsClient->CheckConnection() : 2;
        if (status == 0 && timedOut) {
            DebugConsolePrintf("Socket(%d): WebSocket connection timed out (start=%lld, now=%lld)\n", int(id),
                               (long long)connectStart, (long long)now);
            wsClient.reset();
            wsConnecting = false;
            PostConnectOutcome(false);
        } else if (status == 1) {
            wsConnecting = false;
            StartHandshakeOrReport();
        } else if (status == 2) {
            wsClient.reset();
            wsConnecting = false;
            PostConnectOutcome(false);
        }
    }
    if (handshaking) {
        int32_t step = ProcessVLSHandshake();
        if (step == 0) {
            wsClient.reset();
            wsConnecting = false;
            Close();
            handshaking = false;
            PostConnectOutcome(false);
        } else if (step == 2) {
            handshaking = false;
            PostConnectOutcome(true);
        }
    }
}

// The result counts the payload alone, unlike SendPacket's: 100 framed bytes answer 100, though
// the message carries 112.
int64_t kwSocket::SendWebSocket(const uint8_t* bytes, uint32_t size, bool framed, bool isText)
{
    if (server == nullptr && !wsClient) return -1;
    std::vector<uint8_t> block;
    if (framed) {
        block.resize(size_t(size) + kFramedHeaderSize);
        FramedHeader_Write(block.data(), size);
        if (size > 0) std::memcpy(block.data() + kFramedHeaderSize, bytes, size);
    } else {
        block.assign(bytes, bytes + size);
    }
    // A connection accepted by a server writes its own frame; a table socket leaves that to its
    // client.
    bool sent = server != nullptr ? WriteFrame(isText ? WebSocketOp_Text : WebSocketOp_Binary, block.data(), block.size())
                                  : wsClient->Send(block.data(), block.size(), isText);
    return sent ? int64_t(size) : -1;
}

bool kwSocket::ReceiveWebSocketMessages()
{
    if (!wsClient) return false;
    const uint8_t* bytes = nullptr;
    size_t length = 0;
    bool isText = false;
    bool received = false;
    while (wsClient->Receive(&bytes, &length, &isText)) {
        received = true;
        // Only the message's first packet is handed on; a message that holds no whole packet waits
        // in `pending` for the next.
        std::vector<uint8_t> held;
        // Emptying `pending` first means that after a delivery anything left in `held` is
        // discarded and cannot run into the next message.
        held.swap(pending);
        bool delivered = false;
        SplitResult result = SplitPackets(held, bytes, length, [&](const SplitPacket& packet) {
            if (delivered) return;
            delivered = true;
            DeliverPacket(packet, isText ? eNetworkMessage_text : eNetworkMessage_binary);
        });
        if (delivered) continue;
        // A refused message leaves nothing behind, so the next one starts afresh.
        if (!result.refused) pending.swap(held);
        DebugConsolePrintf("Got a WebSocket message, but UnpackVLS() didn't like it, dropping!\n");
    }
    // True once any message was taken, even if none of them gave a packet.
    return received;
}
