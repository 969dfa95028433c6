/*
 * Turns the scripts' HTTP calls into queued transfers. Each request builtin writes -1 as its
 * result first, checks its arguments, passes a completion callback (text, save file or buffer) to
 * Http_Get, Http_Post or Http_Request, and replaces the -1 with the id of the record it gets back.
 * The response comes later, when the poll runs that callback. What a completion needs beyond the
 * record travels as a heap-allocated target, which belongs to the cleanup passed beside it once a
 * record exists.
 */
#include "io/async/http_builtins.h"

#include "core/builtins/builtin_arguments.h"
#include "core/builtins/builtin_function_table.h"
#include "core/consoles/console.h"
#include "core/streams/buffer.h"
#include "core/streams/buffer_table.h"
#include "core/text/shared_text.h"
#include "core/values/value_copy.h"
#include "io/async/async_requests.h"
#include "io/async/http_header_lines.h"
#include "io/async/http_results.h"
#include "io/async/http_threads.h"
#include "io/sandbox/file_sandbox.h"
#include "io/sandbox/sandbox_file_system.h"
#include "stdlib/containers/ds_handles.h"
#include "stdlib/containers/ds_map.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <strings.h>

namespace {

// Only these two schemes, in lower case as written, start a request.
bool UrlAccepted(const char* url)
{
    return url != nullptr && (std::strncmp(url, "http://", 7) == 0 || std::strncmp(url, "https://", 8) == 0);
}

// A method is one token: anything else would rewrite the request line.
bool MethodAccepted(const char* method)
{
    // The empty method has to be refused separately, because all_of is true for an empty range.
    if (method == nullptr || method[0] == '\0') return false;
    return std::all_of(method, method + std::strlen(method), [](char c) {
        // The range test drops spaces, control characters and bytes outside ASCII, whether char is
        // signed or not. "GET" passes; "GET /x" fails at the space.
        return c > ' ' && c < 127 && std::strchr("()<>@,;:\\\"/[]?={}", c) == nullptr;
    });
}

// A number or other non-string gives null, which UrlAccepted refuses, so it is not converted to
// text.
const char* UrlArgument(const RValue* args)
{
    return RValueKind(&args[0]) == ValueKind_String ? RValueStringText(&args[0]) : nullptr;
}

void F_HttpGet(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    RValueSetReal(&result, -1);
    const char* url = UrlArgument(args);
    if (!UrlAccepted(url)) return;
    const HTTP_REQ_CONTEXT* record = Http_Get(url, HttpResultToText, nullptr, nullptr);
    if (record != nullptr) RValueSetReal(&result, record->id);
}

// The body is measured as zero-terminated text by Http_Post. An empty string still sends a POST
// with an empty body.
void F_HttpPostString(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    RValueSetReal(&result, -1);
    const char* url = UrlArgument(args);
    if (!UrlAccepted(url)) return;
    const HTTP_REQ_CONTEXT* record = Http_Post(url, ArgString(args, 1), HttpResultToText, nullptr, nullptr);
    if (record != nullptr) RValueSetReal(&result, record->id);
}

// The file's folder is made when the request starts; a refused URL makes nothing.
void F_HttpGetFile(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    RValueSetReal(&result, -1);
    const char* url = UrlArgument(args);
    if (!UrlAccepted(url)) return;
    const std::string name = ArgString(args, 1);
    SandboxPath resolved;
    // The path is resolved before anything is created, so a name the sandbox refuses or a path
    // that is too long ends here with -1 and no folder made.
    if (name.empty() || !File_ResolveSave(name.c_str(), &resolved) || resolved.path.size() > kSandboxMaxPath) return;
    // Either slash counts as a separator. For "saves/a/b.png" the last one is at 7, so the folder
    // is "saves/a"; a name without a slash, or with its only one at 0, needs no folder.
    const size_t slash = name.find_last_of("/\\");
    SandboxPath folder;
    if (slash != std::string::npos && slash > 0 && File_ResolveSave(name.substr(0, slash).c_str(), &folder))
        Directory_CreateTree(folder);
    // Both names are kept: the completion writes through the script's name and reports the
    // resolved path. The record's cleanup deletes the target; without a record it is deleted
    // below.
    auto* target = new HttpFileTarget{name, resolved.path};
    const HTTP_REQ_CONTEXT* record = Http_Get(url, HttpResultToFile, HttpFileTarget_Cleanup, target);
    if (record != nullptr) RValueSetReal(&result, record->id);
    else delete target;
}

// The fourth argument picks the form of the request. A string is the body; a buffer with used
// bytes sends those bytes; an empty buffer receives the response; anything that names no buffer
// sends no body. In the last case, as with the first two, the response is reported as text.
void F_HttpRequest(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    RValueSetReal(&result, -1);
    const char* url = UrlArgument(args);
    const std::string method = ArgString(args, 1);
    const int32_t headerMap = ArgInt32Any(args, 2);
    const bool textBody = RValueKind(&args[3]) == ValueKind_String && RValueStringText(&args[3]) != nullptr;
    const int32_t bufferIndex = !textBody && RValueKind(&args[3]) != ValueKind_String ? ArgInt32Any(args, 3) : -1;
    IBuffer* buffer = textBody ? nullptr : Buffer_Get(bufferIndex);
    // The limit starts at the buffer's used size, or at -1 for none, and a Content-Length entry in
    // the header map can only lower a size already set. With 100 bytes used, "40" sends 40 bytes
    // and "500" still sends 100.
    int64_t limit = buffer != nullptr && buffer->usedSize != 0 ? buffer->usedSize : -1;
    const std::vector<std::string> lines = HttpHeadersFromDsMap(headerMap, &limit);
    if (!UrlAccepted(url)) return;
    if (!MethodAccepted(method.c_str())) {
        DebugConsolePrintf("http_request: method refused\n");
        return;
    }
    const HTTP_REQ_CONTEXT* record = nullptr;
    if (textBody) {
        // A length of -1 makes Http_Request measure the text up to its terminator.
        record = Http_Request(url, method.c_str(), lines, reinterpret_cast<const uint8_t*>(RValueStringText(&args[3])), -1,
                              HttpResultToText, nullptr, nullptr);
    } else if (buffer == nullptr) {
        record = Http_Request(url, method.c_str(), lines, nullptr, -1, HttpResultToText, nullptr, nullptr);
    } else if (buffer->usedSize != 0) {
        // The clamp keeps the read inside the used part of the buffer. Http_Request copies these
        // bytes before it returns, so the script may change the buffer straight away.
        const int64_t length = std::clamp<int64_t>(limit, 0, buffer->usedSize);
        record = Http_Request(url, method.c_str(), lines, buffer->data, length, HttpResultToText, nullptr, nullptr);
    } else {
        // An empty buffer receives the response and stays in use until the event is done.
        ++buffer->asyncUsers;
        // The serial is kept with the index so that the completion and the cleanup can tell this
        // buffer from a later one that took the same index.
        auto* target = new HttpBufferTarget{bufferIndex, buffer->serial};
        record = Http_Request(url, method.c_str(), lines, nullptr, -1, HttpResultToBuffer, HttpBufferTarget_Cleanup, target);
        // Without a record no cleanup will run, so the use count and the target are undone here.
        if (record == nullptr) {
            --buffer->asyncUsers;
            delete target;
        }
    }
    if (record != nullptr) RValueSetReal(&result, record->id);
}

// Cross-origin settings mean nothing outside a browser.
void F_HttpGetRequestCrossorigin(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue*)
{
    RValueSetString(&result, "");
}

void F_HttpSetRequestCrossorigin(RValue&, KWObjectBase*, KWObjectBase*, int, RValue*) {}

// Gives a map key or value as text: a string as it is, with null read as empty, and other kinds
// through ArgString.
std::string ValueText(const RValue* value)
{
    if (RValueKind(value) == ValueKind_String) {
        const char* text = RValueStringText(value);
        return text != nullptr ? text : "";
    }
    return ArgString(value, 0);
}

}  // namespace

