// A server on 127.0.0.1 for the HTTP tests: each connection is read whole (headers and a
// Content-Length body) and recorded, then answered with the reply scripted for its path (a 404 for
// any other path). A reply may hold back the rest of its body until the test releases it, which
// makes slow and stalled bodies without any timing. Each connection has a thread of its own; all
// stop when the server is destroyed (or the process exits, in a death test's child), so no test
// reaches further than the machine it runs on.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "stopped_at_exit.h"

class LocalServer {
public:
    struct Reply {
        std::string bytes;         // sent at once
        std::string heldBack;      // sent after Release(), or never when the server stops first
    };

    struct Request {
        std::string method;
        std::string path;
        std::map<std::string, std::string> headers;  // the first value of each name
        std::string body;
    };

    explicit LocalServer(std::map<std::string, std::string> responses)
    {
        for (auto& [path, bytes] : responses) replies_[path] = Reply{std::move(bytes), ""};
        Start();
    }
    explicit LocalServer(std::map<std::string, Reply> replies) : replies_(std::move(replies)) { Start(); }

    ~LocalServer() { Stop(); }

    LocalServer(const LocalServer&) = delete;
    LocalServer& operator=(const LocalServer&) = delete;

    std::string Url(const char* path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }
    uint16_t Port() const { return port_; }
    void Release() const { released_ = true; }

    std::vector<Request> Requests() const
    {
        std::lock_guard lock(mutex_);
        return requests_;
    }

    static std::string Response(const char* status, const std::string& body, const char* header = "")
    {
        return std::string("HTTP/1.1 ") + status + "\r\nContent-Length: " + std::to_string(body.size()) +
               "\r\nConnection: close\r\n" + header + "\r\n" + body;
    }

    // A port on 127.0.0.1 that nothing listens on: bound by the test, then closed.
    static uint16_t ClosedPort()
    {
        const int socketFd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        bind(socketFd, reinterpret_cast<sockaddr*>(&address), length);
        getsockname(socketFd, reinterpret_cast<sockaddr*>(&address), &length);
        close(socketFd);
        return ntohs(address.sin_port);
    }

private:
    void Stop()
    {
        if (stopped_.exchange(true)) return;
        stop_ = true;
        if (thread_.joinable()) thread_.join();
        for (std::thread& connection : connections_) connection.join();
        close(listener_);
    }

    void Start()
    {
        // A proxy set in the environment must not see the tests' requests.
        setenv("no_proxy", "127.0.0.1,localhost", 1);
        setenv("NO_PROXY", "127.0.0.1,localhost", 1);
        listener_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        bind(listener_, reinterpret_cast<sockaddr*>(&address), length);
        listen(listener_, 64);
        getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
        thread_ = std::thread([this] { Serve(); });
    }

    void Serve()
    {
        while (!stop_) {
            pollfd ready{listener_, POLLIN, 0};
            if (poll(&ready, 1, 50) <= 0) continue;
            const int connection = accept(listener_, nullptr, nullptr);
            if (connection < 0) continue;
            connections_.emplace_back([this, connection] { Answer(connection); });
        }
    }

    // False once the server stops.
    bool Receive(int connection, std::string* into)
    {
        while (!stop_) {
            pollfd ready{connection, POLLIN, 0};
            if (poll(&ready, 1, 50) <= 0) continue;
            char chunk[65536];
            const ssize_t got = recv(connection, chunk, sizeof chunk, 0);
            if (got <= 0) return false;
            into->append(chunk, size_t(got));
            return true;
        }
        return false;
    }

    bool Send(int connection, const std::string& bytes)
    {
        for (size_t sent = 0; sent < bytes.size();) {
            const ssize_t written = send(connection, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
            if (written <= 0) return false;
            sent += size_t(written);
        }
        return true;
    }

    void Answer(int connection)
    {
        std::string bytes;
        size_t headerEnd = std::string::npos;
        while ((headerEnd = bytes.find("\r\n\r\n")) == std::string::npos)
            if (!Receive(connection, &bytes)) return (void)close(connection);
        Request request;
        const std::string head = bytes.substr(0, headerEnd);
        const size_t space = head.find(' ');
        request.method = head.substr(0, space);
        request.path = head.substr(space + 1, head.find(' ', space + 1) - space - 1);
        for (size_t at = head.find("\r\n"); at != std::string::npos;) {
            const size_t end = head.find("\r\n", at + 2);
            const std::string line = head.substr(at + 2, end == std::string::npos ? std::string::npos : end - at - 2);
            const size_t colon = line.find(':');
            if (colon != std::string::npos) {
                const size_t valueAt = line.find_first_not_of(' ', colon + 1);
                request.headers.emplace(line.substr(0, colon), valueAt == std::string::npos ? "" : line.substr(valueAt));
            }
            at = end;
        }
        const auto length = request.headers.find("Content-Length");
        const size_t bodyLength = length != request.headers.end() ? size_t(std::stoull(length->second)) : 0;
        while (bytes.size() < headerEnd + 4 + bodyLength)
            if (!Receive(connection, &bytes)) break;
        request.body = bytes.substr(headerEnd + 4, bodyLength);
        {
            std::lock_guard lock(mutex_);
            requests_.push_back(request);
        }
        const auto found = replies_.find(request.path);
        const Reply reply = found != replies_.end() ? found->second : Reply{Response("404 Not Found", ""), ""};
        if (Send(connection, reply.bytes) && !reply.heldBack.empty()) {
            while (!released_ && !stop_) {
                pollfd idle{connection, 0, 0};
                poll(&idle, 1, 20);
            }
            if (released_) Send(connection, reply.heldBack);
        }
        close(connection);
    }

    std::map<std::string, Reply> replies_;
    int listener_ = -1;
    uint16_t port_ = 0;
    std::atomic<bool> stop_{false};
    mutable std::atomic<bool> released_{false};
    std::thread thread_;
    std::vector<std::thread> connections_;  // only the serving thread adds, the destructor joins after it
    std::atomic<bool> stopped_{false};
    StoppedAtExit stoppedAtExit_{[this] { Stop(); }};
    mutable std::mutex mutex_;
    std::vector<Request> requests_;
};
