/*
 * Queues buffer saves and loads asked for by scripts and turns each queue into one request that
 * does its file work in a later poll. Without an open group a call becomes a request at once;
 * inside a group the entries wait for buffer_async_group_end. AsyncSaveLoad_Start moves the queue
 * into the request, PollRequest reads or writes the files, and ProcessRequest then builds the
 * event's map. Saves carry a copy of their bytes, while loads name a buffer whose asyncUsers count
 * is raised at the call and lowered by ProcessRequest or by a refused start.
 */
#include "io/buffers/buffer_async.h"

#include "core/builtins/builtin_arguments.h"
#include "core/builtins/builtin_function_table.h"
#include "core/consoles/console.h"
#include "core/errors/script_error.h"
#include "core/memory/memory_manager.h"
#include "core/streams/buffer_table.h"
#include "core/values/value_copy.h"
#include "io/async/async_requests.h"
#include "io/sandbox/file_sandbox.h"
#include "io/sandbox/sandbox_files.h"
#include "io/sandbox/sandbox_folders.h"
#include "stdlib/containers/ds_map_producers.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace {

constexpr int32_t kSaveLoadSubtype = 72;

// A save keeps buffer at -1 and its bytes in data, already cut to size; a load names its buffer
// and leaves data empty, and size and offset then say how much to copy and where in the buffer.
struct AsyncSaveLoadEntry {
    int32_t buffer = -1;
    std::string name;
    std::vector<uint8_t> data;
    int32_t size = 0;
    int32_t offset = 0;
};

struct ASYNC_SAVE_LOAD_REQ_CONTEXT;

// Newest last; a request takes them all.
std::vector<AsyncSaveLoadEntry> pendingSaves;
std::vector<AsyncSaveLoadEntry> pendingLoads;
// While this holds a name, the save and load builtins just queue; while it is empty, each call
// starts a request of its own under the group name "default".
std::optional<std::string> openGroup;
// The group options: only "temprloc" changes anything here; the rest are kept for the script.
std::map<std::string, std::string> groupOptions;
// Requests not yet delivered, so game end can finish their saves.
std::vector<ASYNC_SAVE_LOAD_REQ_CONTEXT*> liveRequests;

int32_t ProcessRequest(HTTP_REQ_CONTEXT* record, void*, int32_t* map);
void PollRequest(HTTP_REQ_CONTEXT* record);

// One request for a whole group. The constructor enters it in liveRequests and the destructor
// takes it out, so the list that game end walks holds no deleted request.
struct ASYNC_SAVE_LOAD_REQ_CONTEXT : HTTP_REQ_CONTEXT {
    ASYNC_SAVE_LOAD_REQ_CONTEXT(std::vector<AsyncSaveLoadEntry> taken, std::string groupName, bool save)
        : HTTP_REQ_CONTEXT(nullptr, ProcessRequest, nullptr, nullptr, false), entries(std::move(taken)),
          group(std::move(groupName)), isSave(save)
    {
        poll = PollRequest;
        liveRequests.push_back(this);
    }
    ~ASYNC_SAVE_LOAD_REQ_CONTEXT() override { std::erase(liveRequests, this); }

    std::vector<AsyncSaveLoadEntry> entries;
    std::string group;
    bool isSave;
    // Starts as success; a failed file sets it to 0 and nothing sets it back to 1.
    int32_t resultStatus = 1;
};

// True for "C:\a", "C:/a" and "/ab", which PollRequest then leaves without the group folder. Names
// of up to two characters count as relative, and that test also keeps name[2] in range.
bool IsAbsoluteName(const std::string& name)
{
    if (name.size() <= 2) return false;
    const bool drive = std::isalpha(static_cast<unsigned char>(name[0])) && name[1] == ':' && (name[2] == '\\' || name[2] == '/');
    return drive || name[0] == '\\' || name[0] == '/';
}

// The save area wins: the bundle is asked just when the name does not exist there, not when
// reading the saved file fails. The caller frees the returned block with MemoryManager_Free.
uint8_t* ReadEither(const char* name, uint64_t* size)
{
    if (File_ExistsInSaveArea(name)) return File_ReadSaveFile(name, size);
    return File_ReadBundleFile(name, size);
}

