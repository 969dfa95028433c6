// HTTP requests on threads of their own, at most eight at once, the others waiting in request
// order; a blocking transfer never holds a job worker that texture decodes need. A thread only
// fills its own job and publishes its progress through atomics; the main thread's poll copies the
// progress into the request's record, joins an ended thread and hands the response to the record
// (body, status, the final response's headers in its header map), which the same poll then
// delivers. Main thread only.
#pragma once

#include "io/async/async_requests.h"
#include "platform/http/http_transfer.h"

#include <cstdint>
#include <string>
#include <vector>

// Each starts a request and returns its record, delivered through `process` once the response is
// in, with the status, the body (empty unless the transfer completed) and the URL; null for a
// null URL. The body is copied. A request that did not complete ends with the "HttpError:" line.
HTTP_REQ_CONTEXT* Http_Get(const char* url, AsyncProcessCallback process, AsyncRecordCallback cleanup, void* userRecord);
HTTP_REQ_CONTEXT* Http_Post(const char* url, const char* bodyText, AsyncProcessCallback process,
                            AsyncRecordCallback cleanup, void* userRecord);
// Any method; header lines "Key: Value" are sent as given, so the caller checks them. A body
// length below 0 takes the body as a text of its own length; a null body sends none.
HTTP_REQ_CONTEXT* Http_Request(const char* url, const char* method, const std::vector<std::string>& headerLines,
                               const uint8_t* body, int64_t bodyLength, AsyncProcessCallback process,
                               AsyncRecordCallback cleanup, void* userRecord);

// The final response's headers into a request's header map, each key with its first value.
void HttpHeaders_FillMap(int32_t map, const HttpHeaderList& headers);

// First in every poll: progress of running requests into their records (status 3 once the body
// begins), ended threads joined and their records finished, waiting requests started.
void HttpThreads_Reap();
// At game end, once the records are gone: running transfers are cancelled and their threads
// joined, waiting ones never start.
void HttpThreads_Forget();
// Before the process ends: as at game end, and libcurl's state goes after the joins.
void HttpThreads_StopAll();
