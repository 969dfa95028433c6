/*
 * Keeps a linked list of requests and posted events and delivers the finished ones to scripts. A
 * record links itself in when constructed; the poll unlinks it once finished, lets its process
 * callback choose the event subtype and map, fires the event, then destroys the map, runs the
 * cleanup and deletes the record. HttpMutex guards the list and the id counter. Where both locks
 * are held it is taken before the ds lock, and both are taken again by the same thread further
 * down.
 */
#include "io/async/async_requests.h"

#include "core/memory/memory_manager.h"
#include "core/streams/buffer_table.h"
#include "io/async/http_threads.h"
#include "stdlib/containers/ds_handles.h"
#include "stdlib/containers/ds_map.h"
#include "stdlib/containers/ds_map_producers.h"

#include <string>

constinit CriticalSection HttpMutex;
int32_t AsyncRequestNextId = 0;

namespace {

// The lowest subtype that fires an event; a process callback that returns less finishes its record
// silently.
constexpr int32_t kFirstAsyncSubtype = 60;
constexpr int32_t kHttpSubtype = 62;

HTTP_REQ_CONTEXT* head = nullptr;
HTTP_REQ_CONTEXT* tail = nullptr;

// Under "HttpMutex".
void Unlink(HTTP_REQ_CONTEXT* record, HTTP_REQ_CONTEXT* previous)
{
    (previous != nullptr ? previous->next : head) = record->next;
    if (tail == record) tail = previous;
    record->next = nullptr;
}

// Null means the record is the head. The record must be in the list, since a walk that misses it
// ends with the tail as the answer.
HTTP_REQ_CONTEXT* PreviousOf(const HTTP_REQ_CONTEXT* record)
{
    HTTP_REQ_CONTEXT* previous = nullptr;
    for (HTTP_REQ_CONTEXT* at = head; at != nullptr && at != record; at = at->next) previous = at;
    return previous;
}

// A map by identity: the handle while it still holds the map that was there.
struct KeptMap {
    int32_t handle = -1;
    uint64_t serial = 0;

    void Take(int32_t map)
    {
        DsMutexLock lock;
        const CDS_Map* found = DsMap_FromIndex(map);
        handle = found != nullptr ? map : -1;
        serial = found != nullptr ? found->serial : 0;
    }
    void Destroy() const
    {
        DsMutexLock lock;
        const CDS_Map* found = DsMap_FromIndex(handle);
        // A script may have destroyed the map and its handle may now name another one; the serial
        // tells them apart, so only the map that was taken is destroyed.
        if (found != nullptr && found->serial == serial) DsMap_Destroy(handle);
    }
};

struct KeptBuffer {
    int32_t index = -1;
    uint64_t serial = 0;

    void Take(int32_t buffer)
    {
        const IBuffer* found = Buffer_Get(buffer);
        index = found != nullptr ? buffer : -1;
        serial = found != nullptr ? found->serial : 0;
    }
    void Free() const
    {
        const IBuffer* found = Buffer_Get(index);
        if (found != nullptr && found->serial == serial) Buffer_Free(index);
    }
};

struct AsyncEventInfo {
    KeptMap map;
    int32_t subtype;
    KeptBuffer buffer;
};

int32_t ProcessPosted(HTTP_REQ_CONTEXT*, void* userRecord, int32_t* map)
{
    const auto* info = static_cast<const AsyncEventInfo*>(userRecord);
    *map = info->map.handle;
    return info->subtype;
}

// After a delivery the map is already gone and the serial test makes this destroy do nothing. For
// a record dropped undelivered, this is where its map is released.
void CleanupPosted(HTTP_REQ_CONTEXT* record)
{
    const auto* info = static_cast<const AsyncEventInfo*>(record->userRecord);
    info->map.Destroy();
    info->buffer.Free();
    delete info;
    record->userRecord = nullptr;
}

// Finishes a record on every way out of its delivery: the map that was async_load destroyed, the
// cleanup run, the record deleted.
class RecordFinish {
public:
    explicit RecordFinish(HTTP_REQ_CONTEXT* record) : record_(record) {}
    ~RecordFinish()
    {
        map.Destroy();
        // The cleanup reads the record's userRecord, so the delete has to come last.
        if (record_->cleanup != nullptr) record_->cleanup(record_);
        delete record_;
    }
    RecordFinish(const RecordFinish&) = delete;
    RecordFinish& operator=(const RecordFinish&) = delete;

    KeptMap map;

private:
    HTTP_REQ_CONTEXT* record_;
};

void Deliver(HTTP_REQ_CONTEXT* record, AsyncFire fire)
{
    RecordFinish finish(record);
    if (record->process == nullptr) return;
    int32_t mapHandle = -1;
    const int32_t subtype = record->process(record, record->userRecord, &mapHandle);
    // Noted before the event fires, because the handler may destroy the map or create others.
    finish.map.Take(mapHandle);
    if (subtype >= kFirstAsyncSubtype) fire(subtype, mapHandle);
}

void ReportProgress(HTTP_REQ_CONTEXT* record, AsyncFire fire)
{
    const DsMapEntry entries[] = {
        {"id", double(record->id), nullptr},
        {"status", 1, nullptr},
        {"url", 0, record->url != nullptr ? record->url : ""},
        {"contentLength", double(record->contentLength), nullptr},
        {"sizeDownloaded", double(record->dataLength), nullptr},
    };
    KeptMap progress;
    progress.Take(CreateDsMap(entries));
    // Destroys the progress map even if the handler leaves by an exception.
    struct DestroyOnExit {
        const KeptMap& map;
        ~DestroyOnExit() { map.Destroy(); }
    } destroy{progress};
    fire(kHttpSubtype, progress.handle);
}

}  // namespace

