// HTTP transfers against a server on 127.0.0.1: bodies and statuses as served, other schemes
// refused, a body past the cap or a transfer past its time limit ending incomplete, and a libcurl
// that cannot be loaded failing the request.
#include "platform/http/http_transfer.h"

#include "core/memory/memory_manager.h"
#include "platform/http/curl_library.h"
#include "platform/http/local_http_server.h"
#include "platform/http/local_tls_server.h"
#include "platform/system/platform_log.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace {

// Sends real requests through HttpTransfer_Run to small servers started inside the test, then
// checks both what the client got back and what the server saw. One helper copies the response
// into strings and frees the body, while another returns the raw transfer and leaves its body for
// the caller to free. Both run the set-up before the request, so a test can unload libcurl and
// have the next request load it again. The time limit, trusted authority, library name and log
// sink are shared settings, so a test that changes one sets it again before it ends.
struct Received {
    int32_t httpStatus;
    bool complete;
    std::string body;
};

// The body is copied before it is freed, so the result owns its memory. A transfer without a body
// gives an empty string.
Received Get(const std::string& url)
{
    HttpTransfer_Setup();
    HttpProgress progress;
    HttpRequestSpec request;
    request.url = url;
    const HttpTransfer transfer = HttpTransfer_Run(request, &progress);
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
    // A 404 is complete, because complete describes the transfer and not the status. The redirect
    // to a file address is not followed: its 301 is kept but the transfer is incomplete. Asking
    // for the file directly gives status 0, as no server ever answered.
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
    // One byte more than the cap, the smallest body that has to be cut off.
    const LocalServer server({{"/huge", LocalServer::Response("200 OK", std::string(kHttpBodyCap + 1, 'x'))}});
    const Received received = Get(server.Url("/huge"));
    EXPECT_FALSE(received.complete);
    EXPECT_LE(received.body.size(), kHttpBodyCap);
}

namespace {

// The caller owns the returned body and frees it with MemoryManager_Free. The progress record is
// local, so callers that need to watch or abort a transfer call HttpTransfer_Run themselves.
HttpTransfer Transfer(const HttpRequestSpec& request)
{
    HttpTransfer_Setup();
    HttpProgress progress;
    return HttpTransfer_Run(request, &progress);
}

// The flag hasBody is separate from the text so that a POST with an empty body can be told from a
// request with no body at all.
HttpRequestSpec Spec(const std::string& url, const char* method, const std::string& body = "", bool hasBody = false)
{
    HttpRequestSpec request;
    request.url = url;
    request.method = method;
    request.body.assign(body.begin(), body.end());
    request.hasBody = hasBody;
    return request;
}

// Names are compared exactly, including case. The marker returned for a missing header differs
// from an empty value.
std::string Header(const HttpTransfer& transfer, const std::string& name)
{
    for (const auto& [key, value] : transfer.headers)
        if (key == name) return value;
    return "(none)";
}

}  // namespace

TEST(HttpTransfer, EachMethodReachesTheServerWithItsBody)
{
    const LocalServer server(std::map<std::string, std::string>{{"/m", LocalServer::Response("200 OK", "answer")}});
    struct Case {
        const char* method;
        std::string body;
        bool hasBody;
        std::string expectedBody;  // what the client receives
    };
    const Case cases[] = {
        {"GET", "", false, "answer"},     {"POST", "posted", true, "answer"}, {"POST", "", true, "answer"},
        {"HEAD", "", false, ""},          {"PUT", "put body", true, "answer"}, {"PUT", "", false, "answer"},
        {"DELETE", "", false, "answer"},  {"DELETE", "gone", true, "answer"},
    };
    for (const Case& c : cases) {
        // All cases share one server, so its request count is taken first. Exactly one more
        // afterwards shows that the method was sent once, without a retry or a probe.
        const size_t before = server.Requests().size();
        HttpTransfer transfer = Transfer(Spec(server.Url("/m"), c.method, c.body, c.hasBody));
        EXPECT_TRUE(transfer.complete) << c.method << transfer.error;
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(transfer.body), transfer.size), c.expectedBody) << c.method;
        MemoryManager_Free(transfer.body);
        const auto requests = server.Requests();
        ASSERT_EQ(requests.size(), before + 1) << c.method;
        EXPECT_EQ(requests.back().method, c.method);
        EXPECT_EQ(requests.back().body, c.body) << c.method;
    }
}

