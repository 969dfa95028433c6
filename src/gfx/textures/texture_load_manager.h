// The texture load manager: two queues of requests, one per texture and one per group, that bring
// the pages of dynamic texture groups in from their own files. Each queued request moves one state
// per frame (Update): the file is read on a job worker, decoded on a job worker, and the texture
// made on the main thread; a synchronous request runs its states at once. The main thread alone
// creates, advances and deletes requests. Job workers reach the manager only through the two
// callbacks, which find their request by id under "TextureLoadMutex" and write only its atomic
// fields; a request a callback no longer finds gets its bytes freed there.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

struct TextureRequest {
    int32_t id;
    int32_t textureId;
    bool fetch;
    std::string fileName;
    std::atomic<uint8_t*> data{nullptr};  // owned until handed to the native texture
    std::atomic<uint32_t> size{0};
    std::atomic<uint8_t*> pixels{nullptr};  // owned; filled by a decoding job
    std::atomic<int32_t> decodedWidth{0}, decodedHeight{0};
    std::atomic<int32_t> state{0};
    std::atomic<bool> cancel{false};
};

struct TextureGroupRequest {
    int32_t id;
    int32_t group;
    bool fetch;
    std::atomic<int32_t> state{0};
    std::atomic<bool> cancel{false};
};

// Texture request states; the per-frame step removes a request once it is finished.
enum TextureRequestState : int32_t {
    TextureRequest_New = 0,
    TextureRequest_Locate = 1,
    TextureRequest_Reading = 2,
    TextureRequest_StartDecoding = 3,
    TextureRequest_Decoding = 4,
    TextureRequest_Create = 5,
    TextureRequest_UploadDecoded = 6,
    TextureRequest_Fetch = 7,
    TextureRequest_Loaded = 8,
    TextureRequest_Cancelled = 9,
    TextureRequest_Finished = 10,
    TextureRequest_BadTexture = 11,
    TextureRequest_FileNotRead = 12,
    TextureRequest_NotDecoded = 13,
};

enum TextureGroupRequestState : int32_t {
    GroupRequest_New = 0,
    GroupRequest_Waiting = 1,
    GroupRequest_Done = 2,
    GroupRequest_Cancelled = 3,
    GroupRequest_Finished = 4,
    GroupRequest_BadGroup = 5,
    GroupRequest_Error = 6,
};

class TextureLoadManager {
public:
    // Drawing a texture outside the default group requests it (texturegroup_set_mode's mode).
    static bool implicitLoading;
    // The mode of the requests draws and texturegroup_load make.
    static bool asynchronous;
    // The sprite whose first frame is lent to textures still loading; -1 for none.
    static int32_t defaultSprite;

    static void Init();
    static bool Initialised();
    // Queues a load of the group (asynchronous: false, the queue owns the request); synchronous:
    // whether the group is now loaded (and fetched when asked).
    static bool LoadGroup(int32_t group, bool fetch, bool asynchronous);
    // Cancels the group's requests and drops its images (their ids and slots stay); false for a
    // group that is not dynamic.
    static bool UnloadGroup(int32_t group);
    // The per-frame step: every queued request advances once; finished ones are deleted.
    static void Update();
    static void ProcessTextureRequest(TextureRequest* request, bool asynchronous);
    static void ProcessGroupRequest(TextureGroupRequest* request, bool asynchronous);
    // The id of the first queued request of the group (with fetch set when `fetch`); -1 for none.
    static int32_t FindGroupRequest(int32_t group, bool fetch);
    static TextureRequest* FindTextureRequest(int32_t requestId);
    // Whether a queued request of the texture has its fetch flag set.
    static bool HasFetchingTextureRequest(int32_t textureId);
    static void CancelTexture(int32_t textureId, bool alsoGroup);
    static void CancelGroup(int32_t group, bool alsoTextures);
    static void CancelGroupRequest(TextureGroupRequest* request, bool alsoTextures);
    // Worker callbacks; `user` carries the request id.
    static void OnFileLoaded(uint8_t* data, uint64_t size, void* user);
    static void OnImageDecoded(uint8_t* pixels, int32_t width, int32_t height, void* user);
    // Ids of new requests: from 0 up, back to 0 instead of becoming negative.
    static int32_t NewTextureRequestId();
    static int32_t NewGroupRequestId();
    // The queues' lengths.
    static int32_t TextureRequestCount();
    static int32_t GroupRequestCount();
};

// The texture of the sprite's first frame, lent to textures still loading; -1 for no sprite or no
// frame. The sprite table fills it in.
int32_t Sprite_FirstFrameTextureId(int32_t sprite);

// The external file of a page: "<directory>/<group>_<page><extension>", "<group>_<page><extension>"
// or, for a page of no group, "texture_<page index>.kwtex".
std::string TextureGroup_PageFileName(int32_t textureId);
