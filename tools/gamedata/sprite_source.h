// sprites/*.spr, one family of sprites per file. A block per sprite:
//   sprite <index> <name>
//   size <width> <height>                 origin <x> <y>          speed <frames per second> fps
//   collision precise|box|full|manual <left> <top> <right> <bottom>
//   nineslice <left> <top> <right> <bottom>
//   frame                                 followed by <height> rows of <width> palette symbols
//   frame mirror <n>                      frame n of this sprite, mirrored left to right
//   frame text "<text>" font <file> <points> colour <symbol> [outline <symbol>]
//                                         a line of text, centred (see text_frame.h)
// A sprite may instead take every frame of another, with "= <index>" or "= mirror <index>", and
// swap symbols in them with "recolour <from>=<to> ..."; its size is the other's, its settings its
// own. Frames stay symbol rows until every file is read, so derivations may cross files.
#pragma once

#include "gamedata/image.h"
#include "gamedata/palette_source.h"
#include "gamedata/source_text.h"

#include <array>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace gamedata {

enum class SpriteCollision { Precise, Box, Full, Manual };

struct SpriteFrameSource {
    SourceLine line;
    std::vector<std::string> rows;
    std::optional<int32_t> mirrorOf;  // a frame of the same sprite
};

struct SpriteDerivation {
    SourceLine line;
    int32_t from = 0;
    bool mirror = false;
    std::vector<std::pair<char, char>> recolour;
};

struct SpriteSource {
    SourceLine line{};  // its "sprite" line
    std::string name;
    int32_t width = 0, height = 0;
    int32_t originX = 0, originY = 0;
    float framesPerSecond = 15.0f;
    SpriteCollision collision = SpriteCollision::Precise;
    int32_t box[4] = {};  // manual left, top, right, bottom
    std::optional<std::array<int32_t, 4>> nineSlice{};
    std::vector<SpriteFrameSource> frames{};
    std::optional<SpriteDerivation> derivation{};
};

// Reads the sprites of one file into their slots of `sprites`.
void ReadSpriteSource(const std::vector<SourceLine>& lines, const Palette& palette,
                      std::vector<std::optional<SpriteSource>>& sprites);

// The frames of every sprite as images, derivations followed; by sprite index, empty for a free
// slot. Fails on a derivation from a missing sprite or a loop of derivations.
std::vector<std::vector<Image>> SpriteFrameImages(const std::vector<std::optional<SpriteSource>>& sprites,
                                                  const Palette& palette);

// The sprite's collision box over its frames, as inclusive {left, top, right, bottom}: the manual
// box, the whole image, or the smallest box around every opaque pixel (the first pixel when every
// frame is empty).
std::array<int32_t, 4> CollisionBox(const SpriteSource& source, const std::vector<Image>& frames);

}  // namespace gamedata
