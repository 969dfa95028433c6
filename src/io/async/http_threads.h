// HTTP requests on threads of their own, at most eight at once, the others waiting in request
// order; a blocking transfer never holds a job worker that texture decodes need. A thread only
// fills its own job; the main thread's poll joins it and hands the response to the request's
// record, which the same poll then delivers. Main thread only.
#pragma once

#include "io/async/async_requests.h"

// Starts a GET of the URL; its record is delivered through `process` once the response is in,
// with the status, the body (empty unless the transfer completed) and the URL. Null for a null
// URL.
HTTP_REQ_CONTEXT* Http_Get(const char* url, AsyncProcessCallback process, AsyncRecordCallback cleanup, void* userRecord);

// Marks the requests whose thread has ended as finished and starts waiting ones.
void HttpThreads_Reap();
// At game end, once the records are gone: running requests finish unseen, waiting ones never start.
void HttpThreads_Forget();
// Before the process ends on a fatal error: running transfers are cancelled and their threads
// joined, waiting ones never start; no request is delivered.
void HttpThreads_StopAll();
