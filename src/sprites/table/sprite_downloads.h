// Sprites loaded from "http://" and "https://" sources: the slot holds an empty 1 x 1 sprite until
// the response is in; then async event 60 reports the load ("filename", "id", "http_status",
// "status": 0 only for HTTP 200 with an image decoded, else -1) and the slot holds the image.
// Main thread only.
#pragma once

#include <cstdint>

struct HTTP_REQ_CONTEXT;

constexpr int32_t kSpriteLoadEvent = 60;

constexpr uint32_t SpriteLoadFlag_Precise = 1;
constexpr uint32_t SpriteLoadFlag_RemoveBackground = 2;
constexpr uint32_t SpriteLoadFlag_Smooth = 4;

// What a download loads into which slot; it belongs to the table of one game.
struct SpriteAsyncLoad {
    int32_t index, frames, originX, originY;
    uint32_t flags;
    uint32_t generation;
};

bool Sprite_IsUrl(const char* source);
// Appends an empty sprite as Sprite_CreateEmpty does, its index through `index`, and a new load
// record for it.
SpriteAsyncLoad* Sprite_CreateForAsyncLoad(int32_t* index, int32_t originX, int32_t originY, int32_t frames, uint32_t flags);
// Starts the download of the URL into the record's slot; the request owns the record.
void Sprite_StartDownload(const char* url, SpriteAsyncLoad* load);

// The request's completion: decodes the response into the slot and builds the event's map.
// A completion for a table that has since been emptied builds nothing and fires no event.
int32_t Sprite_AsyncLoadDone(HTTP_REQ_CONTEXT* request, void* record, int32_t* map);
void Sprite_AsyncLoadCleanup(HTTP_REQ_CONTEXT* request);
