// The http_* builtins through the builtin table against a server on 127.0.0.1, their events
// collected by polling as the frame does: results and statuses, refusals, header checks, bodies
// from and into buffers, downloads into the save area, progress, and requests cut by game end.
#include "io/async/async_requests.h"
#include "io/async/http_builtins.h"
#include "io/buffers/buffer_builtins.h"

#include "core/streams/buffer.h"
#include "core/streams/buffer_table.h"
#include "error_capture.h"
#include "io/files/file_builtins_fixture.h"
#include "platform/http/local_http_server.h"
#include "stdlib/containers/ds_handles.h"
#include "stdlib/containers/ds_map.h"
#include "stdlib/containers/ds_map_producers.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

using EventMap = std::map<std::string, std::string>;

// Strings are taken as they are, a null text as "". Other values are printed from their real field
// with %g, so a status of 200 compares as "200".
std::string TextOf(const RValue& value)
{
    if (RValueKind(&value) == ValueKind_String) return RValueStringText(&value) != nullptr ? RValueStringText(&value) : "";
    char number[64];
    std::snprintf(number, sizeof number, "%g", value.real);
    return number;
}

// Copies the whole map under the lock, so the result stays usable after the event has destroyed
// the map. An unknown handle gives an empty result.
EventMap MapContents(int32_t map)
{
    EventMap contents;
    DsMutexLock lock;
    const CDS_Map* found = DsMap_FromIndex(map);
    if (found == nullptr) return contents;
    for (const DsMapPair* pair = found->FindFirst(); pair != nullptr; pair = found->FindNext(&pair->key))
        contents[TextOf(pair->key)] = TextOf(pair->value);
    return contents;
}

std::vector<EventMap> httpEvents;
std::map<std::string, std::string> lastHeaders;

// The headers come as the handle of a second map, stored as a number under "response_headers".
// Both maps are copied here because they cannot be counted on after the event. `lastHeaders` holds
// those of the latest event that had any.
void RecordHttpEvent(int32_t subtype, int32_t map)
{
    EXPECT_EQ(subtype, 62);
    EventMap contents = MapContents(map);
    if (contents.count("response_headers") != 0) {
        const EventMap headers = MapContents(int32_t(std::stod(contents["response_headers"])));
        lastHeaders = std::map<std::string, std::string>(headers.begin(), headers.end());
    }
    httpEvents.push_back(std::move(contents));
}

class HttpBuiltins : public FileBuiltins {
protected:
    void SetUp() override
    {
        FileBuiltins::SetUp();
        // Registers the buffer builtins only if they are not in the table yet, since the fixture
        // is set up again for each test.
        if (Builtin_FindIndex("buffer_create") < 0) Buffer_RegisterBuiltins();
        httpEvents.clear();
        lastHeaders.clear();
    }
    void TearDown() override
    {
        // Requests still running are ended before the base fixture is torn down.
        AsyncEvents_Clear();
        FileBuiltins::TearDown();
    }

    // Polls, as frames do, until the request's final map arrives; a hang shows as the test's timeout.
    static EventMap Result(double id)
    {
        for (;;) {
            AsyncEvents_Poll(RecordHttpEvent);
            for (const EventMap& event : httpEvents)
                if (event.at("id") == TextOf(RValue_Real(id)) && event.at("status") != "1") return event;
            std::this_thread::yield();
        }
    }
};

}  // namespace

