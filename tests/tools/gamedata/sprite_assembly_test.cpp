// Sprite sources become SPRT records: the box from the opaque pixels or the collision setting,
// one mask per frame with the leftmost pixel in the most significant bit.
#include "gamedata/game_assembly.h"
#include "gamedata/game_sources.h"
#include "tools/gamedata/music_as_wav.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

namespace {

struct SpriteCase {
    std::string name;
    // The single frame, one string per pixel row. There must be at least one row, and all of equal
    // length, since the width is taken from the first.
    std::vector<std::string> rows;
    gamedata::SpriteCollision collision;
    std::array<int32_t, 4> manualBox;
    int32_t bboxMode;
    std::array<int32_t, 4> box;  // left, top, right, bottom
    // One bit per pixel, row after row, with each row starting on a new byte: nine pixels in a row
    // take two bytes.
    std::vector<uint8_t> mask;
};

void PrintTo(const SpriteCase& c, std::ostream* out) { *out << c.name; }

class SpriteAssembly : public testing::TestWithParam<SpriteCase> {};

// Builds the sources by hand, so the frame images have to be made from the rows before
// AssembleGame is called. The sprite is returned as a copy because the assembled game is a
// temporary.
datafile::Sprite Assembled(const SpriteCase& c)
{
    gamedata::GameSources sources;
    sources.palette = {{'.', {0, 0, 0, 0}}, {'k', {20, 24, 38, 255}}};
    gamedata::SpriteSource sprite;
    sprite.name = "spr_case";
    sprite.width = static_cast<int32_t>(c.rows[0].size());
    sprite.height = static_cast<int32_t>(c.rows.size());
    sprite.collision = c.collision;
    std::copy(c.manualBox.begin(), c.manualBox.end(), sprite.box);
    sprite.frames.push_back({{}, c.rows, std::nullopt});
    sources.sprites.push_back(sprite);
    sources.spriteFrames = gamedata::SpriteFrameImages(sources.sprites, sources.palette);
    return *gamedata::AssembleGame(sources, MusicAsWav).sprites.at(0);
}

}  // namespace

TEST_P(SpriteAssembly, BoxAndMaskFollowThePixels)
{
    const SpriteCase& c = GetParam();
    const datafile::Sprite sprite = Assembled(c);
    EXPECT_EQ(sprite.bboxMode, c.bboxMode);
    EXPECT_EQ((std::array<int32_t, 4>{sprite.bboxLeft, sprite.bboxTop, sprite.bboxRight, sprite.bboxBottom}), c.box);
    // Precise alone gives kind 1; the other settings give 0, though a mask is made for them too.
    EXPECT_EQ(sprite.collisionKind, c.collision == gamedata::SpriteCollision::Precise ? 1 : 0);
    ASSERT_EQ(sprite.masks.size(), 1u);
    EXPECT_EQ(sprite.masks[0], c.mask);
}

// In OnePixel the k is at column 2 of row 1: its bit is 0x80 >> 2 = 0x20 in the second byte, and
// its box has equal edges because right and bottom are inclusive. ManualBox keeps the bit of a
// pixel outside its box, so the box does not cut the mask.
INSTANTIATE_TEST_SUITE_P(
    Sprites, SpriteAssembly,
    testing::Values(
        SpriteCase{"EmptyFrame", {"...", "..."}, gamedata::SpriteCollision::Precise, {}, 0, {0, 0, 0, 0}, {0, 0}},
        SpriteCase{"OnePixel", {"...", "..k"}, gamedata::SpriteCollision::Precise, {}, 0, {2, 1, 2, 1}, {0x00, 0x20}},
        SpriteCase{"LeftmostPixelIsTheHighBit", {"k........"}, gamedata::SpriteCollision::Box, {}, 0, {0, 0, 0, 0},
                   {0x80, 0x00}},
        SpriteCase{"FullImage", {".k.", "..."}, gamedata::SpriteCollision::Full, {}, 1, {0, 0, 2, 1}, {0x40, 0x00}},
        SpriteCase{"ManualBox", {"k..", "..."}, gamedata::SpriteCollision::Manual, {1, 0, 2, 1}, 2, {1, 0, 2, 1},
                   {0x80, 0x00}}),
    [](const testing::TestParamInfo<SpriteCase>& info) { return info.param.name; });
