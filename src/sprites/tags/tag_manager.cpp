/*
 * Keeps the tag texts and the tag lists of assets behind one function-local manager. A text is
 * copied once into a set, and the lists store only the pointer of that copy, so calls that search
 * or change tags by text turn the caller's texts into interned pointers first and then compare
 * addresses. Loading resets the manager before filling the set and the lists from the chunk, and
 * the run-time calls work on the same maps. Calls that only search intern without creating, so a
 * query leaves the set as it was. Tag pointers handed out last until the next reset.
 */
#include "sprites/tags/tag_manager.h"

#include "core/collections/robin_hood_map.h"
#include "core/consoles/console.h"
#include "core/data_image/record_claims.h"
#include "core/memory/memory_manager.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <string>

namespace {

constexpr uint32_t TagsVersion = 1;
constexpr int32_t InitialCapacity = 128;

// Tags in the order they were added; every pointer is one of the tag set's texts.
struct TagList {
    int32_t count;
    int32_t capacity;
    const char** tags;

    // Compares addresses, not characters, so the tag must come from Intern; a caller's own copy of
    // the same text would not be found.
    bool Holds(const char* tag) const { return std::find(tags, tags + count, tag) != tags + count; }
};

using TagSet = RobinHoodMap<const char*, const char*, StrKeyTraits>;
using TagListMap = RobinHoodMap<int32_t, TagList, IntKeyTraits>;

void FreeList(int32_t*, TagList* list) { MemoryManager_Free(list->tags); }

struct TagManager {
    TagSet set{};
    TagListMap lists{};
    std::deque<std::string> texts;  // the set's texts; a deque never moves them

    TagManager() { Start(); }

    void Start()
    {
        set.Init(InitialCapacity);
        lists.Init(InitialCapacity);
        lists.elementCallback = FreeList;
    }

    // The arrays are freed while the map can still be walked, then the maps, and the texts go last
    // because the set's keys point into them. Start runs again so that calls after a reset still
    // find usable maps.
    void Reset()
    {
        lists.ForEachLive([](TagListMap::Entry& entry) { FreeList(&entry.key, &entry.value); });
        lists.Free();
        set.Free();
        texts.clear();
        Start();
    }

    // The set's copy of the text; with `create`, a text not yet in the set is added (empty texts
    // never are). Null when there is none.
    const char* Intern(const char* text, bool create)
    {
        if (text == nullptr) return nullptr;
        if (const TagSet::Entry* found = set.Find(text)) return found->value;
        if (!create || text[0] == '\0') return nullptr;
        // Key and value are both the copy, since the caller's text may live in a buffer that goes
        // away. A short string can hold its characters inside the string object, so the container
        // must not relocate its elements.
        const char* copy = texts.emplace_back(text).c_str();
        set.Insert(copy, copy);
        return copy;
    }

    // The interned texts, in order, without repeats.
    std::vector<const char*> InternAll(const char* const* given, int32_t count, bool create)
    {
        std::vector<const char*> interned;
        for (int32_t i = 0; i < count; ++i) {
            const char* tag = Intern(given[i], create);
            // Drops texts without an interned copy and later repeats: a, b, a, all known, gives a,
            // b. A caller that must notice a dropped text has to look for it itself, as HasTags
            // does.
            if (tag != nullptr && std::find(interned.begin(), interned.end(), tag) == interned.end()) interned.push_back(tag);
        }
        return interned;
    }

    TagList* Find(uint32_t key)
    {
        TagListMap::Entry* entry = lists.Find(int32_t(key));
        return entry != nullptr ? &entry->value : nullptr;
    }

    // The list becomes exactly these tags; an earlier list of the key is freed.
    void Replace(uint32_t key, const std::vector<const char*>& tags)
    {
        // Capacity equals the count, so the next tag added has to grow the array. An empty list
        // has a null array and count 0, which the searches treat as an empty range.
        TagList list{int32_t(tags.size()), int32_t(tags.size()), nullptr};
        if (!tags.empty()) {
            list.tags = static_cast<const char**>(MM_Alloc(sizeof(const char*) * tags.size(), false));
            std::copy(tags.begin(), tags.end(), list.tags);
        }
        lists.Insert(int32_t(key), list);
    }
};

TagManager& Tags()
{
    static TagManager manager;
    return manager;
}

}  // namespace

bool TagManager_MakeKey(int32_t index, int32_t type, uint32_t* key)
{
    // On false the output is left unwritten. Type 2 with index 5 gives 0x02000005; an index of
    // 0x1000000 would spill into the type byte.
    if (index < 0 || index > TagAssetIndexLimit || type < 0 || type > TagAssetTypeLimit) return false;
    *key = uint32_t(type) << 24 | uint32_t(index);
    return true;
}

void TagManager_Reset() { Tags().Reset(); }

