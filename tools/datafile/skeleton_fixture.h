// The skeleton every test and fuzz seed starts from: a two-bone arm with two region slots, a
// mesh, a bounding box and a clipping polygon, two skins, an event and two animations (one with
// a bezier key), written as skeleton JSON and atlas text of docs/skeleton_format.md, with the
// atlas page's pixels.
#pragma once

#include "datafile/game.h"

#include <cstdint>
#include <string>
#include <vector>

namespace datafile {

struct SkeletonFixture {
    std::string json;
    std::string atlas;
    int32_t pageWidth = 64;
    int32_t pageHeight = 32;
    std::vector<uint8_t> pagePixels;  // RGBA, pageWidth × pageHeight
};

SkeletonFixture MakeSkeletonFixture();

}  // namespace datafile
