// The skeleton kit's texture atlas: pages (images) and the named regions cut from them, read from
// the atlas text of docs/skeleton_format.md. The reader checks every line it takes and answers a
// fault with an error text; an atlas it returns has only regions whose rectangles lie in their
// page as the text declares it.
// Invariant: every region points at a page of the same atlas; a page's renderer object belongs to
// the hooks that made it and is handed back to them exactly once, at disposal.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace skel {

struct AtlasPage {
    std::string name;
    int32_t width = 0;
    int32_t height = 0;
    bool linear = false;  // "filter: linear"
    bool pma = false;     // the page's colours are premultiplied by alpha
    void* rendererObject = nullptr;
};

struct AtlasRegion {
    std::string name;
    AtlasPage* page = nullptr;
    int32_t x = 0, y = 0, width = 0, height = 0;
    int32_t offsetX = 0, offsetY = 0, originalWidth = 0, originalHeight = 0;
    int32_t degrees = 0;  // 0 or 90: the region is stored turned clockwise
    int32_t index = -1;
    float u = 0, v = 0, u2 = 0, v2 = 0;
};

// What the atlas asks of its owner for each page: a texture for the page (it may set the page's
// renderer object and size) and its release.
struct AtlasHooks {
    void (*createPage)(AtlasPage& page, const std::string& path) = nullptr;
    void (*disposePage)(AtlasPage& page) = nullptr;
};

struct Atlas {
    std::vector<std::unique_ptr<AtlasPage>> pages;
    std::vector<std::unique_ptr<AtlasRegion>> regions;
    AtlasHooks hooks{};
};

// The largest atlas or skeleton text the kit reads.
constexpr size_t MaxTextBytes = size_t(16) << 20;

// Reads `length` bytes of atlas text; pages are handed to the hooks (when given) in text order,
// each with the path directory + page name. Null with `error` set when the text is refused.
Atlas* Atlas_Create(const char* text, size_t length, const std::string& directory, const AtlasHooks* hooks, std::string* error);
// Hands every page to the dispose hook, then frees the atlas.
void Atlas_Dispose(Atlas* atlas);
const AtlasRegion* Atlas_FindRegion(const Atlas& atlas, std::string_view name);
// A bare page and region, for atlases built in code (custom attachments).
AtlasPage* Atlas_AddPage(Atlas& atlas, std::string name);
AtlasRegion* Atlas_AddRegion(Atlas& atlas, std::string name, AtlasPage* page);

}  // namespace skel
