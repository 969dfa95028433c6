// The texture load manager's queues, both request state machines, its worker callbacks, group
// loads and unloads, and the page file names.
#include "gfx/textures/texture_load_manager.h"

#include "core/consoles/console.h"
#include "core/memory/memory_manager.h"
#include "gfx/batch/vertex_builder.h"
#include "gfx/textures/image_decode.h"
#include "gfx/textures/texture_groups.h"
#include "gfx/textures/texture_table.h"
#include "io/sandbox/sandbox_files.h"
#include "platform/system/critical_section.h"

#include <cstring>
#include <limits>
#include <list>
#include <memory>

bool TextureLoadManager::implicitLoading = true;
bool TextureLoadManager::asynchronous = true;
int32_t TextureLoadManager::defaultSprite = -1;

namespace {

// A synchronous request that has not finished after this many passes is given up: a group whose
// textures can neither load nor fail would otherwise hold the main thread for ever.
constexpr int32_t kSynchronousPassLimit = 64;

// Guards both queues against the worker callbacks. It has to be re-entrant: CancelGroup holds it
// while calling CancelGroupRequest, which takes it again.
constinit CriticalSection loadMutex;  // "TextureLoadMutex"
bool initialised = false;
int32_t textureRequestCounter = 0;
int32_t groupRequestCounter = 0;
// Never destroyed: a job worker may still decode into a queued request while the process exits.
auto& textureQueue = *new std::list<std::unique_ptr<TextureRequest>>();
auto& groupQueue = *new std::list<std::unique_ptr<TextureGroupRequest>>();

// Workers are handed the request's id, not its address, so a callback whose request has left the
// queue finds nothing instead of following a dangling pointer.
void* IdAsUser(int32_t id) { return reinterpret_cast<void*>(intptr_t(id)); }
int32_t UserAsId(void* user) { return int32_t(reinterpret_cast<intptr_t>(user)); }

int32_t NextId(int32_t& counter)
{
    const int32_t id = counter;
    // Wraps to 0 rather than overflowing, which keeps ids non-negative and apart from the -1 that
    // FindGroupRequest answers for none.
    counter = counter == std::numeric_limits<int32_t>::max() ? 0 : counter + 1;
    return id;
}

const TextureGroup* GroupAt(int32_t index)
{
    return index >= 0 && size_t(index) < TextureGroups.size() ? &TextureGroups[size_t(index)] : nullptr;
}

// A borrowed native texture does not count, the same test TextureGroup_UpdateStatus makes, so such
// a page is still read from its file.
bool IsLoadedResident(const TextureEntry* entry) { return entry->native != nullptr && !entry->borrowed; }

// The pointer is swapped out before the free, so a later call on the same request cannot free the
// block again.
void FreeData(TextureRequest* request) { MemoryManager_Free(request->data.exchange(nullptr)); }

void FreePixels(TextureRequest* request) { MemoryManager_Free(request->pixels.exchange(nullptr)); }

void UpdateGroupOf(const TextureEntry* entry)
{
    if (entry != nullptr) TextureGroup_UpdateStatus(entry->group);
}

// Stores bytes a read produced; a file too large for a request's size counts as not read.
bool TakeFileData(TextureRequest* request, uint8_t* data, uint64_t size)
{
    // Takes ownership in both outcomes: on false the bytes are already freed and the caller must
    // not touch them. The upper limit stops a size such as 4294967296 from being cut to 0 by the
    // cast below.
    if (data == nullptr || size == 0 || size > std::numeric_limits<uint32_t>::max()) {
        MemoryManager_Free(data);
        return false;
    }
    request->data.exchange(data);
    request->size.exchange(uint32_t(size));
    return true;
}

// Also the way out when bytes were read but no texture could be made of them; the next step
// records the error on the entry and frees the bytes.
void FailRequest(TextureRequest* request) { request->state.exchange(TextureRequest_FileNotRead); }

// The state after the texture exists: fetched at once when asked.
int32_t AfterCreation(const TextureRequest* request) { return request->fetch ? TextureRequest_Fetch : TextureRequest_Loaded; }

// Gives the entry a native texture over the page file's bytes, which the texture then owns. The
// sizes come from the texture as made, so a page halved by its decoding still maps its quads.
bool CreateNative(TextureRequest* request, TextureEntry* entry)
{
    const uint32_t size = request->size.load();
    uint8_t* data = request->data.load();
    ErrorConsolePrintf("Loaded texture - %s - %d(%08x)\n", request->fileName.c_str(), int32_t(size), size);
    D3DTextureInfo info{};
    D3DTexture* native = D3DTexture_CreateFromImage(data, size, &info, false, true);
    if (native == nullptr) return false;
    // The request lets go of the bytes once the texture has them, or FreeData would free them
    // under it. On the failure return above they still belong to the request, and the caller frees
    // them.
    request->data.exchange(nullptr);
    native->textureId = request->textureId;
    entry->native = native;
    entry->borrowed = false;
    // Wipes the mark of an earlier failed load, so the group's error flag can drop at its next
    // status update.
    entry->loadError = 0;
    entry->width = entry->textureWidth = int16_t(native->width);
    entry->height = entry->textureHeight = int16_t(native->height);
    // The size of one texel in texture coordinates, 1/1024 for a page 1024 wide; a zero width
    // gives 1 instead of a division by zero.
    entry->texelWidth = native->width > 0 ? 1.0f / float(native->width) : 1.0f;
    entry->texelHeight = native->height > 0 ? 1.0f / float(native->height) : 1.0f;
    return true;
}

// Resident already or cancelled: drops what the request holds and answers the state to go to,
// or -1 to go on.
int32_t Settled(TextureRequest* request, const TextureEntry* entry, int32_t residentState)
{
    // Cancelling is tested before residency, so a cancelled request ends as cancelled even when
    // its texture is already there. Both outcomes free the file bytes and the decoded pixels, as
    // nothing later will use them.
    if (request->cancel.load()) {
        FreeData(request);
        FreePixels(request);
        return TextureRequest_Cancelled;
    }
    if (IsLoadedResident(entry)) {
        FreeData(request);
        FreePixels(request);
        return residentState;
    }
    return -1;
}

void Locate(TextureRequest* request, TextureEntry* entry, bool asynchronous)
{
    if (request->cancel.load()) return void(request->state.exchange(TextureRequest_Cancelled));
    if (IsLoadedResident(entry)) return void(request->state.exchange(AfterCreation(request)));
    request->fileName = TextureGroup_PageFileName(request->textureId);
    const char* name = request->fileName.c_str();
    uint64_t size = 0;
    uint8_t* data = nullptr;
    // A file in the save area takes precedence over a bundled one of the same name, and it is read
    // on the spot even for an asynchronous request.
    if (File_ExistsInSaveArea(name)) {
        data = File_ReadSaveFile(name, &size);
    } else if (asynchronous) {
        // Set before the read starts, so that the state a callback stores cannot be overwritten by
        // this one afterwards. From here OnFileLoaded moves the request on.
        request->state.exchange(TextureRequest_Reading);
        if (!File_ReadBundleFileAsync(name, TextureLoadManager::OnFileLoaded, IdAsUser(request->id))) {
            FailRequest(request);
        }
        return;
    } else {
        data = File_ReadBundleFile(name, &size);
    }
    if (!TakeFileData(request, data, size)) return FailRequest(request);
    // Decode jobs are for asynchronous fetches. A synchronous request is not in the queue, so
    // OnImageDecoded could not find it by id; it goes straight to Create, as does a load without a
    // fetch.
    request->state.exchange(asynchronous && request->fetch ? TextureRequest_StartDecoding : TextureRequest_Create);
}

void StartDecoding(TextureRequest* request, TextureEntry* entry)
{
    if (const int32_t next = Settled(request, entry, AfterCreation(request)); next >= 0) {
        return void(request->state.exchange(next));
    }
    const uint8_t* data = request->data.load();
    const uint32_t size = request->size.load();
    if (data == nullptr) return FailRequest(request);
    // The length is tested first so that a file under four bytes is not compared past its end.
    // Bytes with neither signature skip the worker and go to Create.
    const bool png = size >= 4 && std::memcmp(data, "\x89PNG", 4) == 0;
    const bool fioq = size >= 4 && (std::memcmp(data, "fioq", 4) == 0 || std::memcmp(data, "2zoq", 4) == 0);
    if (!png && !fioq) return void(request->state.exchange(TextureRequest_Create));
    // Set before the job is queued, for the same reason as Reading in Locate. The job reads the
    // request's own bytes, so they must stay in place until OnImageDecoded has run.
    request->state.exchange(TextureRequest_Decoding);
    const bool queued = png ? GR_Image_StartPNGDecodeJob(data, size, TextureLoadManager::OnImageDecoded, IdAsUser(request->id), true)
                            : GR_Image_StartFioqDecodeJob(data, size, TextureLoadManager::OnImageDecoded, IdAsUser(request->id), true);
    // Without a job the request falls back to making the texture directly from the file's bytes.
    if (!queued) request->state.exchange(TextureRequest_Create);
}

void Create(TextureRequest* request, TextureEntry* entry)
{
    if (const int32_t next = Settled(request, entry, AfterCreation(request)); next >= 0) {
        return void(request->state.exchange(next));
    }
    if (request->data.load() == nullptr || !CreateNative(request, entry)) {
        FreeData(request);
        return FailRequest(request);
    }
    request->state.exchange(AfterCreation(request));
}

void UploadDecoded(TextureRequest* request, TextureEntry* entry)
{
    // A texture that became resident meanwhile leads to Loaded here, not to Fetch as in the two
    // states before.
    if (const int32_t next = Settled(request, entry, TextureRequest_Loaded); next >= 0) {
        return void(request->state.exchange(next));
    }
    if (request->data.load() == nullptr || !CreateNative(request, entry)) {
        FreeData(request);
        FreePixels(request);
        return FailRequest(request);
    }
    // Taken out of the request before use, so this function alone has to free the pixels after the
    // upload.
    uint8_t* pixels = request->pixels.exchange(nullptr);
    const int32_t width = request->decodedWidth.load();
    const int32_t height = request->decodedHeight.load();
    if (pixels != nullptr) {
        D3DTexture_UploadPixels(entry->native, reinterpret_cast<const uint32_t*>(pixels), uint32_t(width), uint32_t(height));
        // Read again after the upload, so the entry follows the native texture if its size is no
        // longer the one CreateNative saw.
        entry->width = entry->textureWidth = int16_t(entry->native->width);
        entry->height = entry->textureHeight = int16_t(entry->native->height);
        entry->texelWidth = 1.0f / float(entry->native->width);
        entry->texelHeight = 1.0f / float(entry->native->height);
        MemoryManager_Free(pixels);
    }
    request->state.exchange(TextureRequest_Loaded);
}

// One transition of a texture request.
void StepTexture(TextureRequest* request, bool asynchronous)
{
    // Looked up anew at each step, because the texture can be freed between two updates while its
    // request is still queued.
    TextureEntry* entry = GR_Texture_GetEntry(request->textureId);
    const int32_t state = request->state.load();
    if (state == TextureRequest_New) {
        request->state.exchange(entry != nullptr ? TextureRequest_Locate : TextureRequest_BadTexture);
        if (!asynchronous) return;
        // The queue owns the request from here. One with a bad texture is queued too, so that a
        // later Update finishes and deletes it.
        const CriticalSectionLock lock(&loadMutex);
        return void(textureQueue.emplace_back(request));
    }
    // A request whose entry has vanished is dropped, but not while reading or decoding: a decode
    // job may still be using its bytes. The callback moves it to another state, and the next step
    // then ends it here.
    if (entry == nullptr && state != TextureRequest_Reading && state != TextureRequest_Decoding && state < TextureRequest_Loaded) {
        FreeData(request);
        FreePixels(request);
        return void(request->state.exchange(TextureRequest_BadTexture));
    }
    switch (state) {
    case TextureRequest_Locate: return Locate(request, entry, asynchronous);
    case TextureRequest_StartDecoding: return StartDecoding(request, entry);
    case TextureRequest_Create: return Create(request, entry);
    case TextureRequest_UploadDecoded: return UploadDecoded(request, entry);
    case TextureRequest_Fetch:
        // Residency is tested again because the texture may have been freed since its creation;
        // the request then ends without a prefetch.
        if (!request->cancel.load() && IsLoadedResident(entry)) D3DTexture_Prefetch(entry->native);
        return void(request->state.exchange(request->cancel.load() ? TextureRequest_Cancelled : TextureRequest_Loaded));
    case TextureRequest_Loaded:
    case TextureRequest_Cancelled:
        // This refresh is how a waiting group request learns of the page: StepGroup looks at the
        // group's flags, not at the texture requests.
        UpdateGroupOf(entry);
        return void(request->state.exchange(TextureRequest_Finished));
    case TextureRequest_FileNotRead:
    case TextureRequest_NotDecoded:
        // A page its worker could not decode fails its group too, instead of keeping it loading.
        if (entry != nullptr) entry->loadError = -1;
        FreeData(request);
        // Falls through so that the group is refreshed after loadError is set; done earlier, the
        // refresh would miss the failure.
        [[fallthrough]];
    case TextureRequest_BadTexture:
        UpdateGroupOf(entry);
        return void(request->state.exchange(TextureRequest_Finished));
    default: return;  // reading, decoding: a worker moves it on; finished: the step removes it
    }
}

bool GroupReady(const TextureGroup& group, bool fetch) { return group.loaded && (!fetch || group.fetched); }

void StartGroupTextures(const TextureGroupRequest* request, const TextureGroup& group, bool asynchronous)
{
    for (int32_t textureId : group.textures) {
        // Pages without an entry get no request. Those already resident do get one, which settles
        // in Locate without reading a file.
        if (GR_Texture_GetEntry(textureId) == nullptr) continue;
        auto* texture = new TextureRequest{};
        texture->id = TextureLoadManager::NewTextureRequestId();
        texture->textureId = textureId;
        texture->fetch = request->fetch;
        TextureLoadManager::ProcessTextureRequest(texture, asynchronous);
        // An asynchronous request now belongs to the queue; a synchronous one has run to its end
        // or been given up, and is still owned here.
        if (!asynchronous) delete texture;
    }
}

void StepGroup(TextureGroupRequest* request, bool asynchronous)
{
    const TextureGroup* group = GroupAt(request->group);
    switch (request->state.load()) {
    case GroupRequest_New:
        if (group == nullptr) return void(request->state.exchange(GroupRequest_BadGroup));
        StartGroupTextures(request, *group, asynchronous);
        request->state.exchange(GroupRequest_Waiting);
        if (asynchronous) {
            // As with textures, queueing hands the request over to the list, which deletes it once
            // it is finished.
            const CriticalSectionLock lock(&loadMutex);
            groupQueue.emplace_back(request);
        }
        return;
    case GroupRequest_Waiting:
        if (request->cancel.load()) return void(request->state.exchange(GroupRequest_Cancelled));
        if (group == nullptr) return void(request->state.exchange(GroupRequest_BadGroup));
        // A failed page has no native texture and keeps the group from being loaded, so without
        // this test the request would go on waiting.
        if (group->error) return void(request->state.exchange(GroupRequest_Error));
        if (GroupReady(*group, request->fetch)) request->state.exchange(GroupRequest_Done);
        return;
    case GroupRequest_Done:
    case GroupRequest_Cancelled:
    case GroupRequest_BadGroup:
    case GroupRequest_Error: return void(request->state.exchange(GroupRequest_Finished));
    default: return;
    }
}

template <typename Request>
Request* FindById(const std::list<std::unique_ptr<Request>>& queue, int32_t id)
{
    for (const auto& request : queue) {
        if (request->id == id) return request.get();
    }
    return nullptr;
}

// Walks one queue under the lock, advancing each request once and deleting finished ones.
template <typename Request, typename Step>
void AdvanceQueue(std::list<std::unique_ptr<Request>>& queue, int32_t finished, Step step)
{
    // Held for the whole walk, so a callback on another thread waits until the walk is over and
    // its result is acted on at a later update.
    const CriticalSectionLock lock(&loadMutex);
    for (auto at = queue.begin(); at != queue.end();) {
        step(at->get(), true);
        // The state is read after the step, so a request that finishes in this pass is deleted in
        // it as well; pointers to it are dead from then on.
        if ((*at)->state.load() == finished) at = queue.erase(at);
        else ++at;
    }
}

}  // namespace

