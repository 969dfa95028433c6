// Asset tags: one set of tag texts and one tag list per tagged asset, read from the game data's
// TAGS chunk and changed by scripts at run time. An asset is addressed by its key, (type << 24) |
// index; tags are interned by their text, so a tag list holds each text once and comparing tags
// compares pointers. The manager owns every text it holds (none points into the data image), and
// its maps exist from start-up on: a game without TAGS has no tags rather than no maps. Main
// thread only.
#pragma once

#include "core/data_image/data_image_reader.h"

#include <cstdint>
#include <vector>

constexpr int32_t TagAssetIndexLimit = 0xFFFFFF;
constexpr int32_t TagAssetTypeLimit = 12;

// The key of an asset; false for an index outside 0..TagAssetIndexLimit or a type outside
// 0..TagAssetTypeLimit, which a key cannot hold without naming another asset.
bool TagManager_MakeKey(int32_t index, int32_t type, uint32_t* key);
constexpr int32_t TagKey_Index(uint32_t key) { return int32_t(key & 0xFFFFFFu); }
constexpr int32_t TagKey_Type(uint32_t key) { return int32_t(key >> 24); }

// Forgets every tag and list: before a game data load and when the game data goes.
void TagManager_Reset();
// Reads TAGS version 1: {version; tag count; text offsets; record count; record offsets}, each
// record {key; tag count; text offsets}. Record tags are interned by their text; a tag repeated
// within a record is kept once, and a record whose key repeats replaces the earlier list. Another
// version prints a line on the debug console and leaves the maps empty; bad offsets and counts
// fail the load through the reader.
void Tags_LoadChunk(DataImageReader& reader);

// True when a tag was added; empty texts are not tags.
bool TagManager_AddTags(uint32_t key, const char* const* texts, int32_t count);
// True when a tag was removed; the list's last tag moves into the freed place.
bool TagManager_RemoveTags(uint32_t key, const char* const* texts, int32_t count);
// True when the asset had a list (now empty).
bool TagManager_ClearTags(uint32_t key);
// Without a list, false. With `all`: every text is a tag of the asset (true for none); else at
// least one is.
bool TagManager_HasTags(uint32_t key, const char* const* texts, int32_t count, bool all);
// The asset's tags in list order; empty without a list.
std::vector<const char*> TagManager_GetTags(uint32_t key);
// The keys of the assets of `type` (-1: every type) that carry any of the texts, once each, in
// the list map's slot order.
std::vector<uint32_t> TagManager_GetAssetKeys(const char* const* texts, int32_t count, int32_t type);
