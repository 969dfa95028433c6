// The WebSocket client the socket layer owns for a ws:// or wss:// socket. Each client runs one
// thread of its own that resolves, connects, speaks TLS, upgrades and then does every read and
// write; the main thread only queues packets and takes whole messages. Connection state, received
// messages and the outgoing queue each have a lock of their own, and no operation holds two.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

struct WebSocketUrl;

class WebSocketClient {
public:
    virtual ~WebSocketClient() = default;
    // 0 still connecting, 1 open, 2 failed.
    virtual int32_t CheckConnection() = 0;
    // The same codes after waiting until the connection opens or fails, or the time runs out; a
    // negative time waits without limit, 0 does not wait.
    virtual int32_t WaitForConnection(int32_t milliseconds) = 0;
    // True when the message was queued; false when the connection is not open or the server closed.
    virtual bool Send(const uint8_t* bytes, size_t length, bool isText) = 0;
    // True with one whole message, whose bytes stay valid until the next call. Each call also starts
    // the next queued write when none is under way.
    virtual bool Receive(const uint8_t** bytes, size_t* length, bool* isText) = 0;
    // Whether the server has closed the connection.
    virtual bool IsPeerClosed() = 0;
};

// A client for the owning socket's id (used in every log line) that starts connecting at once.
std::unique_ptr<WebSocketClient> WebSocketClient_Open(int32_t socketId, const WebSocketUrl& url, const std::string& subProtocol);