void TextureLoadManager::Init() { initialised = true; }

bool TextureLoadManager::Initialised() { return initialised; }

int32_t TextureLoadManager::NewTextureRequestId() { return NextId(textureRequestCounter); }

int32_t TextureLoadManager::NewGroupRequestId() { return NextId(groupRequestCounter); }

void TextureLoadManager::ProcessTextureRequest(TextureRequest* request, bool asynchronous)
{
    // A new request takes its first step here and the rest in Update. Once queued it is no longer
    // the caller's, while a synchronous one stays with the caller.
    if (asynchronous) return StepTexture(request, true);
    // A normal fetch takes five passes: New, Locate, Create, Fetch and Loaded, the last of which
    // sets Finished. That leaves the limit far out of reach of a request that makes progress.
    for (int32_t pass = 0; request->state.load() != TextureRequest_Finished; ++pass) {
        if (pass == kSynchronousPassLimit) {
            ErrorConsolePrintf("TextureLoadManager: texture %d did not load\n", request->textureId);
            FreeData(request);
            FreePixels(request);
            return;
        }
        StepTexture(request, false);
    }
}

void TextureLoadManager::ProcessGroupRequest(TextureGroupRequest* request, bool asynchronous)
{
    if (asynchronous) return StepGroup(request, true);
    // The first pass loads the group's pages to their end, so a good group needs three passes:
    // New, Waiting and Done.
    for (int32_t pass = 0; request->state.load() != GroupRequest_Finished; ++pass) {
        if (pass == kSynchronousPassLimit) {
            ErrorConsolePrintf("TextureLoadManager: texture group %d did not load\n", request->group);
            return;
        }
        StepGroup(request, false);
    }
}

