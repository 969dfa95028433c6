/*
 * Places images on texture pages and adds the finished pages to the game. AddTexturePages has each
 * set packed separately, sizes the pages from the placements, copies the pixels in and encodes the
 * pages last. Placements and texture-page entries follow the order of the images given, whatever
 * order the packer worked in, so an index means the same image throughout.
 */
#include "gamedata/page_packer.h"

#include "gamedata/fioq_image.h"
#include "gamedata/source_text.h"

#include <algorithm>
#include <numeric>

namespace gamedata {

std::vector<Placement> PackImages(const std::vector<const Image*>& images)
{
    // Indices are sorted and not the images, so that each placement can go back to its image's own
    // slot.
    std::vector<size_t> order(images.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(),
                     [&](size_t a, size_t b) { return images[a]->height > images[b]->height; });
    std::vector<Placement> placements(images.size());
    Placement at{};
    int32_t shelfHeight = 0;
    for (const size_t i : order) {
        const Image& image = *images[i];
        // With this check an image always fits on an empty page, so one new shelf and one new page
        // are enough below.
        if (image.width > PageSize || image.height > PageSize) {
            throw SourceError("an image of " + std::to_string(image.width) + " x " + std::to_string(image.height) +
                              " is larger than a texture page");
        }
        // After a 600 x 50 image x is 602, so a 500 wide one would end at 1102 and opens a shelf
        // at y = 0 + 50 + 2 = 52. This comes before the height test, which has to see the new
        // shelf's y.
        if (at.x + image.width > PageSize) {
            at = {at.page, 0, at.y + shelfHeight + PageGap};
            shelfHeight = 0;
        }
        if (at.y + image.height > PageSize) {
            at = {at.page + 1, 0, 0};
            shelfHeight = 0;
        }
        placements[i] = at;
        at.x += image.width + PageGap;
        // Heights only fall along the order, so the first image on a shelf sets its height.
        shelfHeight = std::max(shelfHeight, image.height);
    }
    return placements;
}

namespace {

// Each set packed on pages of its own, set 0 first, the pages numbered on from the set before.
std::vector<Placement> PackSets(const std::vector<const Image*>& images, const std::vector<int32_t>& sets)
{
    std::vector<Placement> placements(images.size());
    int32_t firstPage = 0;
    // Without images the last set is -1 and the loop does not run.
    const int32_t lastSet = sets.empty() ? -1 : *std::max_element(sets.begin(), sets.end());
    for (int32_t set = 0; set <= lastSet; ++set) {
        std::vector<size_t> members;
        std::vector<const Image*> memberImages;
        for (size_t i = 0; i < images.size(); ++i) {
            if (sets[i] == set) members.push_back(i), memberImages.push_back(images[i]);
        }
        const std::vector<Placement> packed = PackImages(memberImages);
        int32_t pages = 0;
        for (size_t k = 0; k < members.size(); ++k) {
            // PackImages counts pages from 0 for each set. If set 0 took pages 0 and 1, page 0 of
            // set 1 becomes page 2. A number without images takes no page.
            placements[members[k]] = {firstPage + packed[k].page, packed[k].x, packed[k].y};
            pages = std::max(pages, packed[k].page + 1);
        }
        firstPage += pages;
    }
    return placements;
}

// Each page ends at the right and bottom edges of its images: the runner decodes and uploads every
// pixel of a page, so the empty rest of the last page would only cost start-up time.
std::vector<Image> EmptyPages(const std::vector<const Image*>& images, const std::vector<Placement>& placements)
{
    std::vector<Image> pages;
    for (size_t i = 0; i < images.size(); ++i) {
        const Placement& at = placements[i];
        if (at.page >= static_cast<int32_t>(pages.size())) pages.resize(at.page + 1);
        Image& page = pages[at.page];
        // In this pass width and height are just running maxima: an image 30 wide at x = 62 makes
        // the page at least 92 wide. The pixels are allocated once the sizes are final.
        page.width = std::max(page.width, at.x + images[i]->width);
        page.height = std::max(page.height, at.y + images[i]->height);
    }
    for (Image& page : pages) page = Image(page.width, page.height);
    return pages;
}

}  // namespace

void AddTexturePages(const std::vector<const Image*>& images, const std::vector<int32_t>& sets, datafile::Game& game)
{
    const std::vector<Placement> placements = PackSets(images, sets);
    std::vector<Image> pages = EmptyPages(images, placements);
    // The game may already hold pages, so the entries' page numbers start after them. This has to
    // be read before the new pages are added.
    const int16_t firstPage = static_cast<int16_t>(game.texturePages.size());
    for (size_t i = 0; i < images.size(); ++i) {
        const Image& image = *images[i];
        const Placement& at = placements[i];
        for (int32_t y = 0; y < image.height; ++y) {
            // Copied row by row, four bytes a pixel, because a page can be wider than the image.
            std::copy_n(image.Pixel(0, y), image.width * 4, pages[at.page].Pixel(at.x, at.y + y));
        }
        const auto w = static_cast<int16_t>(image.width);
        const auto h = static_cast<int16_t>(image.height);
        // The image is stored whole, with nothing cropped from its edges, so the same size fills
        // all three size pairs and the offsets are zero.
        game.texturePageEntries.push_back({static_cast<int16_t>(at.x), static_cast<int16_t>(at.y), w, h, 0, 0, w, h, w,
                                           h, static_cast<int16_t>(firstPage + at.page)});
    }
    for (const Image& page : pages) {
        const auto width = static_cast<uint16_t>(page.width), height = static_cast<uint16_t>(page.height);
        game.texturePages.push_back({.width = width, .height = height, .data = EncodeFioq(width, height, page.rgba)});
    }
}

}  // namespace gamedata
