#include "io/async/http_threads.h"

#include "core/memory/memory_manager.h"
#include "platform/http/http_transfer.h"
#include "platform/system/thread.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

constexpr size_t kMaxRunning = 8;

struct HttpJob {
    ThreadRecord thread;
    HTTP_REQ_CONTEXT* record;  // null once the game that asked has ended
    std::string url;
    HttpTransfer response;  // written by the job's thread only, read after the join
    bool started = false;
};

std::vector<HttpJob*> jobs;  // in request order

uint32_t RunJob(ThreadRecord* thread)
{
    auto* job = reinterpret_cast<HttpJob*>(thread->argument);
    job->response = HttpTransfer_Get(job->url.c_str());
    return 0;
}

// A response cut short counts as no body, so a partial image is never decoded.
void Finish(HttpJob* job)
{
    HttpTransfer& response = job->response;
    if (!response.complete || job->record == nullptr) {
        MemoryManager_Free(response.body);
        response.body = nullptr;
        response.size = 0;
    }
    if (job->record != nullptr) {
        CriticalSectionLock lock(&HttpMutex);
        HTTP_REQ_CONTEXT* record = job->record;
        MemoryManager_Free(record->data);
        record->data = response.body;
        record->dataLength = int32_t(response.size);
        record->dataCapacity = int32_t(response.size);
        record->httpStatus = response.httpStatus;
        record->status = AsyncStatus_Finished;
    }
    delete job;
}

void StartWaiting()
{
    size_t running = size_t(std::count_if(jobs.begin(), jobs.end(), [](const HttpJob* job) { return job->started; }));
    for (HttpJob* job : jobs) {
        if (running >= kMaxRunning) return;
        if (job->started) continue;
        job->started = ThreadStart(&job->thread, RunJob, uint64_t(reinterpret_cast<uintptr_t>(job)), "HttpRequest", 1);
        if (job->started) ++running;
    }
}

}  // namespace

HTTP_REQ_CONTEXT* Http_Get(const char* url, AsyncProcessCallback process, AsyncRecordCallback cleanup, void* userRecord)
{
    if (url == nullptr) return nullptr;
    HttpTransfer_Setup();
    auto* record = new HTTP_REQ_CONTEXT(url, process, cleanup, userRecord, true);
    jobs.push_back(new HttpJob{.thread = {}, .record = record, .url = url, .response = {}, .started = false});
    StartWaiting();
    return record;
}

void HttpThreads_Reap()
{
    std::erase_if(jobs, [](HttpJob* job) {
        if (!job->started || job->thread.running.load(std::memory_order_acquire)) return false;
        ThreadJoin(&job->thread);
        Finish(job);
        return true;
    });
    StartWaiting();
}

void HttpThreads_Forget()
{
    std::erase_if(jobs, [](HttpJob* job) {
        job->record = nullptr;
        if (job->started) return false;
        delete job;
        return true;
    });
}

void HttpThreads_StopAll()
{
    HttpTransfer_CancelAll();
    for (HttpJob* job : jobs) {
        if (job->started) ThreadJoin(&job->thread);
        MemoryManager_Free(job->response.body);
        delete job;
    }
    jobs.clear();
}