void TextureLoadManager::Update()
{
    // Textures go first, so when a group's last page finishes in this call its waiting request
    // already sees the group loaded and moves to Done. The next call finishes and deletes it.
    AdvanceQueue(textureQueue, TextureRequest_Finished, StepTexture);
    AdvanceQueue(groupQueue, GroupRequest_Finished, StepGroup);
}

bool TextureLoadManager::LoadGroup(int32_t group, bool fetch, bool asynchronous)
{
    const TextureGroup* found = GroupAt(group);
    if (found == nullptr) {
        ErrorConsolePrintf("TextureLoadManager::LoadGroup(): Texture group with index %d not found\n", group);
        return false;
    }
    // When a fetch is asked for, a queued request that merely loads does not count and another is
    // added; for a plain load, a queued request of either kind is enough. False therefore also
    // means that nothing had to be started.
    if (GroupReady(*found, fetch) || FindGroupRequest(group, fetch) >= 0) return false;
    auto* request = new TextureGroupRequest{};
    request->id = NewGroupRequestId();
    request->group = group;
    request->fetch = fetch;
    ProcessGroupRequest(request, asynchronous);
    // The queue owns the request now, so it must not be deleted here; false says that the group is
    // not ready yet.
    if (asynchronous) return false;
    delete request;
    return GroupReady(TextureGroups[size_t(group)], fetch);
}