// Undoes the ++asyncUsers of F_BufferLoadAsync. An index out of range or without a buffer is
// logged, not raised as a script error.
void ReleaseAsyncUser(int32_t index)
{
    int32_t highest = 0;
    int32_t capacity = 0;
    Buffer_CountInUse(&highest, &capacity);
    if (index < 0 || index >= capacity) {
        DebugConsolePrintf("Attempting to dec buffer ref count on buffer with invalid index %d\n", index);
        return;
    }
    IBuffer* buffer = Buffer_Get(index);
    if (buffer == nullptr) {
        DebugConsolePrintf("Attempting to dec buffer ref count on buffer that doesn't exist index: %d\n", index);
        return;
    }
    // A count already at 0 would become -1; it is logged and put back to 0, so a later load counts
    // up from 0 again.
    if (--buffer->asyncUsers < 0) {
        DebugConsolePrintf("Decrementing buffer ref count to less than zero\n");
        buffer->asyncUsers = 0;
    }
}

// Tries the path inside the group folder first, then the bare name, so a file outside that folder
// is still found. Status becomes 0 when both reads fail.
void LoadEntry(ASYNC_SAVE_LOAD_REQ_CONTEXT* request, const AsyncSaveLoadEntry& entry, const std::string& path)
{
    uint64_t length = 0;
    uint8_t* bytes = ReadEither(path.c_str(), &length);
    if (bytes == nullptr) bytes = ReadEither(entry.name.c_str(), &length);
    if (bytes == nullptr) {
        request->resultStatus = 0;
        return;
    }
    // The block's length is capped because the copy takes an int32_t. If the index no longer names
    // a buffer, the bytes are dropped and the status stays as it was.
    if (IBuffer* buffer = Buffer_Get(entry.buffer))
        Buffer_CopyMemoryIn(buffer, bytes, int32_t(std::min<uint64_t>(length, INT32_MAX)), 0, entry.size, entry.offset, true,
                            false, false);
    MemoryManager_Free(bytes);
}

// The whole request's file work; a failed file makes "status" 0 and the others are still done.
void PollRequest(HTTP_REQ_CONTEXT* record)
{
    auto* request = static_cast<ASYNC_SAVE_LOAD_REQ_CONTEXT*>(record);
    // Keeps the file work to one run: a request already finished here is not written again when
    // game end polls it.
    if (request->status == AsyncStatus_Finished) return;
    SandboxPath groupPath;
    // A load uses the group name itself as its folder. A save uses the resolved path, or an empty
    // folder if resolving fails, and then its names are used as they stand.
    const std::string folder = !request->isSave                                       ? request->group
                               : File_ResolveSave(request->group.c_str(), &groupPath) ? groupPath.path
                                                                                      : "";
    // Works from the newest entry back: entries queued as a, b, c are handled as c, b, a.
    for (auto entry = request->entries.rbegin(); entry != request->entries.rend(); ++entry) {
        // In group "default", "s.dat" becomes "default/s.dat" for a load; an absolute name stays
        // unchanged.
        const std::string path = IsAbsoluteName(entry->name) || folder.empty() ? entry->name : folder + "/" + entry->name;
        if (request->isSave) {
            if (!File_WriteSaveFile(path.c_str(), entry->data.data(), int64_t(entry->data.size()))) request->resultStatus = 0;
        } else {
            LoadEntry(request, *entry, path);
        }
    }
    request->status = AsyncStatus_Finished;
}

// Gives back each load's buffer before the event reaches the script, so its handler may delete or
// resize a buffer that has no other users. Saves hold no buffer and skip this.
int32_t ProcessRequest(HTTP_REQ_CONTEXT* record, void*, int32_t* map)
{
    const auto* request = static_cast<const ASYNC_SAVE_LOAD_REQ_CONTEXT*>(record);
    if (!request->isSave) {
        for (const AsyncSaveLoadEntry& entry : request->entries) ReleaseAsyncUser(entry.buffer);
    }
    const DsMapEntry entries[] = {
        {"id", double(request->id), nullptr},
        {"status", double(request->resultStatus), nullptr},
        {"error", 0, nullptr},
    };
    *map = CreateDsMap(entries);
    return kSaveLoadSubtype;
}

