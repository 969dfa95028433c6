// HTTP transfers through libcurl: one blocking request per call (any method, header lines and a
// body), callable on any thread once the library is set up. Only http and https are reached,
// redirects included (at most 10); certificates and host names are verified; a server that
// stalls, a transfer past the time limit, or a body past the cap, ends the transfer as incomplete.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

constexpr uint64_t kHttpBodyCap = uint64_t(64) << 20;

struct HttpRequestSpec {
    std::string url;
    std::string method = "GET";            // GET, POST and HEAD use libcurl's own options; others are sent as given
    std::vector<std::string> headerLines;  // "Key: Value", already checked by the caller
    std::vector<uint8_t> body;
    bool hasBody = false;
};

// Shared between the transfer's thread and the one that asked: the transfer publishes, the
// asker reads and may set `abort`, which ends the transfer within about a second.
struct HttpProgress {
    std::atomic<bool> abort{false};
    std::atomic<bool> receiving{false};        // the final response's body has begun
    std::atomic<int32_t> contentLength{-1};    // -1 while unknown, and past int32
    std::atomic<int32_t> received{0};
};

using HttpHeaderList = std::vector<std::pair<std::string, std::string>>;

// Collects the header lines libcurl hands over: a status line starts over, so only the final
// response of a redirect chain (and not an interim "100 Continue") is kept; each key keeps its
// first value, in arrival order.
class HttpHeaderCollector {
public:
    void Line(std::string_view line);
    const HttpHeaderList& Headers() const { return headers_; }

private:
    HttpHeaderList headers_;
};

struct HttpTransfer {
    int32_t httpStatus = 0;   // the last status received; 0 when no response arrived
    uint8_t* body = nullptr;  // a platform-heap block (freed with MemoryManager_Free); null when empty
    uint64_t size = 0;
    bool complete = false;  // the transfer ended without error, its whole body received
    HttpHeaderList headers;  // the final response's
    std::string error;       // "<step>: <message>\n" when incomplete; the step is connect, send or read
};

// Loads libcurl and sets it up; on the main thread, before any transfer starts. Later calls do
// nothing once that succeeded; while it fails (one platform-log line each time), transfers fail
// to start.
void HttpTransfer_Setup();
// The response to the request; the body is the caller's, and only a complete transfer has one.
HttpTransfer HttpTransfer_Run(const HttpRequestSpec& request, HttpProgress* progress);
// Ends every running transfer as incomplete within about a second, and every later one at once:
// the process is about to end and joins the threads that run them.
void HttpTransfer_CancelAll();
// Once every transfer's thread is joined at the end of the process: libcurl's state goes, and a
// later set-up starts without the cancellation.
void HttpTransfer_Cleanup();
// The longest one transfer may take from its start, for transfers that start later; 0 or less
// puts back the default of 15 minutes. A server that sends just fast enough never stalls, and would
// otherwise hold its request's thread until the body cap.
void HttpTransfer_SetTimeLimit(int64_t milliseconds);
// Tests only: certificates are verified against this PEM file instead of the system's store.
void HttpTransfer_SetTestAuthority(const std::string& pemFile);