// Runs four outcomes through http_get and compares body, HTTP status and event status. An empty
// body counts as status -1 even with a 200, while a 404 that has a body counts as 0.
TEST_F(HttpBuiltins, ResultsCarryTheBodyTheStatusAndTheHeaders)
{
    // The /hello body is 12 bytes with a zero after "hello"; the result text ends at that zero.
    const LocalServer server(std::map<std::string, std::string>{
        {"/hello", LocalServer::Response("200 OK", std::string("hello\0hidden", 12), "X-Kind: greeting\r\n")},
        {"/empty", LocalServer::Response("200 OK", "")},
        {"/gone", LocalServer::Response("404 Not Found", "no such page")},
    });
    const std::string closed = "http://127.0.0.1:" + std::to_string(LocalServer::ClosedPort()) + "/";
    struct Case {
        std::string url;
        std::string result;
        std::string httpStatus;
        std::string status;
    };
    const Case cases[] = {
        {server.Url("/hello"), "hello", "200", "0"},
        {server.Url("/empty"), "", "200", "-1"},
        {server.Url("/gone"), "no such page", "404", "0"},
        {closed, "", "0", "-1"},
    };
    for (const Case& c : cases) {
        // Capturing goes on until the final event has arrived, so an error printed while the
        // request runs is included.
        testing::internal::CaptureStdout();
        const double id = Number("http_get", {S(c.url)});
        const EventMap result = Result(id);
        const std::string printed = testing::internal::GetCapturedStdout();
        EXPECT_EQ(result.at("result"), c.result) << c.url;
        EXPECT_EQ(result.at("http_status"), c.httpStatus) << c.url;
        EXPECT_EQ(result.at("status"), c.status) << c.url;
        EXPECT_EQ(result.at("url"), c.url);
        // Only the refused connection prints an HttpError; the empty answer has the same status -1
        // but prints none.
        if (c.url == closed) EXPECT_TRUE(Mentions(printed, "HttpError:connect: ")) << printed;
        else EXPECT_FALSE(Mentions(printed, "HttpError:")) << printed;
    }
    httpEvents.clear();
    // The /hello request is repeated because later answers have since replaced its headers in
    // `lastHeaders`.
    const double id = Number("http_get", {S(server.Url("/hello"))});
    Result(id);
    EXPECT_EQ(lastHeaders["X-Kind"], "greeting");
    // The scheme has to be there, be http and be in lower case, or the call returns -1 at once.
    for (const char* refused : {"HTTP://x", "ftp://127.0.0.1/", "127.0.0.1"}) EXPECT_EQ(Number("http_get", {S(refused)}), -1) << refused;
    EXPECT_EQ(Number("http_post_string", {S("file:///etc/hostname"), S("x")}), -1);
}

// Sends one plain post and one request with a header map and a buffer body, then reads from the
// server what really arrived.
TEST_F(HttpBuiltins, PostsAndRequestsSendTheirBodiesAndOnlySafeHeaders)
{
    const LocalServer server(std::map<std::string, std::string>{{"/in", LocalServer::Response("200 OK", "ok")}});
    Result(Number("http_post_string", {S(server.Url("/in")), S("posted text")}));

    const int32_t headers = DsMap_Create();
    // Only X-Good is an ordinary header. Two entries try to smuggle in a line break, one through
    // the name and one through the value, and one name contains a space. The last sets the body
    // length.
    const std::pair<const char*, const char*> entries[] = {
        {"X-Good", "yes"},       {"X-Bad\r\nX-Injected", "1"}, {"X-Value", "a\r\nX-Injected: 2"},
        {"Bad Name", "x"},       {"content-length", "10"},
    };
    for (const auto& [key, value] : entries) {
        RValue text = MakeString(value);
        DsMap_AddUnderLock(headers, key, &text);
        RValueFree(&text);
    }
    const int32_t body = Buffer_Create(100, BufferKind_Fixed, 1);
    IBuffer* buffer = Buffer_Get(body);
    std::memset(buffer->data, 'b', 100);
    // The bytes were written straight into the buffer's memory, so its used size has to be set by
    // hand for it to count as holding 100 bytes.
    buffer->usedSize = 100;
    testing::internal::CaptureStdout();
    // The map's content-length of 10 limits the body: of the 100 bytes in the buffer, the server
    // receives the first 10.
    const double id = Number("http_request", {S(server.Url("/in")), S("PUT"), N(headers), N(body)});
    // The capture ends before any polling, so the refusals must be printed by the call itself.
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_EQ(Result(id).at("status"), "0");
    EXPECT_TRUE(Mentions(printed, "http_request: header X-Value refused")) << printed;
    EXPECT_TRUE(Mentions(printed, "http_request: header Bad Name refused")) << printed;
    EXPECT_TRUE(Mentions(printed, "refused")) << printed;
    EXPECT_EQ(Number("http_request", {S(server.Url("/in")), S("GET\r\nX: y"), N(-1), S("")}), -1) << "a method is one token";

    const auto requests = server.Requests();
    // Two requests, not three: the one whose method contained a line break was never sent.
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].body, "posted text");
    EXPECT_EQ(requests[1].method, "PUT");
    EXPECT_EQ(requests[1].body, std::string(10, 'b'));
    EXPECT_EQ(requests[1].headers.at("Content-Length"), "10");
    EXPECT_EQ(requests[1].headers.at("X-Good"), "yes");
    EXPECT_EQ(requests[1].headers.count("X-Injected"), 0u);
    DsMap_Destroy(headers);
    Buffer_Free(body);
}