bool TextureLoadManager::UnloadGroup(int32_t group)
{
    const TextureGroup* found = GroupAt(group);
    if (found == nullptr) {
        ErrorConsolePrintf("TextureLoadManager::UnloadGroup(): Texture group with index %d not found\n", group);
        return false;
    }
    if (found->loadType == 0) {
        ErrorConsolePrintf("TextureLoadManager::UnloadGroup(): Texture group %s is in WAD and can't be unloaded\n",
            found->name.c_str());
        return false;
    }
    // Cancelled before the pages are freed, or requests still in the queue would load them again
    // afterwards.
    CancelGroup(group, true);
    // Sends out batched vertices while the textures they draw with still exist.
    VertexBuilder_Flush();
    for (int32_t textureId : found->textures) {
        if (GR_Texture_GetEntry(textureId) != nullptr) GR_Texture_Free(textureId);
    }
    // Brings the group's flags in line with the freed pages, so that a later LoadGroup does not
    // judge by the old ones.
    TextureGroup_UpdateStatus(group);
    return true;
}

int32_t TextureLoadManager::FindGroupRequest(int32_t group, bool fetch)
{
    const CriticalSectionLock lock(&loadMutex);
    for (const auto& request : groupQueue) {
        if (request->group == group && (!fetch || request->fetch)) return request->id;
    }
    return -1;
}

