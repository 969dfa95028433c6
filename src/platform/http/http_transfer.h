// HTTP transfers through libcurl: one blocking GET per call, callable on any thread once the
// library is set up. Only http and https are reached, redirects included; certificates are
// verified; a server that stalls, or a body past the cap, ends the transfer as incomplete.
#pragma once

#include <cstdint>

constexpr uint64_t kHttpBodyCap = uint64_t(64) << 20;

struct HttpTransfer {
    int32_t httpStatus = 0;   // 0 when no response arrived
    uint8_t* body = nullptr;  // a platform-heap block (freed with MemoryManager_Free); null when empty
    uint64_t size = 0;
    bool complete = false;  // the transfer ended without error, its whole body received
};

// Sets libcurl up; on the main thread, before any transfer starts. Later calls do nothing.
void HttpTransfer_Setup();
// The response to a GET of the URL; the body is the caller's.
HttpTransfer HttpTransfer_Get(const char* url);
// Ends every running transfer as incomplete within about a second, and every later one at once:
// the process is about to end and joins the threads that run them.
void HttpTransfer_CancelAll();