// An empty buffer passed as the body becomes the place for the response. The server sends "first",
// then holds back "-last" until Release, which gives the test time to look at the buffer while the
// request is unfinished.
TEST_F(HttpBuiltins, AnEmptyBufferReceivesTheBodyAndStaysInUseUntilTheEvent)
{
    const LocalServer server(std::map<std::string, LocalServer::Reply>{
        {"/slow", {"HTTP/1.1 200 OK\r\nContent-Length: 10\r\nConnection: close\r\n\r\nfirst", "-last"}},
    });
    const int32_t target = Buffer_Create(4, BufferKind_Grow, 1);
    const double id = Number("http_request", {S(server.Url("/slow")), S("GET"), N(-1), N(target)});
    // The count of users marks the buffer as taken from the moment the request is made, and falls
    // back to 0 after the final event.
    EXPECT_EQ(Buffer_Get(target)->asyncUsers, 1);
    // Progress maps arrive while the body is held back.
    while (httpEvents.empty()) {
        AsyncEvents_Poll(RecordHttpEvent);
        std::this_thread::yield();
    }
    EXPECT_EQ(httpEvents[0].at("status"), "1");
    EXPECT_EQ(httpEvents[0].at("contentLength"), "10");
    // Five of the ten bytes, "first", have arrived at this point.
    EXPECT_EQ(httpEvents[0].at("sizeDownloaded"), "5");
    {
        // The script cannot delete the buffer the response is still to go into.
        ErrorsShown shown;
        EXPECT_TRUE(Mentions(ErrorsOf([&] { Number("buffer_delete", {N(target)}); }),
                             "Cannot delete buffer, it's in use by 1 others"));
        ASSERT_NE(Buffer_Get(target), nullptr);
    }
    server.Release();
    const EventMap result = Result(id);
    // With a buffer as target the result is a number rather than the text: 10, after five bytes
    // from each part. The buffer began with 4 bytes and had to grow.
    EXPECT_EQ(result.at("result"), "10") << "the buffer's position after the copy";
    EXPECT_EQ(result.at("sizeDownloaded"), "10");
    EXPECT_EQ(result.at("status"), "0");
    IBuffer* buffer = Buffer_Get(target);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(buffer->data), 10), "first-last");
    EXPECT_EQ(buffer->asyncUsers, 0);
    Number("buffer_delete", {N(target)});
    EXPECT_EQ(Buffer_Get(target), nullptr) << "deletable once the event is done";
}

// The first download leaves a finished file. The second goes to the same name and breaks off after
// 7 of 100 promised bytes; it must report -1 and leave the finished file as it was.
TEST_F(HttpBuiltins, DownloadsReachTheSaveAreaAndACutOneKeepsTheOldFile)
{
    const LocalServer server(std::map<std::string, LocalServer::Reply>{
        {"/file", {LocalServer::Response("200 OK", "downloaded"), ""}},
        {"/cut", {"HTTP/1.1 200 OK\r\nContent-Length: 100\r\nConnection: close\r\n\r\npartial", ""}},
    });
    // The URL is checked before the folder is made, so a refused request leaves no "refused"
    // folder behind.
    EXPECT_EQ(Number("http_get_file", {S("HTTP://x"), S("refused/file.txt")}), -1);
    EXPECT_FALSE(fs::exists(saveArea / "refused"));
    const double id = Number("http_get_file", {S(server.Url("/file")), S("sub/file.txt")});
    EXPECT_TRUE(fs::is_directory(saveArea / "sub")) << "the folder is made as the request starts";
    const EventMap result = Result(id);
    EXPECT_EQ(result.at("status"), "0");
    // The result of a download is the full path of the file, not its content.
    EXPECT_EQ(result.at("result"), (saveArea / "sub" / "file.txt").string());
    EXPECT_EQ(ReadFile(saveArea / "sub" / "file.txt"), "downloaded");

    testing::internal::CaptureStdout();
    EXPECT_EQ(Result(Number("http_get_file", {S(server.Url("/cut")), S("sub/file.txt")})).at("status"), "-1");
    EXPECT_TRUE(Mentions(testing::internal::GetCapturedStdout(), "HttpError:read: "));
    EXPECT_EQ(ReadFile(saveArea / "sub" / "file.txt"), "downloaded");
}

