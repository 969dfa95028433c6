// The asynchronous request list: everything that finishes after the builtin that started it
// (HTTP requests, dialogs, posted events of any producer) waits here as a record until the
// frame's poll delivers it as an async event with async_load naming its map. "HttpMutex" guards
// the list and every record's status, data and lengths; lock order "HttpMutex", then "DsMutex".
// Producers on any thread post maps they made with CreateDsMap, never while holding "DsMutex".
// A record's map and buffer are kept by identity (handle and serial), so a handler that destroys
// them and makes new ones in the same handles keeps the new ones.
#pragma once

#include "platform/system/critical_section.h"

#include <cstdint>

extern constinit CriticalSection HttpMutex;

// The id every request takes; extensions read it through the runner interface.
extern int32_t AsyncRequestNextId;

struct HTTP_REQ_CONTEXT;

// Builds the result map on the main thread: stores its handle (or leaves -1) and returns the
// async subtype; 60 and up fire an event.
using AsyncProcessCallback = int32_t (*)(HTTP_REQ_CONTEXT* record, void* userRecord, int32_t* map);
using AsyncRecordCallback = void (*)(HTTP_REQ_CONTEXT* record);

enum AsyncStatus : int32_t {
    AsyncStatus_Created = 1,
    AsyncStatus_Receiving = 3,
    AsyncStatus_Finished = 7,
};

struct HTTP_REQ_CONTEXT {
    // Listed at the tail (`append`) or the head; an id from the counter.
    HTTP_REQ_CONTEXT(const char* url, AsyncProcessCallback process, AsyncRecordCallback cleanup, void* userRecord,
                     bool append);
    virtual ~HTTP_REQ_CONTEXT();
    HTTP_REQ_CONTEXT(const HTTP_REQ_CONTEXT&) = delete;
    HTTP_REQ_CONTEXT& operator=(const HTTP_REQ_CONTEXT&) = delete;

    HTTP_REQ_CONTEXT* next = nullptr;
    uint8_t* data = nullptr;
    void* userRecord;
    char* url = nullptr;
    AsyncProcessCallback process;
    AsyncRecordCallback cleanup;
    AsyncRecordCallback poll = nullptr;
    bool listed = true;
    bool announcement = false;  // posted by PostAsyncAnnouncement
    bool complete = false;  // an HTTP request's transfer ended with its whole body
    int32_t status = AsyncStatus_Created;
    int32_t id;
    int32_t httpStatus = 200;
    int32_t headerMap = -1;
    int32_t kindMark = 0;
    int32_t dataCapacity = 0;
    int32_t dataLength = 0;
    int32_t contentLength = -1;
};

// Any thread: the map becomes async_load of an event of that subtype in a later frame, and is
// destroyed after it (with the buffer, when one is attached).
HTTP_REQ_CONTEXT* PostAsyncEvent(int32_t map, int32_t subtype);
HTTP_REQ_CONTEXT* PostAsyncEventWithBuffer(int32_t map, int32_t buffer, int32_t subtype);

// A start's announcement (the audio system's status, a pad found connected): posted as above,
// and dropped by a restart while it still waits, since the start that follows announces the same
// again. A game that restarts before its async pass would otherwise keep one more per restart.
HTTP_REQ_CONTEXT* PostAsyncAnnouncement(int32_t map, int32_t subtype);

// Unlinks a record and deletes it without delivery or cleanup.
void HttpRequest_Remove(HTTP_REQ_CONTEXT* record);

// How the poll fires an event: async_load := map, the event, then async_load := -1 on every way out.
using AsyncFire = void (*)(int32_t subtype, int32_t map);

// Once a frame on the main thread: delivers the finished records listed when the walk starts, in
// list order; records posted during the walk wait for the next frame. A handler's script exception
// passes through after its record is finished and both locks are free.
void AsyncEvents_Poll(AsyncFire fire);

// At game end: every record's cleanup runs without delivery; the list and the id counter start over.
void AsyncEvents_Clear();

// At a restart: the announcements still waiting go the same way; every other record stays.
void AsyncEvents_DropAnnouncements();