HTTP_REQ_CONTEXT::HTTP_REQ_CONTEXT(const char* requestUrl, AsyncProcessCallback processCallback,
                                   AsyncRecordCallback cleanupCallback, void* user, bool append)
    : userRecord(user), process(processCallback), cleanup(cleanupCallback)
{
    // Only requests to a server receive headers.
    if (requestUrl != nullptr) {
        url = MemoryManager_StrDup(requestUrl);
        headerMap = DsMap_Create();
    }
    CriticalSectionLock lock(&HttpMutex);
    id = AsyncRequestNextId++;
    // Appending to an empty list takes the other branch, which sets both head and tail.
    if (append && tail != nullptr) {
        tail->next = this;
        tail = this;
    } else {
        next = head;
        head = this;
        if (tail == nullptr) tail = this;
    }
}

// Does not unlink the record: whoever deletes it must have taken it off the list first, or the
// list would point at freed memory.
HTTP_REQ_CONTEXT::~HTTP_REQ_CONTEXT()
{
    CriticalSectionLock lock(&HttpMutex);
    MemoryManager_Free(data);
    MemoryManager_Free(url);
    if (headerMap != -1) DsMap_Destroy(headerMap);
}

HTTP_REQ_CONTEXT* PostAsyncEventWithBuffer(int32_t map, int32_t buffer, int32_t subtype)
{
    auto* info = new AsyncEventInfo{{}, subtype, {}};
    info->map.Take(map);
    info->buffer.Take(buffer);
    // Held until the status is set, so a poll on another thread cannot meet the record half made.
    CriticalSectionLock lock(&HttpMutex);
    auto* record = new HTTP_REQ_CONTEXT(nullptr, ProcessPosted, CleanupPosted, info, true);
    record->status = AsyncStatus_Finished;
    return record;
}

HTTP_REQ_CONTEXT* PostAsyncEvent(int32_t map, int32_t subtype) { return PostAsyncEventWithBuffer(map, -1, subtype); }

HTTP_REQ_CONTEXT* PostAsyncAnnouncement(int32_t map, int32_t subtype)
{
    // Spans the post and the flag: without it a poll could deliver and delete the record before
    // the flag is written.
    CriticalSectionLock lock(&HttpMutex);
    HTTP_REQ_CONTEXT* record = PostAsyncEvent(map, subtype);
    record->announcement = true;
    return record;
}

// Does not run the cleanup callback, so whatever userRecord points at remains the caller's to
// release.
void HttpRequest_Remove(HTTP_REQ_CONTEXT* record)
{
    {
        CriticalSectionLock lock(&HttpMutex);
        Unlink(record, PreviousOf(record));
    }
    delete record;
}

void AsyncEvents_Poll(AsyncFire fire)
{
    HttpThreads_Reap();
    CriticalSectionLock http(&HttpMutex);
    DsMutexLock ds;
    // Records posted by the handlers join after this one and wait for the next frame.
    const HTTP_REQ_CONTEXT* last = tail;
    HTTP_REQ_CONTEXT* previous = nullptr;
    for (HTTP_REQ_CONTEXT* record = head; record != nullptr && last != nullptr;) {
        // Worked out, like the following pointer, before the delivery deletes the record.
        const bool final = record == last;
        HTTP_REQ_CONTEXT* following = record->next;
        if (record->listed && record->poll != nullptr) record->poll(record);
        // Read after the poll callback, which can finish the record, so that it is delivered in
        // this same pass.
        if (record->listed && record->status == AsyncStatus_Finished) {
            Unlink(record, previous);
            Deliver(record, fire);
        } else {
            if (record->listed && record->status == AsyncStatus_Receiving && record->process != nullptr)
                ReportProgress(record, fire);
            previous = record;
        }
        if (final) break;
        record = following;
    }
}

// Drops announcements whatever their status, with no event fired; their cleanup still runs and
// frees what they hold.
void AsyncEvents_DropAnnouncements()
{
    CriticalSectionLock http(&HttpMutex);
    DsMutexLock ds;
    HTTP_REQ_CONTEXT* previous = nullptr;
    for (HTTP_REQ_CONTEXT* record = head; record != nullptr;) {
        HTTP_REQ_CONTEXT* following = record->next;
        if (record->announcement) {
            Unlink(record, previous);
            if (record->cleanup != nullptr) record->cleanup(record);
            delete record;
        } else {
            previous = record;
        }
        record = following;
    }
}

void AsyncEvents_Clear()
{
    HttpThreads_Forget();
    CriticalSectionLock http(&HttpMutex);
    DsMutexLock ds;
    // Starts from the head each time, so a record added by a cleanup is removed as well.
    while (head != nullptr) {
        HTTP_REQ_CONTEXT* record = head;
        Unlink(record, nullptr);
        if (record->cleanup != nullptr) record->cleanup(record);
        delete record;
    }
    AsyncRequestNextId = 0;
}