// The server holds back each body until Release, so no request can finish early and make room for
// the ninth.
TEST_F(HttpBuiltins, NineRequestsRunEightAtOnceAndAllAnswer)
{
    const LocalServer server(std::map<std::string, LocalServer::Reply>{
        {"/held", {"HTTP/1.1 200 OK\r\nContent-Length: 4\r\nConnection: close\r\n\r\n", "done"}},
    });
    std::vector<double> ids;
    for (int i = 0; i < 9; ++i) ids.push_back(Number("http_get", {S(server.Url("/held"))}));
    // Eight reach the server; the ninth waits for a free thread.
    while (server.Requests().size() < 8) std::this_thread::yield();
    AsyncEvents_Poll(RecordHttpEvent);
    // The count is still 8 after a poll, so the ninth has not been started while the others are
    // held.
    EXPECT_EQ(server.Requests().size(), 8u);
    server.Release();
    // Needs the ninth request to start by itself once one of the eight has finished.
    for (double id : ids) EXPECT_EQ(Result(id).at("result"), "done");
}

// The server has sent 4 of 100 bytes and is never released before the clear, so the clear has to
// cut the request off instead of waiting for its end.
TEST_F(HttpBuiltins, GameEndCancelsARunningRequestAndJoinsItsThread)
{
    const LocalServer server(std::map<std::string, LocalServer::Reply>{
        {"/stall", {"HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nsome", "never"}},
    });
    Number("http_get", {S(server.Url("/stall"))});
    while (server.Requests().empty()) std::this_thread::yield();
    AsyncEvents_Clear();
    httpEvents.clear();
    AsyncEvents_Poll(RecordHttpEvent);
    EXPECT_TRUE(httpEvents.empty()) << "no event reaches the next game";
}

// Covers the remaining builtins, mainly what they return on bad input: -1 from load_csv for a
// missing file or a number in place of a name, and 0 from zip_unzip for a missing archive.
TEST_F(HttpBuiltins, ArchivesCsvFilesAndTheCommandLine)
{
    WriteFile(saveArea / "grid.csv", "a,b\nc,d\n");
    EXPECT_GE(Number("load_csv", {S("grid.csv")}), 0);
    EXPECT_EQ(Number("load_csv", {S("missing.csv")}), -1);
    {
        const ErrorsShown shown;
        const std::string printed = ErrorsOf([&] { EXPECT_EQ(Number("load_csv", {N(3)}), -1); });
        EXPECT_TRUE(Mentions(printed, "load_csv - parameter should be a filename")) << printed;
    }
    EXPECT_EQ(Number("zip_unzip", {S("missing.zip"), S("out")}), 0);

    // The parameter list is global state shared with other tests, so it is saved here and put back
    // below.
    const std::vector<std::string> saved = Startup.parameterList;
    Startup.parameterList = {"/games/runner", "-game", "data.win"};
    // The program's own path counts as parameter 0, so the three entries have indices 0 to 2. Both
    // 3 and -1 lie outside and give an empty string.
    EXPECT_EQ(Number("parameter_count", {}), 3);
    EXPECT_EQ(Text("parameter_string", {N(0)}), "/games/runner");
    EXPECT_EQ(Text("parameter_string", {N(2)}), "data.win");
    EXPECT_EQ(Text("parameter_string", {N(3)}), "");
    EXPECT_EQ(Text("parameter_string", {N(-1)}), "");
    Startup.parameterList = saved;
    EXPECT_EQ(Text("http_get_request_crossorigin", {}), "");
}