TextureRequest* TextureLoadManager::FindTextureRequest(int32_t requestId)
{
    const CriticalSectionLock lock(&loadMutex);
    // The lock ends with this call but the pointer lasts just until Update deletes the request, so
    // it must not be kept across updates.
    return FindById(textureQueue, requestId);
}

bool TextureLoadManager::HasFetchingTextureRequest(int32_t textureId)
{
    const CriticalSectionLock lock(&loadMutex);
    for (const auto& request : textureQueue) {
        if (request->textureId == textureId && request->fetch) return true;
    }
    return false;
}

void TextureLoadManager::CancelTexture(int32_t textureId, bool alsoGroup)
{
    const CriticalSectionLock lock(&loadMutex);
    for (const auto& request : textureQueue) {
        if (request->textureId != textureId) continue;
        // Merely raises the flag; the request frees its buffers at its next step, or after the
        // callback if a worker is still busy with it.
        request->cancel.exchange(true);
        const TextureEntry* entry = GR_Texture_GetEntry(textureId);
        if (!alsoGroup || entry == nullptr) continue;
        // Reached from inside the loop, so the group's requests are cancelled just when a request
        // for this texture is queued.
        for (const auto& groupRequest : groupQueue) {
            if (groupRequest->group == entry->group) groupRequest->cancel.exchange(true);
        }
    }
}