void Tags_LoadChunk(DataImageReader& reader)
{
    TagManager& tags = Tags();
    tags.Reset();
    const uint32_t data = reader.Chunk().data;
    const uint32_t version = reader.U32(data, "version");
    if (version != TagsVersion) {
        DebugConsolePrintf("unknown TAGS_VERSION:%d expected:%d\n", int32_t(version), int32_t(TagsVersion));
        return;
    }
    const uint32_t tagCount = reader.Count(data + 4, 4, "tag count");
    for (uint32_t i = 0; i < tagCount; ++i) tags.Intern(reader.Text(data + 8 + 4 * i, "tag"), true);

    // Skips the version, the count and the text offsets: with 3 tags the asset table starts at
    // data + 20.
    const uint32_t records = data + 8 + 4 * tagCount;
    const uint32_t recordCount = reader.Count(records, 4, "asset count");
    // One record named from many slots would be read once per slot: a small file could make the
    // reader walk millions of tags.
    RecordClaims claims;
    for (uint32_t i = 0; i < recordCount; ++i) {
        reader.SetRecord("asset", i);
        const uint32_t slot = records + 4 + 4 * i;
        const uint32_t record = reader.RecordRef(slot, 8, "asset");
        const uint32_t key = reader.U32(record, "key");
        const uint32_t count = reader.Count(record + 4, 4, "tag count");
        claims.Claim(reader, slot, record, 8 + 4 * count, "asset");
        std::vector<const char*> texts(count);
        for (uint32_t t = 0; t < count; ++t) texts[t] = reader.Text(record + 8 + 4 * t, "tag");
        uint32_t checked = 0;
        // A key of another form would name an asset that no builtin can reach, or alias one.
        if (!TagManager_MakeKey(TagKey_Index(key), TagKey_Type(key), &checked)) continue;
        tags.Replace(key, tags.InternAll(texts.data(), int32_t(count), true));
    }
    reader.SetRecord(nullptr, 0);
}

bool TagManager_AddTags(uint32_t key, const char* const* texts, int32_t count)
{
    TagManager& tags = Tags();
    TagList* list = tags.Find(key);
    if (list == nullptr) {
        tags.Replace(key, {});
        // Looked up again because Replace stores the list in the map. Adding no usable text
        // therefore still leaves the asset with an empty list.
        list = tags.Find(key);
    }
    const std::vector<const char*> interned = tags.InternAll(texts, count, true);
    const int32_t before = list->count;
    for (const char* tag : interned) {
        if (list->Holds(tag)) continue;
        if (list->count == list->capacity) {
            // Room for the whole request, so the array grows at most once per call: a full list of
            // 3 given 2 tags gets capacity 5.
            const int32_t capacity = list->count + int32_t(interned.size());
            auto* grown = static_cast<const char**>(MM_Alloc(sizeof(const char*) * size_t(capacity), false));
            std::copy(list->tags, list->tags + list->count, grown);
            MemoryManager_Free(list->tags);
            list->tags = grown;
            list->capacity = capacity;
        }
        list->tags[list->count++] = tag;
    }
    return list->count > before;
}

bool TagManager_RemoveTags(uint32_t key, const char* const* texts, int32_t count)
{
    TagManager& tags = Tags();
    TagList* list = tags.Find(key);
    if (list == nullptr) return false;
    bool removed = false;
    for (const char* tag : tags.InternAll(texts, count, false)) {
        const char** at = std::find(list->tags, list->tags + list->count, tag);
        if (at == list->tags + list->count) continue;
        *at = list->tags[--list->count];
        removed = true;
    }
    return removed;
}

bool TagManager_ClearTags(uint32_t key)
{
    TagList* list = Tags().Find(key);
    if (list == nullptr) return false;
    list->count = 0;
    return true;
}

bool TagManager_HasTags(uint32_t key, const char* const* texts, int32_t count, bool all)
{
    TagManager& tags = Tags();
    const TagList* list = tags.Find(key);
    if (list == nullptr) return false;
    const std::vector<const char*> interned = tags.InternAll(texts, count, false);
    if (all) {
        // A text that no asset has ever had is a tag this asset lacks; texts given twice count once.
        for (int32_t i = 0; i < count; ++i) {
            // InternAll has dropped the unknown texts, so without this test one known and one
            // unknown text would count as a full match.
            if (tags.Intern(texts[i], false) == nullptr) return false;
        }
        return std::all_of(interned.begin(), interned.end(), [list](const char* tag) { return list->Holds(tag); });
    }
    return std::any_of(interned.begin(), interned.end(), [list](const char* tag) { return list->Holds(tag); });
}

std::vector<const char*> TagManager_GetTags(uint32_t key)
{
    const TagList* list = Tags().Find(key);
    if (list == nullptr) return {};
    return std::vector<const char*>(list->tags, list->tags + list->count);
}

std::vector<uint32_t> TagManager_GetAssetKeys(const char* const* texts, int32_t count, int32_t type)
{
    TagManager& tags = Tags();
    const std::vector<const char*> interned = tags.InternAll(texts, count, false);
    std::vector<uint32_t> keys;
    if (interned.empty()) return keys;
    tags.lists.ForEachLive([&](TagListMap::Entry& entry) {
        const uint32_t key = uint32_t(entry.key);
        if (type != -1 && TagKey_Type(key) != type) return;
        const TagList& list = entry.value;
        if (std::any_of(interned.begin(), interned.end(), [&list](const char* tag) { return list.Holds(tag); }))
            keys.push_back(key);
    });
    return keys;
}
