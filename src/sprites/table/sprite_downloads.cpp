/*
 * Loads a sprite over HTTP into a slot that exists before the response does.
 * Sprite_CreateForAsyncLoad makes the slot and a load record, and Sprite_StartDownload passes the
 * record to the request. Sprite_AsyncLoadDone then decodes into the slot and builds the event map,
 * and Sprite_AsyncLoadCleanup deletes the record.
 */
#include "sprites/table/sprite_downloads.h"

#include "core/consoles/console.h"
#include "io/async/http_threads.h"
#include "sprites/table/sprite_instances.h"
#include "sprites/table/sprite_table.h"
#include "stdlib/containers/ds_map_producers.h"

#include <cstring>

namespace {

// The decoded image in the slot, or false (with the console line when the bytes are no image).
bool LoadResponse(const HTTP_REQ_CONTEXT& request, const SpriteAsyncLoad& load)
{
    CSprite* sprite = Sprite_GetByIndex(load.index);
    // The sprite can be gone by the time the response arrives; a missing slot, another status or
    // an empty body leaves the table untouched.
    if (sprite == nullptr || request.httpStatus != 200 || request.dataLength <= 0) return false;
    const bool removeBackground = (load.flags & SpriteLoadFlag_RemoveBackground) != 0;
    const bool decoded = sprite->LoadFromImageData(request.data, uint64_t(request.dataLength), load.frames,
        (load.flags & SpriteLoadFlag_Precise) != 0, removeBackground, (load.flags & SpriteLoadFlag_Smooth) != 0,
        load.originX, load.originY, !removeBackground);
    if (!decoded) DebugConsolePrintf("Failed to decode data in Sprite_Add %s\n", request.url);
    // Done after a failed decode too, so the slot's index, name and instances match the table
    // either way.
    sprite->index = load.index;
    sprite->name = Sprites.names[load.index];
    Sprite_RefreshInstances(load.index);
    return decoded;
}

}  // namespace

bool Sprite_IsUrl(const char* source)
{
    return source != nullptr && (std::strncmp(source, "http://", 7) == 0 || std::strncmp(source, "https://", 8) == 0);
}

SpriteAsyncLoad* Sprite_CreateForAsyncLoad(int32_t* index, int32_t originX, int32_t originY, int32_t frames, uint32_t flags)
{
    *index = Sprite_CreateEmpty();
    // The generation is stamped now, so the completion can tell whether the table was emptied
    // meanwhile.
    return new SpriteAsyncLoad{*index, frames, originX, originY, flags, Sprite_TableGeneration()};
}

void Sprite_StartDownload(const char* url, SpriteAsyncLoad* load)
{
    Http_Get(url, Sprite_AsyncLoadDone, Sprite_AsyncLoadCleanup, load);
}

int32_t Sprite_AsyncLoadDone(HTTP_REQ_CONTEXT* request, void* record, int32_t* map)
{
    const auto& load = *static_cast<const SpriteAsyncLoad*>(record);
    // Must come before the slot is touched: in a newer table the same index may belong to another
    // sprite.
    if (load.generation != Sprite_TableGeneration()) return 0;
    const bool loaded = LoadResponse(*request, load);
    const DsMapEntry entries[] = {
        {"filename", 0, request->url != nullptr ? request->url : ""},
        {"id", double(load.index), nullptr},
        {"http_status", double(request->httpStatus), nullptr},
        {"status", loaded ? 0.0 : -1.0, nullptr},
    };
    *map = CreateDsMap(entries);
    return kSpriteLoadEvent;
}

void Sprite_AsyncLoadCleanup(HTTP_REQ_CONTEXT* request)
{
    delete static_cast<SpriteAsyncLoad*>(request->userRecord);
    // Cleared so that a repeated cleanup deletes a null pointer, which does nothing.
    request->userRecord = nullptr;
}
