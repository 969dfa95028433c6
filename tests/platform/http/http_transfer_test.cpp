// HTTP transfers against a server on 127.0.0.1: bodies and statuses as served, other schemes
// refused, and a body past the cap ending the transfer incomplete.
#include "platform/http/http_transfer.h"

#include "core/memory/memory_manager.h"
#include "platform/http/local_http_server.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct Received {
    int32_t httpStatus;
    bool complete;
    std::string body;
};

Received Get(const std::string& url)
{
    HttpTransfer_Setup();
    HttpProgress progress;
    const HttpTransfer transfer = HttpTransfer_Run(HttpRequestSpec{.url = url}, &progress);
    Received received{transfer.httpStatus, transfer.complete,
        transfer.body != nullptr ? std::string(reinterpret_cast<const char*>(transfer.body), transfer.size) : ""};
    MemoryManager_Free(transfer.body);
    return received;
}

}  // namespace

TEST(HttpTransfer, ResponsesArriveAsServedAndOtherSchemesAreRefused)
{
    const LocalServer server({
        {"/hello", LocalServer::Response("200 OK", "hello")},
        {"/gone", LocalServer::Response("404 Not Found", "no such page")},
        {"/away", LocalServer::Response("301 Moved Permanently", "", "Location: file:///etc/hostname\r\n")},
    });
    struct Case {
        std::string url;
        Received expected;
    };
    const Case cases[] = {
        {server.Url("/hello"), {200, true, "hello"}},
        {server.Url("/gone"), {404, true, "no such page"}},
        {server.Url("/away"), {301, false, ""}},
        {"file:///etc/hostname", {0, false, ""}},
    };
    for (const Case& c : cases) {
        const Received received = Get(c.url);
        EXPECT_EQ(received.httpStatus, c.expected.httpStatus) << c.url;
        EXPECT_EQ(received.complete, c.expected.complete) << c.url;
        EXPECT_EQ(received.body, c.expected.body) << c.url;
    }
}

TEST(HttpTransfer, ABodyPastTheCapEndsTheTransfer)
{
    const LocalServer server({{"/huge", LocalServer::Response("200 OK", std::string(kHttpBodyCap + 1, 'x'))}});
    const Received received = Get(server.Url("/huge"));
    EXPECT_FALSE(received.complete);
    EXPECT_LE(received.body.size(), kHttpBodyCap);
}