TEST(HttpTransfer, APostRedirectedBy303BecomesAGetAndHeadDoesNotWaitForABody)
{
    const LocalServer server(std::map<std::string, LocalServer::Reply>{
        {"/post", {LocalServer::Response("303 See Other", "", "Location: /final\r\n"), ""}},
        {"/final", {LocalServer::Response("200 OK", "done"), ""}},
        // The announced body never comes: only a HEAD may return.
        {"/head", {"HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\n", "never"}},
    });
    HttpTransfer posted = Transfer(Spec(server.Url("/post"), "POST", "data", true));
    EXPECT_TRUE(posted.complete);
    MemoryManager_Free(posted.body);
    const auto requests = server.Requests();
    // The POST and the request that followed the redirect. A 303 tells the client to fetch the new
    // address with GET, so the method changes between the two.
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[1].method, "GET");
    EXPECT_EQ(requests[1].path, "/final");
    // The reply announces five bytes that are held back. A client that waited for them would
    // stall, so returning complete shows that HEAD stops after the headers.
    const HttpTransfer head = Transfer(Spec(server.Url("/head"), "HEAD"));
    EXPECT_TRUE(head.complete) << head.error;
    EXPECT_EQ(head.httpStatus, 200);
}

TEST(HttpTransfer, ALargeBodyIsSentWithoutAskingTheServerFirst)
{
    const LocalServer server(std::map<std::string, std::string>{{"/big", LocalServer::Response("200 OK", "ok")}});
    // 2u << 20 is 2,097,152 bytes, large enough for libcurl to want the server's consent before
    // sending.
    HttpTransfer transfer = Transfer(Spec(server.Url("/big"), "POST", std::string(2u << 20, 'b'), true));
    EXPECT_TRUE(transfer.complete);
    MemoryManager_Free(transfer.body);
    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 1u);
    // For large bodies libcurl adds "Expect: 100-continue" by itself and waits for an answer. The
    // header's absence shows that this is turned off.
    EXPECT_EQ(requests[0].headers.count("Expect"), 0u);
    EXPECT_EQ(requests[0].body.size(), size_t(2u << 20));
}

TEST(HttpTransfer, HeadersComeFromTheFinalResponseWithTheFirstOfRepeatedValues)
{
    const LocalServer server(std::map<std::string, std::string>{
        {"/first", LocalServer::Response("302 Found", "", "Location: /final\r\nX-Hop: first\r\n")},
        {"/final", LocalServer::Response("200 OK", "body", "X-Hop: final\r\nSet-Cookie: a=1\r\nSet-Cookie: b=2\r\n")},
        {"/loop", LocalServer::Response("302 Found", "", "Location: /loop\r\n")},
    });
    HttpTransfer transfer = Transfer(Spec(server.Url("/first"), "GET"));
    EXPECT_TRUE(transfer.complete);
    // Both responses carry X-Hop, and only the value from the last one remains. Location was sent
    // by the first response alone, so it must be missing below.
    EXPECT_EQ(Header(transfer, "X-Hop"), "final");
    EXPECT_EQ(Header(transfer, "Set-Cookie"), "a=1");
    EXPECT_EQ(Header(transfer, "Location"), "(none)");
    EXPECT_EQ(Header(transfer, "Content-Length"), "4");
    MemoryManager_Free(transfer.body);
    // The address redirects to itself, so only the limit on redirects can end this transfer.
    const HttpTransfer looping = Transfer(Spec(server.Url("/loop"), "GET"));
    EXPECT_FALSE(looping.complete) << "more than 10 redirects";
    EXPECT_EQ(looping.body, nullptr);
}

