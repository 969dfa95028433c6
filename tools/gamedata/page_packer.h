// The shelf packer that lays images onto texture pages of at most 1024 x 1024: tallest first (ties in the
// order given), left to right on shelves, 2 pixels apart, so the same images always land in the
// same places.
#pragma once

#include "datafile/game.h"
#include "gamedata/image.h"

#include <vector>

namespace gamedata {

constexpr int32_t PageSize = 1024;
constexpr int32_t PageGap = 2;

struct Placement {
    int32_t page = 0;
    int32_t x = 0;
    int32_t y = 0;
};

// One placement per image, in the order given. Throws SourceError for an image larger than a page.
std::vector<Placement> PackImages(const std::vector<const Image*>& images);

// Adds the pages, each as large as the images on it and stored as "fioq" images, and one
// texture-page entry per image (in the order given) to the game. `sets` gives each image a set from 0 on; images of different sets
// never share a page, so a set that only some rooms draw is never decoded for the others.
void AddTexturePages(const std::vector<const Image*>& images, const std::vector<int32_t>& sets, datafile::Game& game);

}  // namespace gamedata
