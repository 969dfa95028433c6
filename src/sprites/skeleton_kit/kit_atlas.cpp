// The atlas text reader: one line at a time, pages and regions in text order. A page's hooks run
// once its header lines are read (before its first region), so a page table handing out sizes
// and textures sees the pages in the order the text names them.
#include "sprites/skeleton_kit/kit_atlas.h"

#include <charconv>
#include <cstdio>

namespace skel {
namespace {

constexpr int32_t MaxPageSide = 65536;

// The result is a view into the caller's text, which must outlive it. A carriage return is removed
// at the end alone, for text with CRLF line ends.
std::string_view Trim(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) text.remove_suffix(1);
    return text;
}

// Comma-separated integers in [low, high]; false unless exactly `count` were given.
bool ReadInts(std::string_view text, int32_t* out, int count, int32_t low, int32_t high)
{
    // The last item takes all the text left, so a surplus number fails: for two numbers, "1,2,3"
    // leaves "2,3", where parsing stops at the comma before the item's end. Numbers too big for 32
    // bits fail as well.
    for (int i = 0; i < count; ++i) {
        const size_t comma = text.find(',');
        const std::string_view item = Trim(i + 1 < count ? text.substr(0, comma) : text);
        if (i + 1 < count && comma == std::string_view::npos) return false;
        int32_t value = 0;
        const auto [end, fault] = std::from_chars(item.data(), item.data() + item.size(), value);
        if (item.empty() || fault != std::errc() || end != item.data() + item.size() || value < low || value > high) return false;
        out[i] = value;
        if (i + 1 < count) text.remove_prefix(comma + 1);
    }
    return true;
}

// Reads the text as a small state machine: with no page a bare name starts a page, within a page
// it starts a region, and an empty line ends both. `page` and `region` point into the atlas and
// decide which settings a line may hold; the first failure ends the reading.
struct AtlasReader {
    Atlas& atlas;
    const std::string& directory;
    std::string* error;
    int line = 0;
    AtlasPage* page = nullptr;
    AtlasRegion* region = nullptr;
    bool pageReady = false;
    bool sizeGiven = false;

    bool Fail(const char* what)
    {
        if (error != nullptr) {
            char text[160];
            std::snprintf(text, sizeof text, "atlas line %d: %s", line, what);
            *error = text;
        }
        return false;
    }

    // The page's header is complete: its texture is made now, before any region refers to it.
    void ReadyPage()
    {
        // Reached from a region's name, an empty line and the end of the text; the flag keeps the
        // hook to one call a page.
        if (page == nullptr || pageReady) return;
        pageReady = true;
        if (atlas.hooks.createPage != nullptr) atlas.hooks.createPage(*page, directory + page->name);
    }

    bool PageKey(std::string_view key, std::string_view value)
    {
        if (key == "size") {
            int32_t size[2];
            if (!ReadInts(value, size, 2, 1, MaxPageSide)) return Fail("the page size is not two sides of 1 to 65536");
            page->width = size[0];
            page->height = size[1];
            sizeGiven = true;
        } else if (key == "filter") {
            if (value != "nearest" && value != "linear") return Fail("the filter is neither nearest nor linear");
            page->linear = value == "linear";
        } else if (key == "pma") {
            if (value != "true" && value != "false") return Fail("pma is neither true nor false");
            page->pma = value == "true";
        } else {
            return Fail("unknown page setting");
        }
        return true;
    }

    bool RegionKey(std::string_view key, std::string_view value)
    {
        int32_t v[4];
        if (key == "bounds") {
            if (!ReadInts(value, v, 4, 0, MaxPageSide)) return Fail("bounds are not four numbers of 0 to 65536");
            if (int64_t(v[0]) + v[2] > page->width || int64_t(v[1]) + v[3] > page->height) return Fail("the bounds leave the page");
            region->x = v[0];
            region->y = v[1];
            region->width = v[2];
            region->height = v[3];
            // The original size defaults to that of the bounds unless offsets gave one. As offsets
            // overwrite it, the two settings may come in either order.
            if (region->originalWidth == 0 && region->originalHeight == 0) {
                region->originalWidth = v[2];
                region->originalHeight = v[3];
            }
        } else if (key == "offsets") {
            if (!ReadInts(value, v, 4, 0, MaxPageSide)) return Fail("offsets are not four numbers of 0 to 65536");
            region->offsetX = v[0];
            region->offsetY = v[1];
            region->originalWidth = v[2];
            region->originalHeight = v[3];
        } else if (key == "rotate") {
            if (!ReadInts(value, v, 1, 0, 90) || (v[0] != 0 && v[0] != 90)) return Fail("rotate is neither 0 nor 90");
            region->degrees = v[0];
        } else if (key == "index") {
            if (!ReadInts(value, v, 1, -1, 1 << 20)) return Fail("the index is not a number of -1 to 1048576");
            region->index = v[0];
        } else {
            return Fail("unknown region setting");
        }
        return true;
    }