TEST(HttpTransfer, TheAbortFlagEndsAStalledTransferAndAClosedPortFailsToConnect)
{
    const LocalServer server(std::map<std::string, LocalServer::Reply>{
        {"/stall", {"HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nfirst part", "never sent"}},
    });
    HttpTransfer_Setup();
    HttpProgress progress;
    HttpTransfer transfer;
    // HttpTransfer_Run blocks until the transfer ends, so it runs on a second thread while this
    // one watches progress. Both objects it refers to are declared earlier and outlive the thread.
    std::thread runner([&] { transfer = HttpTransfer_Run(Spec(server.Url("/stall"), "GET"), &progress); });
    while (!progress.receiving.load()) std::this_thread::yield();
    // The server announced 100 bytes and sent "first part", which is 10. Both counters must be
    // right by the time receiving is set.
    EXPECT_EQ(progress.contentLength.load(), 100);
    EXPECT_EQ(progress.received.load(), 10);
    progress.abort = true;
    // The result is written by the other thread, so it may be read only after the join.
    runner.join();
    EXPECT_FALSE(transfer.complete);
    EXPECT_EQ(transfer.body, nullptr);
    // rfind with position 0 tests for a prefix. The prefix names the stage that failed: "read: "
    // once a response has begun, "connect: " when none was reached.
    EXPECT_EQ(transfer.error.rfind("read: ", 0), 0u) << transfer.error;

    const HttpTransfer refused =
        Transfer(Spec("http://127.0.0.1:" + std::to_string(LocalServer::ClosedPort()) + "/", "GET"));
    EXPECT_EQ(refused.httpStatus, 0);
    EXPECT_EQ(refused.error.rfind("connect: ", 0), 0u) << refused.error;
}

// A body that never ends, however it trickles, ends the transfer once the time limit has passed
// since its start. The limit leaves a loaded machine's server thread time to send the head.
TEST(HttpTransfer, ATransferPastItsTimeLimitEndsIncomplete)
{
    const LocalServer server(std::map<std::string, LocalServer::Reply>{
        {"/endless", {"HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nfirst part", "never sent"}},
    });
    // The limit applies to later transfers too, so it is set back right after the request and
    // before any check.
    HttpTransfer_SetTimeLimit(1000);
    const HttpTransfer endless = Transfer(Spec(server.Url("/endless"), "GET"));
    HttpTransfer_SetTimeLimit(0);
    EXPECT_FALSE(endless.complete);
    // The head arrived before the limit passed, so its status is kept although the 10 bytes
    // received are dropped.
    EXPECT_EQ(endless.httpStatus, 200);
    EXPECT_EQ(endless.body, nullptr);
    EXPECT_EQ(endless.error.rfind("read: ", 0), 0u) << endless.error;
    EXPECT_NE(endless.error.find("timed out"), std::string::npos) << endless.error;
}

TEST(HttpHeaderCollector, AStatusLineStartsOverAndKeysKeepTheirFirstValue)
{
    HttpHeaderCollector collector;
    // Three responses in a row, as after a redirect. Each status line discards what came before,
    // so Location is gone. The second A is ignored, spaces around a value are trimmed, and a line
    // without a colon is skipped.
    for (const char* line : {"HTTP/1.1 100 Continue\r\n", "\r\n", "HTTP/1.1 302 Found\r\n", "Location: /x\r\n", "\r\n",
                             "HTTP/1.1 200 OK\r\n", "A: 1\r\n", "A: 2\r\n", "B:  spaced \r\n", "no colon\r\n", "\r\n"})
        collector.Line(line);
    EXPECT_EQ(collector.Headers(), (HttpHeaderList{{"A", "1"}, {"B", "spaced"}}));
}

