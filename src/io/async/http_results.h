// The completions of the http_* builtins: each builds the async map of a finished request on the
// main thread's poll and returns the HTTP event number. "status" is 0 only for a transfer that
// completed with a body, "http_status" is the last status received (0 when none arrived).
#pragma once

#include "io/async/async_requests.h"

#include <cstdint>
#include <string>

// The body as "result", cut at its first zero byte.
int32_t HttpResultToText(HTTP_REQ_CONTEXT* record, void* userRecord, int32_t* map);
// The body written to the save area; a request that did not complete writes nothing, so an older
// file of that name stays.
struct HttpFileTarget {
    std::string name;  // the script's name, written through the sandbox
    std::string path;  // the resolved path, reported as "result"
};
int32_t HttpResultToFile(HTTP_REQ_CONTEXT* record, void* userRecord, int32_t* map);
void HttpFileTarget_Cleanup(HTTP_REQ_CONTEXT* record);
// The body copied into a buffer at its position, which moves past it; the buffer is held in use
// until the record goes.
struct HttpBufferTarget {
    int32_t index;
    uint64_t serial;
};
int32_t HttpResultToBuffer(HTTP_REQ_CONTEXT* record, void* userRecord, int32_t* map);
void HttpBufferTarget_Cleanup(HTTP_REQ_CONTEXT* record);
