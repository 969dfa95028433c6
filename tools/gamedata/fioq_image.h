// Texture pages in the runner's own lossless "fioq" form: an op stream of runs, recent colours by
// hash and small channel steps, which the runner decodes several times faster than PNG.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace gamedata {

// The "fioq" image of `rgba`, width x height pixels row by row from the top.
std::vector<uint8_t> EncodeFioq(uint16_t width, uint16_t height, std::span<const uint8_t> rgba);

}  // namespace gamedata