TEST(HttpTransfer, CertificatesAreVerifiedAgainstTheirAuthorityAndName)
{
    const std::string ok = LocalServer::Response("200 OK", "secure");
    // Two servers with their own certificates: this one names the address it is reached by, the
    // other names a different host.
    const LocalTlsServer loopback("IP:127.0.0.1", ok);
    const LocalTlsServer otherName("DNS:elsewhere.invalid", ok);
    HttpTransfer untrusted = Transfer(Spec(loopback.Url("/"), "GET"));
    EXPECT_FALSE(untrusted.complete) << "a self-signed certificate is not in the system's store";
    EXPECT_EQ(untrusted.error.rfind("connect: ", 0), 0u) << untrusted.error;

    // Only the trusted authority changes between this request and the one before, so it alone
    // accounts for the success.
    HttpTransfer_SetTestAuthority(loopback.AuthorityFile());
    HttpTransfer trusted = Transfer(Spec(loopback.Url("/"), "GET"));
    EXPECT_TRUE(trusted.complete) << trusted.error;
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(trusted.body), trusted.size), "secure");
    MemoryManager_Free(trusted.body);

    // The second server's authority is trusted before the request, which leaves the name as the
    // only reason to refuse it.
    HttpTransfer_SetTestAuthority(otherName.AuthorityFile());
    const HttpTransfer wrongName = Transfer(Spec(otherName.Url("/"), "GET"));
    EXPECT_FALSE(wrongName.complete) << "the certificate names another host";
    HttpTransfer_SetTestAuthority("");
}

namespace {

// The sink is a lambda without captures, so it reaches the current case's lines through this
// pointer. It must be set before the sink is installed.
std::vector<std::string>* curlLogLines = nullptr;

// Puts the installed library and the log sink back however a case ends.
struct CurlPointedElsewhere {
    PlatformLogSink sink;
    // The sink is swapped in the initialiser and the previous one kept for the destructor. It is
    // in place before the library name changes.
    explicit CurlPointedElsewhere(const std::string& soname)
        : sink(PlatformLog_SetSink([](const char* line) { curlLogLines->emplace_back(line); }))
    {
        CurlLibrary_SetSoname(soname);
    }
    ~CurlPointedElsewhere()
    {
        CurlLibrary_SetSoname(CurlLibrary_InstalledSoname());
        PlatformLog_SetSink(sink);
    }
};

}  // namespace

// libcurl is loaded by the first set-up: a library or a function that cannot be found fails the
// request with one line naming it, and the installed library loads again afterwards.
TEST(HttpTransfer, ALibcurlThatCannotBeLoadedFailsTheRequestWithOneLine)
{
    const LocalServer server({{"/hello", LocalServer::Response("200 OK", "hello")}});
    struct Case {
        const char* soname;
        const char* named;
    };
    // The first name matches no library. The second is a library that loads but lacks curl's
    // functions, so the message must name both it and a missing function.
    const Case cases[] = {
        {"libcurl.so.0-absent", "libcurl.so.0-absent"},
        {"libz.so.1", "libz.so.1 has no curl_"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.soname);
        std::vector<std::string> lines;
        curlLogLines = &lines;
        HttpTransfer failed;
        {
            // The library set up by earlier requests goes, so the next request loads one afresh.
            HttpTransfer_Cleanup();
            // Lives only for the failing request. The installed name and the old sink are back
            // before the checks run, and before lines goes out of scope.
            const CurlPointedElsewhere pointed(c.soname);
            failed = Transfer(Spec(server.Url("/hello"), "GET"));
        }
        EXPECT_FALSE(failed.complete);
        EXPECT_EQ(failed.httpStatus, 0);
        EXPECT_EQ(failed.error, "connect: the transfer could not start\n");
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_NE(lines[0].find(c.named), std::string::npos) << lines[0];
        // No clean-up comes between the failure and this request, so a failed load must not keep
        // the next set-up from trying again.
        EXPECT_EQ(Get(server.Url("/hello")).body, "hello");
    }
}