void TextureLoadManager::CancelGroup(int32_t group, bool alsoTextures)
{
    const CriticalSectionLock lock(&loadMutex);
    for (const auto& request : groupQueue) {
        if (request->group == group) CancelGroupRequest(request.get(), alsoTextures);
    }
}

void TextureLoadManager::CancelGroupRequest(TextureGroupRequest* request, bool alsoTextures)
{
    const CriticalSectionLock lock(&loadMutex);
    request->cancel.exchange(true);
    const TextureGroup* group = GroupAt(request->group);
    if (!alsoTextures || group == nullptr) return;
    // Matches by texture id, so requests for these pages that were started on their own are
    // cancelled along with the group's.
    for (const auto& texture : textureQueue) {
        for (int32_t textureId : group->textures) {
            if (texture->textureId == textureId) texture->cancel.exchange(true);
        }
    }
}

void TextureLoadManager::OnFileLoaded(uint8_t* data, uint64_t size, void* user)
{
    const CriticalSectionLock lock(&loadMutex);
    TextureRequest* request = FindById(textureQueue, UserAsId(user));
    // With no request left to take them, the bytes have to be freed here.
    if (request == nullptr) return MemoryManager_Free(data);
    if (!TakeFileData(request, data, size)) return void(request->state.exchange(TextureRequest_FileNotRead));
    // The state is stored after the data and size it vouches for. Cancelling is not looked at
    // here; the next step does that and frees the bytes.
    request->state.exchange(request->fetch ? TextureRequest_StartDecoding : TextureRequest_Create);
}

void TextureLoadManager::OnImageDecoded(uint8_t* pixels, int32_t width, int32_t height, void* user)
{
    const CriticalSectionLock lock(&loadMutex);
    TextureRequest* request = FindById(textureQueue, UserAsId(user));
    if (request == nullptr) return MemoryManager_Free(pixels);
    // The file's bytes stay with the request; the NotDecoded step frees them and marks the entry
    // as failed.
    if (pixels == nullptr) return void(request->state.exchange(TextureRequest_NotDecoded));
    request->pixels.exchange(pixels);
    request->decodedWidth.exchange(width);
    request->decodedHeight.exchange(height);
    // Stored last, so that UploadDecoded finds the pixels and both sizes in place.
    request->state.exchange(TextureRequest_UploadDecoded);
}

int32_t TextureLoadManager::TextureRequestCount()
{
    const CriticalSectionLock lock(&loadMutex);
    return int32_t(textureQueue.size());
}

int32_t TextureLoadManager::GroupRequestCount()
{
    const CriticalSectionLock lock(&loadMutex);
    return int32_t(groupQueue.size());
}

std::string TextureGroup_PageFileName(int32_t textureId)
{
    const TextureEntry* entry = GR_Texture_GetEntry(textureId);
    if (entry == nullptr) return {};
    const TextureGroup* group = GroupAt(entry->group);
    if (group == nullptr) return "texture_" + std::to_string(entry->pageIndex) + ".kwtex";
    // Page 2 of a group "ui" with extension ".png" is "ui_2.png", or "tex/ui_2.png" with directory
    // "tex". The number is the page's place within the group, unlike the page index used above for
    // a texture without one.
    std::string name = group->name + "_" + std::to_string(entry->groupPage) + group->extension;
    return group->directory.empty() ? name : group->directory + "/" + name;
}