// Works in three steps: copy the map's pairs as text, find the body limit, then build the lines.
// The map lock is held until the return. An unknown map gives no lines and leaves the limit alone.
std::vector<std::string> HttpHeadersFromDsMap(int32_t map, int64_t* limit)
{
    std::vector<std::string> lines;
    DsMutexLock lock;
    const CDS_Map* headers = DsMap_FromIndex(map);
    if (headers == nullptr) return lines;
    std::vector<std::pair<std::string, std::string>> entries;
    for (const DsMapNode* node = headers->First(); node != nullptr; node = headers->After(node))
        entries.emplace_back(ValueText(&node->pair.key), ValueText(&node->pair.value));
    for (const auto& [key, value] : entries) {
        if (strcasecmp(key.c_str(), "Content-Length") != 0) continue;
        // Text without leading digits and negative numbers both count as 0, and "12abc" counts as
        // 12.
        const int64_t announced = std::max<int64_t>(std::atoll(value.c_str()), 0);
        // Keys that differ only in case can make several entries, and the smallest wins: from -1,
        // "40" sets 40 and a following "60" changes nothing.
        if (*limit < 0 || announced < *limit) *limit = announced;
    }
    for (const auto& [key, value] : entries) {
        // libcurl announces the length of the body it actually sends.
        if (strcasecmp(key.c_str(), "Content-Length") == 0) continue;
        // A refused entry is skipped alone; the request still goes out with the others.
        if (!HttpHeader_Acceptable(key, value)) {
            DebugConsolePrintf("http_request: header %s refused\n", key.c_str());
            continue;
        }
        lines.push_back(key + ": " + value);
    }
    return lines;
}

// The handlers index their arguments without checking a count, so the number given here must cover
// the highest index read: F_HttpRequest reads args[3] and needs 4.
void HttpBuiltins_Register()
{
    Builtin_Register("http_post_string", F_HttpPostString, 2);
    Builtin_Register("http_get", F_HttpGet, 1);
    Builtin_Register("http_get_file", F_HttpGetFile, 2);
    Builtin_Register("http_request", F_HttpRequest, 4);
    Builtin_Register("http_get_request_crossorigin", F_HttpGetRequestCrossorigin, 0);
    Builtin_Register("http_set_request_crossorigin", F_HttpSetRequestCrossorigin, 1);
}