// Loads may not mix files beside the game with files of the save area; refused entries give
// their buffers back.
int32_t AsyncSaveLoad_Start(bool isSave, const std::string& group)
{
    std::vector<AsyncSaveLoadEntry> entries = std::move(isSave ? pendingSaves : pendingLoads);
    // A moved-from vector has no guaranteed content, so clearing makes sure the next group starts
    // empty. The other queue loses nothing, since the builtins refuse to fill both.
    pendingSaves.clear();
    pendingLoads.clear();
    // A single load may come from either place. With two or more, one bare name found in the
    // bundle is enough to refuse the whole request, and the search stops there.
    if (!isSave && entries.size() > 1) {
        bool fromBundle = false;
        for (auto entry = entries.rbegin(); entry != entries.rend() && !fromBundle; ++entry) {
            DebugConsolePrintf("LOAD: checking file %s\n", entry->name.c_str());
            fromBundle = File_ExistsInBundle(entry->name.c_str());
        }
        DebugConsolePrintf("LOAD: numFiles %d, numBundleFiles %d\n", int32_t(entries.size()), fromBundle ? 1 : 0);
        if (fromBundle) {
            ScriptError("Do not mix buffer loads from bundle and savedata in one group.");
            for (const AsyncSaveLoadEntry& entry : entries) ReleaseAsyncUser(entry.buffer);
            return -1;
        }
    }
    // This id is also the "id" in the event's map, which lets the script match the event to its
    // call.
    return (new ASYNC_SAVE_LOAD_REQ_CONTEXT(std::move(entries), group, isSave))->id;
}

// The name serves as one folder level, so separators and the two dot names, which would point to
// another level, are refused.
bool IsRefusedGroupName(const std::string& name)
{
    return name.find_first_of(" \t\r\n\\/") != std::string::npos || name == "." || name == "..";
}

// Copies the bytes at the call, so later writes to the buffer, or its deletion, do not change what
// is saved. Inside a group the result stays -1 and the id comes from the group's end.
void F_BufferSaveAsync(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    RValueSetReal(&result, -1);
    if (!pendingLoads.empty()) {
        ScriptError("mixing async save and loads in the same group");
        return;
    }
    const int32_t index = ArgInt32(args, 0);
    const IBuffer* buffer = Buffer_Get(index);
    if (buffer == nullptr) {
        ScriptError("Illegal Buffer Index %d", index);
        return;
    }
    const int32_t offset = std::clamp(ArgInt32(args, 2), 0, buffer->usedSize);
    int32_t size = ArgInt32(args, 3);
    // A negative or too long size means up to the end of the used bytes: with 100 used, offset 90
    // and size 20 save 10 bytes. The sum is taken in 64 bits so that a huge size cannot overflow
    // it.
    if (size < 0 || int64_t{offset} + size > buffer->usedSize) size = buffer->usedSize - offset;
    AsyncSaveLoadEntry entry{-1, ArgString(args, 1), std::vector<uint8_t>(buffer->data + offset, buffer->data + offset + size),
                             size, offset};
    pendingSaves.push_back(std::move(entry));
    if (!openGroup) RValueSetReal(&result, AsyncSaveLoad_Start(true, "default"));
}

void F_BufferLoadAsync(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    RValueSetReal(&result, -1);
    if (!pendingSaves.empty()) {
        ScriptError("mixing async save and loads in the same group");
        return;
    }
    const int32_t index = ArgInt32(args, 0);
    IBuffer* buffer = Buffer_Get(index);
    if (buffer == nullptr) {
        ScriptError("Illegal Buffer Index %d", index);
        return;
    }
    // Raised before queuing; buffer_delete and buffer_resize refuse the buffer while the count is
    // above 0.
    ++buffer->asyncUsers;
    // The script gives offset, then size, while the entry's fields are size, then offset, hence
    // argument 3 before argument 2.
    pendingLoads.push_back(AsyncSaveLoadEntry{index, ArgString(args, 1), {}, ArgInt32(args, 3), ArgInt32(args, 2)});
    if (!openGroup) RValueSetReal(&result, AsyncSaveLoad_Start(false, "default"));
}