    bool Line(std::string_view raw)
    {
        // Counted before anything else, blank lines included, so the line numbers in errors start
        // at 1.
        ++line;
        const std::string_view text = Trim(raw);
        if (text.empty()) {
            ReadyPage();
            page = nullptr;
            region = nullptr;
            return true;
        }
        // The cast keeps bytes of 128 and up, as in UTF-8 names, from comparing as negative. A tab
        // inside the line is rejected; those at its ends are already gone.
        for (char c : text) {
            if (static_cast<unsigned char>(c) < 0x20) return Fail("a control character");
        }
        // A line with a colon is taken as a setting, so page and region names cannot hold one.
        const size_t colon = text.find(':');
        if (colon == std::string_view::npos) {
            if (page == nullptr) {
                page = Atlas_AddPage(atlas, std::string(text));
                pageReady = false;
                sizeGiven = false;
                return true;
            }
            // Bounds are checked against the page size, so it must be known before a region is
            // read.
            if (!sizeGiven) return Fail("a region before its page's size");
            ReadyPage();
            region = Atlas_AddRegion(atlas, std::string(text), page);
            return true;
        }
        const std::string_view key = Trim(text.substr(0, colon));
        const std::string_view value = Trim(text.substr(colon + 1));
        if (region != nullptr) return RegionKey(key, value);
        if (page != nullptr && !pageReady) return PageKey(key, value);
        return Fail("a setting outside a page or region");
    }
};

// Texture coordinates are fractions of the page. A region turned by 90 degrees covers its height
// across and its width down: 30 by 10 at x 20 on a page 100 wide gives u 0.2 and u2 0.3.
void SetCoordinates(AtlasRegion& region)
{
    const AtlasPage& page = *region.page;
    if (page.width <= 0 || page.height <= 0) return;
    const float w = region.degrees == 90 ? float(region.height) : float(region.width);
    const float h = region.degrees == 90 ? float(region.width) : float(region.height);
    region.u = float(region.x) / float(page.width);
    region.v = float(region.y) / float(page.height);
    region.u2 = (float(region.x) + w) / float(page.width);
    region.v2 = (float(region.y) + h) / float(page.height);
}

}  // namespace

// The caller owns the returned atlas and releases it with Atlas_Dispose. On failure the result is
// null, with the reason in `error` when that is given.
Atlas* Atlas_Create(const char* text, size_t length, const std::string& directory, const AtlasHooks* hooks, std::string* error)
{
    if (length > MaxTextBytes) {
        if (error != nullptr) *error = "the atlas text is larger than 16 MiB";
        return nullptr;
    }
    auto atlas = std::make_unique<Atlas>();
    // Copied, because disposal needs the hooks after this call has returned.
    if (hooks != nullptr) atlas->hooks = *hooks;
    AtlasReader reader{*atlas, directory, error};
    std::string_view rest(text, length);
    while (!rest.empty()) {
        const size_t end = rest.find('\n');
        if (!reader.Line(rest.substr(0, end))) {
            // A plain delete would skip the dispose hook for the pages already added.
            Atlas_Dispose(atlas.release());
            return nullptr;
        }
        // The last line may lack a newline.
        rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
    }
    // Text that ends inside a page's header still gets its page hook.
    reader.ReadyPage();
    // Left to the end because rotate may follow bounds, and the coordinates need both.
    for (const std::unique_ptr<AtlasRegion>& region : atlas->regions) SetCoordinates(*region);
    return atlas.release();
}

void Atlas_Dispose(Atlas* atlas)
{
    if (atlas == nullptr) return;
    // The hook must see the pages before the delete frees them.
    if (atlas->hooks.disposePage != nullptr) {
        for (const std::unique_ptr<AtlasPage>& page : atlas->pages) atlas->hooks.disposePage(*page);
    }
    delete atlas;
}

// The match is exact; among regions of the same name the first one added wins.
const AtlasRegion* Atlas_FindRegion(const Atlas& atlas, std::string_view name)
{
    for (const std::unique_ptr<AtlasRegion>& region : atlas.regions) {
        if (region->name == name) return region.get();
    }
    return nullptr;
}

AtlasPage* Atlas_AddPage(Atlas& atlas, std::string name)
{
    // Held by pointer, so the addresses kept by the reader and the regions survive growth of the
    // list.
    atlas.pages.push_back(std::make_unique<AtlasPage>());
    atlas.pages.back()->name = std::move(name);
    return atlas.pages.back().get();
}

AtlasRegion* Atlas_AddRegion(Atlas& atlas, std::string name, AtlasPage* page)
{
    atlas.regions.push_back(std::make_unique<AtlasRegion>());
    AtlasRegion* region = atlas.regions.back().get();
    region->name = std::move(name);
    region->page = page;
    return region;
}

}  // namespace skel
