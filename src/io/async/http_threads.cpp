/*
 * Runs HTTP requests on their own threads, at most eight at a time, and moves each outcome into
 * its async record. Queue lists a record and a job and starts what fits; HttpThreads_Reap copies
 * progress, joins ended threads, hands over their bodies and fills the free places. The job list
 * has no lock, so everything that walks it must be called from one thread. A worker touches only
 * its own job and meets the list's thread through the atomic progress fields and the join.
 */
#include "io/async/http_threads.h"

#include "core/consoles/console.h"
#include "core/memory/memory_manager.h"
#include "core/text/shared_text.h"
#include "core/values/value_copy.h"
#include "platform/http/http_transfer.h"
#include "platform/system/thread.h"
#include "stdlib/containers/ds_map_producers.h"

#include <algorithm>
#include <climits>
#include <cstring>

namespace {

constexpr size_t kMaxRunning = 8;

// Allocated singly and listed by pointer, because the running thread holds the job's address while
// the list grows and shrinks. Finish or CancelAndJoin deletes it, after the join if it was
// started.
struct HttpJob {
    ThreadRecord thread;
    HTTP_REQ_CONTEXT* record;  // null once the game that asked has ended
    HttpRequestSpec request;
    HttpProgress progress;
    HttpTransfer response;  // written by the job's thread only, read after the join
    bool started = false;
};

// Never destroyed: a request's thread may still run while the process exits.
auto& jobs = *new std::vector<HttpJob*>();  // in request order

uint32_t RunJob(ThreadRecord* thread)
{
    auto* job = reinterpret_cast<HttpJob*>(thread->argument);
    // Written without a lock; the join before Finish is what makes the response readable on the
    // other thread.
    job->response = HttpTransfer_Run(job->request, &job->progress);
    return 0;
}

// A response cut short counts as no body, so a partial image is never decoded.
void Finish(HttpJob* job)
{
    HttpTransfer& response = job->response;
    if (job->record != nullptr && !response.error.empty()) DebugConsolePrintf("HttpError:%s\n", response.error.c_str());
    // The record's lengths are int32_t, so a body above 2147483647 bytes is dropped, as is one
    // that no record waits for.
    if (job->record == nullptr || response.size > uint64_t(INT32_MAX)) {
        MemoryManager_Free(response.body);
        response.body = nullptr;
        response.size = 0;
    }
    if (job->record != nullptr) {
        HTTP_REQ_CONTEXT* record = job->record;
        // The headers go in before the record is marked finished, so the completion finds the map
        // filled.
        HttpHeaders_FillMap(record->headerMap, response.headers);
        CriticalSectionLock lock(&HttpMutex);
        MemoryManager_Free(record->data);
        // The record owns the body from here on, and whatever it held before was freed just above.
        record->data = response.body;
        record->dataLength = int32_t(response.size);
        record->dataCapacity = int32_t(response.size);
        record->httpStatus = response.httpStatus;
        record->complete = response.complete;
        // Finished is set under the same lock as the data and lengths, so whoever sees it under
        // the lock sees them too.
        record->status = AsyncStatus_Finished;
    }
    delete job;
}

void StartWaiting()
{
    // A job counts as running until it is reaped, even if its thread has ended. Of ten requests
    // queued at once, eight start and two wait for a later HttpThreads_Reap.
    size_t running = size_t(std::count_if(jobs.begin(), jobs.end(), [](const HttpJob* job) { return job->started; }));
    for (HttpJob* job : jobs) {
        if (running >= kMaxRunning) return;
        if (job->started) continue;
        // A thread that cannot start now is tried again at the next poll, so every request ends.
        job->started = ThreadStart(&job->thread, RunJob, uint64_t(reinterpret_cast<uintptr_t>(job)), "HttpRequest", 1);
        if (job->started) ++running;
    }
}

HTTP_REQ_CONTEXT* Queue(HttpRequestSpec request, AsyncProcessCallback process, AsyncRecordCallback cleanup,
                        void* userRecord)
{
    HttpTransfer_Setup();
    // The record is listed before its job exists, which is harmless to the poll because its status
    // is still Created. It copies the URL from the request, so this must come before the move
    // below.
    auto* record = new HTTP_REQ_CONTEXT(request.url.c_str(), process, cleanup, userRecord, true);
    auto* job = new HttpJob{};
    job->record = record;
    job->request = std::move(request);
    jobs.push_back(job);
    StartWaiting();
    return record;
}

// Running transfers end within about a second of the abort; their threads are joined.
void CancelAndJoin()
{
    // Every abort is set before the first join, so the transfers wind down together and the wait
    // does not add up per thread.
    for (HttpJob* job : jobs) job->progress.abort.store(true, std::memory_order_release);
    for (HttpJob* job : jobs) {
        if (job->started) ThreadJoin(&job->thread);
        // These jobs skip Finish, so a body already received is freed here. The records are not
        // touched and stay with the async list.
        MemoryManager_Free(job->response.body);
        delete job;
    }
    jobs.clear();
}

}  // namespace

