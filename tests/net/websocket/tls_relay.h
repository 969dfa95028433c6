// A TLS relay for wss:// tests: it listens on 127.0.0.1 (an ephemeral port), takes one client
// through a TLS handshake with the given server context and forwards the bytes both ways to a
// plain stream on 127.0.0.1 until either side closes. It runs on a thread of its own; every wait is
// a poll with a bound, and the destructor (or the process's exit, in a death test's child) stops and
// joins it.
#pragma once

#include <arpa/inet.h>
#include <csignal>
#include <netinet/in.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <thread>

#include "stopped_at_exit.h"

class TlsRelay {
public:
    TlsRelay(SSL_CTX* tls, uint16_t targetPort) : tls_(tls), targetPort_(targetPort)
    {
        std::signal(SIGPIPE, SIG_IGN);  // the relay's TLS writes go through a plain descriptor
        listen_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address = Loopback(0);
        bind(listen_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        listen(listen_, 4);
        socklen_t length = sizeof address;
        getsockname(listen_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
        thread_ = std::thread([this] { Run(); });
    }
    ~TlsRelay() { Stop(); }
    TlsRelay(const TlsRelay&) = delete;
    TlsRelay& operator=(const TlsRelay&) = delete;

    uint16_t Port() const { return port_; }

private:
    void Stop()
    {
        if (stopped_.exchange(true)) return;
        stop_ = true;
        if (thread_.joinable()) thread_.join();
        close(listen_);
    }

    static sockaddr_in Loopback(uint16_t port)
    {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(port);
        return address;
    }

    void Run()
    {
        pollfd waiting{listen_, POLLIN, 0};
        while (!stop_ && poll(&waiting, 1, 50) == 0) {}
        if (stop_) return;
        int client = accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC);
        int target = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address = Loopback(targetPort_);
        timeval timeout{5, 0};
        setsockopt(client, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
        SSL* ssl = SSL_new(tls_);
        SSL_set_fd(ssl, client);
        if (client >= 0 && connect(target, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 && SSL_accept(ssl) == 1)
            Forward(ssl, client, target);
        SSL_free(ssl);
        close(target);
        close(client);
    }

    void Forward(SSL* ssl, int client, int target)
    {
        char block[16384];
        while (!stop_) {
            pollfd fds[2] = {{client, POLLIN, 0}, {target, POLLIN, 0}};
            if (SSL_pending(ssl) == 0 && poll(fds, 2, 50) <= 0) continue;
            if (SSL_pending(ssl) > 0 || (fds[0].revents != 0)) {
                int got = SSL_read(ssl, block, sizeof block);
                if (got <= 0 || send(target, block, size_t(got), MSG_NOSIGNAL) != got) return;
            }
            if (fds[1].revents != 0) {
                ssize_t got = recv(target, block, sizeof block, 0);
                if (got <= 0 || SSL_write(ssl, block, int(got)) != int(got)) return;
            }
        }
    }

    SSL_CTX* tls_;
    uint16_t targetPort_;
    uint16_t port_ = 0;
    int listen_ = -1;
    std::atomic<bool> stop_{false};
    std::thread thread_;
    std::atomic<bool> stopped_{false};
    StoppedAtExit stoppedAtExit_{[this] { Stop(); }};
};
