/*
 * Turns a finished transfer into the map that scripts read as async_load, with one completion for
 * each destination: text inside the map, a file in the save area, or a buffer. All three start
 * from the same common entries and add their own result and status. A completion only reads its
 * target; freeing it is left to the matching cleanup, which also runs for records that are dropped
 * undelivered.
 */
#include "io/async/http_results.h"

#include "core/consoles/console.h"
#include "core/streams/buffer.h"
#include "core/streams/buffer_table.h"
#include "io/sandbox/sandbox_files.h"
#include "stdlib/containers/ds_map_producers.h"

#include <cstring>
#include <vector>

namespace {

constexpr int32_t kHttpResultSubtype = 62;

// The HTTP status plays no part: a 404 whose page arrived whole still succeeds, and scripts tell
// it apart by "http_status". A whole transfer with an empty body does not succeed.
bool Succeeded(const HTTP_REQ_CONTEXT* record) { return record->complete && record->dataLength > 0 && record->data != nullptr; }

// The entries point at the record's own url text, so they must be used while the record exists.
std::vector<DsMapEntry> CommonEntries(const HTTP_REQ_CONTEXT* record)
{
    return {
        {"id", double(record->id), nullptr},
        {"url", 0, record->url != nullptr ? record->url : ""},
        {"http_status", double(record->httpStatus), nullptr},
        {"response_headers", double(record->headerMap), nullptr},
    };
}

// The buffer the request was made for, while it is still that buffer.
IBuffer* TargetBuffer(const HttpBufferTarget* target)
{
    IBuffer* buffer = target != nullptr ? Buffer_Get(target->index) : nullptr;
    return buffer != nullptr && buffer->serial == target->serial ? buffer : nullptr;
}

}  // namespace

int32_t HttpResultToText(HTTP_REQ_CONTEXT* record, void*, int32_t* map)
{
    const bool succeeded = Succeeded(record);
    const auto* bytes = reinterpret_cast<const char*>(record->data);
    // The body need not end in a zero byte, so strnlen bounds the search by its length. The five
    // bytes "ab", zero, "cd" give "ab".
    const std::string text = succeeded ? std::string(bytes, strnlen(bytes, size_t(record->dataLength))) : std::string();
    std::vector<DsMapEntry> entries = CommonEntries(record);
    entries.push_back({"result", 0, text.c_str()});
    entries.push_back({"status", succeeded ? 0.0 : -1.0, nullptr});
    *map = CreateDsMap(entries);
    return kHttpResultSubtype;
}

int32_t HttpResultToFile(HTTP_REQ_CONTEXT* record, void* userRecord, int32_t* map)
{
    const auto* target = static_cast<const HttpFileTarget*>(userRecord);
    // Tests only that the transfer completed, unlike the other two completions, so an empty body
    // that arrived whole writes an empty file and reports 0 if the write succeeds.
    const bool written = target != nullptr && record->complete &&
                         File_WriteSaveFile(target->name.c_str(), record->data, record->data != nullptr ? record->dataLength : 0);
    std::vector<DsMapEntry> entries = CommonEntries(record);
    entries.push_back({"result", 0, target != nullptr ? target->path.c_str() : ""});
    entries.push_back({"status", written ? 0.0 : -1.0, nullptr});
    *map = CreateDsMap(entries);
    return kHttpResultSubtype;
}

void HttpFileTarget_Cleanup(HTTP_REQ_CONTEXT* record)
{
    delete static_cast<HttpFileTarget*>(record->userRecord);
    record->userRecord = nullptr;
}

int32_t HttpResultToBuffer(HTTP_REQ_CONTEXT* record, void* userRecord, int32_t* map)
{
    IBuffer* buffer = TargetBuffer(static_cast<const HttpBufferTarget*>(userRecord));
    const bool succeeded = Succeeded(record);
    if (buffer != nullptr && succeeded) {
        const int32_t end = Buffer_CopyMemoryIn(buffer, record->data, record->dataLength, 0, record->dataLength,
                                                buffer->cursor, buffer->kind == BufferKind_Grow,
                                                buffer->kind == BufferKind_Wrap && buffer->size > 0, false);
        // A negative end leaves the position where it was.
        if (end >= 0) buffer->cursor = end;
    }
    // Lengths and status describe the transfer, even when the buffer has been destroyed meanwhile;
    // "result" is then 0.
    const int32_t length = succeeded ? record->dataLength : 0;
    std::vector<DsMapEntry> entries = CommonEntries(record);
    entries.push_back({"result", double(buffer != nullptr ? buffer->cursor : 0), nullptr});
    entries.push_back({"contentLength", double(length), nullptr});
    entries.push_back({"sizeDownloaded", double(length), nullptr});
    entries.push_back({"status", succeeded ? 0.0 : -1.0, nullptr});
    *map = CreateDsMap(entries);
    return kHttpResultSubtype;
}

// Delivered or dropped at game end alike, the buffer is no longer in use by the request.
void HttpBufferTarget_Cleanup(HTTP_REQ_CONTEXT* record)
{
    auto* target = static_cast<HttpBufferTarget*>(record->userRecord);
    IBuffer* buffer = TargetBuffer(target);
    // Undoes the count F_HttpRequest added. A newer buffer at the same index has another serial,
    // so its count is not touched.
    if (buffer != nullptr && --buffer->asyncUsers < 0) {
        DebugConsolePrintf("Decrementing buffer ref count to less than zero\n");
        buffer->asyncUsers = 0;
    }
    delete target;
    // With the pointer cleared, a second cleanup would find null and do nothing.
    record->userRecord = nullptr;
}