void F_BufferAsyncGroupBegin(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    const std::string name = ArgString(args, 0);
    if (openGroup) ScriptError("only one buffer group at a time");
    else if (IsRefusedGroupName(name)) ScriptError("Group name should not contain whitespace or slash characters.");
    else openGroup = name;
}

void F_BufferAsyncGroupEnd(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue*)
{
    RValueSetReal(&result, -1);
    if (!openGroup) {
        ScriptError("no matching buffer_group_begin");
        return;
    }
    // At most one queue has entries here, because each builtin refuses to queue while the other's
    // queue is filled.
    if (!pendingLoads.empty()) RValueSetReal(&result, AsyncSaveLoad_Start(false, *openGroup));
    else if (!pendingSaves.empty()) RValueSetReal(&result, AsyncSaveLoad_Start(true, *openGroup));
    else ScriptError("no content in group to save");
    groupOptions["accountindex"] = "-1";
    // Closed last, since the start calls above take the name by reference from openGroup.
    openGroup.reset();
}

// A temporary folder is whitelisted for writing only inside the save area, which may be written
// already; any other folder would open the sandbox to whatever a script names.
void SetTemporaryFolder(const char* folder)
{
    SandboxPath path;
    // The prefix loses its last character so that it can equal path.root in the comparison below.
    // The empty test is needed because pop_back on an empty string is undefined.
    std::string save = GetSavePrePend();
    if (!save.empty()) save.pop_back();
    if (File_ResolveSave(folder, &path) && path.root == save) FileWhitelist_Add(FileWhitelist_Write, path.path.c_str(), true);
    else DebugConsolePrintf("temprloc ignored: %s\n", folder);
}

// Gives 1 for the options in the first list and "showdialog", and 0 for the second list as well as
// for unknown names, so 0 alone does not tell that an option was refused.
void F_BufferAsyncGroupOption(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    static const char* const texts[] = {"subtitle", "slottitle", "ps4_titleid", "ps4_fingerprint", "ps5_titleid", "ps5_fingerprint"};
    static const char* const others[] = {"savepadindex", "saveslotsize", "vita_outofspace_msg", "accountindex",
                                         "ps_create_backup", "ps5_nospace_dialog", "ps5_retrysavewhennospace", "temprloc"};
    const std::string option = ArgString(args, 0);
    const auto named = [&](const auto& list) { return std::any_of(std::begin(list), std::end(list), [&](const char* n) { return option == n; }); };
    const bool text = named(texts) || option == "showdialog";
    if (!text && !named(others)) {
        DebugConsolePrintf("unknown option %s passed to F_BUFFER_Async_Group_Option\n", option.c_str());
        RValueSetReal(&result, 0);
        return;
    }
    groupOptions[option] = ArgString(args, 1);
    if (option == "temprloc") SetTemporaryFolder(groupOptions[option].c_str());
    RValueSetReal(&result, text ? 1 : 0);
}

}  // namespace

// Loads are left undone, and saves already finished return at once from PollRequest. Polling does
// not delete requests, so liveRequests stays unchanged during the walk.
void BufferAsync_GameEnd()
{
    {
        CriticalSectionLock lock(&HttpMutex);
        for (ASYNC_SAVE_LOAD_REQ_CONTEXT* request : liveRequests) {
            if (request->isSave && request->listed) PollRequest(request);
        }
    }
    pendingSaves.clear();
    pendingLoads.clear();
    openGroup.reset();
}

void BufferAsync_RegisterBuiltins()
{
    Builtin_Register("buffer_save_async", F_BufferSaveAsync, 4);
    Builtin_Register("buffer_load_async", F_BufferLoadAsync, 4);
    Builtin_Register("buffer_async_group_begin", F_BufferAsyncGroupBegin, 1);
    Builtin_Register("buffer_async_group_end", F_BufferAsyncGroupEnd, 0);
    Builtin_Register("buffer_async_group_option", F_BufferAsyncGroupOption, 2);
}
