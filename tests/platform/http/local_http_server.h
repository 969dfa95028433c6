// A server on 127.0.0.1 for the HTTP tests: each connection gets the canned response of its
// request's path (a 404 for any other path). It stops when destroyed, so no test reaches further
// than the machine it runs on.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <map>
#include <string>
#include <thread>

class LocalServer {
public:
    explicit LocalServer(std::map<std::string, std::string> responses) : responses_(std::move(responses))
    {
        listener_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        bind(listener_, reinterpret_cast<sockaddr*>(&address), length);
        listen(listener_, 16);
        getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
        thread_ = std::thread([this] { Serve(); });
    }

    ~LocalServer()
    {
        stop_ = true;
        thread_.join();
        close(listener_);
    }

    std::string Url(const char* path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }

private:
    void Serve()
    {
        while (!stop_) {
            pollfd ready{listener_, POLLIN, 0};
            if (poll(&ready, 1, 50) <= 0) continue;
            const int connection = accept(listener_, nullptr, nullptr);
            if (connection < 0) continue;
            char request[4096] = {};
            const ssize_t got = recv(connection, request, sizeof request - 1, 0);
            const std::string line(request, got > 0 ? size_t(got) : 0);
            const size_t start = line.find(' ') + 1;
            const std::string path = line.substr(start, line.find(' ', start) - start);
            const auto found = responses_.find(path);
            const std::string response = found != responses_.end() ? found->second : Response("404 Not Found", "");
            for (size_t sent = 0; sent < response.size();) {
                const ssize_t written = send(connection, response.data() + sent, response.size() - sent, MSG_NOSIGNAL);
                if (written <= 0) break;
                sent += size_t(written);
            }
            close(connection);
        }
    }

public:
    static std::string Response(const char* status, const std::string& body, const char* header = "")
    {
        return std::string("HTTP/1.1 ") + status + "\r\nContent-Length: " + std::to_string(body.size()) +
               "\r\nConnection: close\r\n" + header + "\r\n" + body;
    }

private:
    std::map<std::string, std::string> responses_;
    int listener_ = -1;
    uint16_t port_ = 0;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};