HTTP_REQ_CONTEXT* Http_Get(const char* url, AsyncProcessCallback process, AsyncRecordCallback cleanup, void* userRecord)
{
    if (url == nullptr) return nullptr;
    HttpRequestSpec request;
    request.url = url;
    return Queue(std::move(request), process, cleanup, userRecord);
}

HTTP_REQ_CONTEXT* Http_Post(const char* url, const char* bodyText, AsyncProcessCallback process,
                            AsyncRecordCallback cleanup, void* userRecord)
{
    if (url == nullptr) return nullptr;
    HttpRequestSpec request;
    request.url = url;
    request.method = "POST";
    if (bodyText != nullptr) request.body.assign(bodyText, bodyText + std::strlen(bodyText));
    // Set even for null or empty text, so the request still counts as having a body.
    request.hasBody = true;
    return Queue(std::move(request), process, cleanup, userRecord);
}

HTTP_REQ_CONTEXT* Http_Request(const char* url, const char* method, const std::vector<std::string>& headerLines,
                               const uint8_t* body, int64_t bodyLength, AsyncProcessCallback process,
                               AsyncRecordCallback cleanup, void* userRecord)
{
    if (url == nullptr) return nullptr;
    HttpRequestSpec request;
    request.url = url;
    request.method = method != nullptr && method[0] != '\0' ? method : "GET";
    request.headerLines = headerLines;
    if (body != nullptr) {
        // A negative length means zero-terminated text: "abc" with -1 sends 3 bytes. A length of 0
        // with a non-null body sends an empty body, which differs from sending none.
        const size_t length = bodyLength < 0 ? std::strlen(reinterpret_cast<const char*>(body)) : size_t(bodyLength);
        request.body.assign(body, body + length);
        request.hasBody = true;
    }
    return Queue(std::move(request), process, cleanup, userRecord);
}

void HttpHeaders_FillMap(int32_t map, const HttpHeaderList& headers)
{
    for (const auto& [key, value] : headers) {
        RValue text{};
        RValueSetString(&text, value.c_str());
        DsMap_AddUnderLock(map, key.c_str(), &text);
        RValueFree(&text);
    }
}

// Visits each job once: waiting jobs stay, running ones report progress, ended ones are joined,
// finished and dropped from the list. The order of the rest is kept, so older requests start
// first.
void HttpThreads_Reap()
{
    std::erase_if(jobs, [](HttpJob* job) {
        if (!job->started) return false;
        if (job->thread.running.load(std::memory_order_acquire)) {
            if (job->record != nullptr && job->progress.receiving.load(std::memory_order_acquire)) {
                CriticalSectionLock lock(&HttpMutex);
                job->record->status = AsyncStatus_Receiving;
                job->record->contentLength = job->progress.contentLength.load(std::memory_order_relaxed);
                // This length is progress only. The record's data is not set until Finish, so the
                // two belong together only once the status is Finished.
                job->record->dataLength = job->progress.received.load(std::memory_order_relaxed);
            }
            return false;
        }
        ThreadJoin(&job->thread);
        Finish(job);
        // Finish has deleted the job, so its pointer must leave the list now.
        return true;
    });
    // Runs after the removal so that the places just freed count as free.
    StartWaiting();
}

void HttpThreads_Forget() { CancelAndJoin(); }

// The order matters: cancel first so the joins end soon, and clean up the transfer layer last,
// when no thread can still be using it.
void HttpThreads_StopAll()
{
    HttpTransfer_CancelAll();
    CancelAndJoin();
    HttpTransfer_Cleanup();
}
