// A WebSocket server for the client's tests: one listening socket on 127.0.0.1 (an ephemeral port),
// one client at a time, blocking reads and writes bounded by five-second socket timeouts. With a TLS
// context it speaks wss. It answers the upgrade with the accept value our codec computes, so a wrong
// digest fails the handshake on the client's side.
#pragma once

#include "net/websocket/websocket_frame.h"
#include "net/websocket/websocket_upgrade.h"

#include <arpa/inet.h>
#include <csignal>
#include <netinet/in.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <vector>

class LoopbackWebSocketServer {
public:
    explicit LoopbackWebSocketServer(SSL_CTX* tls = nullptr) : tls_(tls)
    {
        std::signal(SIGPIPE, SIG_IGN);  // the test's own TLS writes go through a plain descriptor
        listen_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(listen_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        listen(listen_, 4);
        socklen_t length = sizeof address;
        getsockname(listen_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
    }
    ~LoopbackWebSocketServer()
    {
        CloseClient();
        close(listen_);
    }

    uint16_t Port() const { return port_; }

    // Accepts the next client and reads its upgrade request; then answers it with `response`, or
    // with the right 101 response when that is empty.
    bool Accept(const std::string& response = "")
    {
        pollfd fd{listen_, POLLIN, 0};
        if (poll(&fd, 1, 5000) != 1) return false;
        client_ = accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC);
        if (client_ < 0) return false;
        timeval timeout{5, 0};
        setsockopt(client_, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
        setsockopt(client_, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
        if (tls_ != nullptr) {
            ssl_ = SSL_new(tls_);
            SSL_set_fd(ssl_, client_);
            if (SSL_accept(ssl_) != 1) return false;
        }
        std::string request;
        while (request.find("\r\n\r\n") == std::string::npos) {
            char chunk[1024];
            int got = Read(chunk, sizeof chunk);
            if (got <= 0) return false;
            request.append(chunk, size_t(got));
        }
        request_ = request;
        size_t keyAt = request.find("Sec-WebSocket-Key: ");
        if (keyAt == std::string::npos) return false;
        std::string key = request.substr(keyAt + 19, request.find("\r\n", keyAt) - keyAt - 19);
        std::string answer = response.empty() ? "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                                                "Sec-WebSocket-Accept: " + WebSocketUpgrade_AcceptFor(key) + "\r\n\r\n"
                                              : response;
        return Write(answer);
    }

    const std::string& Request() const { return request_; }

    bool Write(const std::string& bytes) { return WriteBytes(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()); }
    bool Write(const std::vector<uint8_t>& bytes) { return WriteBytes(bytes.data(), bytes.size()); }
    bool SendFrame(uint8_t opcode, const std::string& payload)
    {
        std::vector<uint8_t> frame;
        WebSocketFrame_Append(&frame, opcode, reinterpret_cast<const uint8_t*>(payload.data()), payload.size(), false);
        return Write(frame);
    }

    // The client's next event; false when none arrived within the socket timeout.
    bool ReadEvent(WebSocketEvent* event)
    {
        while (!reader_.Next(event)) {
            uint8_t chunk[4096];
            int got = Read(chunk, sizeof chunk);
            if (got <= 0) return false;
            reader_.Feed(chunk, size_t(got));
        }
        return true;
    }

    // The client's next event if it has arrived; false at once when it has not.
    bool PollEvent(WebSocketEvent* event)
    {
        while (!reader_.Next(event)) {
            pollfd fd{client_, POLLIN, 0};
            if ((ssl_ == nullptr || SSL_pending(ssl_) == 0) && poll(&fd, 1, 0) != 1) return false;
            uint8_t chunk[4096];
            int got = Read(chunk, sizeof chunk);
            if (got <= 0) return false;
            reader_.Feed(chunk, size_t(got));
        }
        return true;
    }

    void CloseClient()
    {
        if (ssl_ != nullptr) SSL_free(ssl_);
        ssl_ = nullptr;
        if (client_ >= 0) close(client_);
        client_ = -1;
        reader_ = WebSocketFrameReader{};
    }

private:
    int Read(void* bytes, size_t length)
    {
        return ssl_ != nullptr ? SSL_read(ssl_, bytes, int(length)) : int(recv(client_, bytes, length, 0));
    }
    bool WriteBytes(const uint8_t* bytes, size_t length)
    {
        if (ssl_ != nullptr) return length == 0 || SSL_write(ssl_, bytes, int(length)) == int(length);
        return send(client_, bytes, length, MSG_NOSIGNAL) == ssize_t(length);
    }

    SSL_CTX* tls_;
    SSL* ssl_ = nullptr;
    int listen_ = -1;
    int client_ = -1;
    uint16_t port_ = 0;
    std::string request_;
    WebSocketFrameReader reader_;
};
