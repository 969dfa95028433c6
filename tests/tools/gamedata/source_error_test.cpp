// A broken asset source is refused with the file and line of its fault.
#include "gamedata/game_sources.h"
#include "gamedata/source_text.h"

#include "temp_folder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Sixteen rows of sixteen symbols: one tile.
std::string TileRows(char symbol)
{
    // Each row is sixteen symbols and a newline, so the text is 16 * 17 = 272 characters long. One
    // of the broken cases counts on this shape: cutting one character off the front leaves a first
    // row of fifteen symbols and fifteen whole rows after it.
    std::string rows;
    for (int row = 0; row < 16; ++row) rows += std::string(16, symbol) + "\n";
    return rows;
}

// A music track of one bar of four steps, with the notes of its one instrument and its play line.
std::string Tune(const std::string& notes, const std::string& play = "play a", const std::string& head = "track 3 snd_tune")
{
    return head + "\nsteps 4\ninstrument tone sine 0.5\nbar a\n  " + notes + "\n" + play + "\n";
}

// A small game whose sources are sound; each case breaks one file.
const std::map<std::string, std::string> SoundSources = {
    {"header.txt", "format 17\nwindow 688 387\ndisplay \"Flusion Lab\"\n"},
    {"objects.txt",
     "object 0 obj_reset\n  event Create\nobject 28 obj_box_collider\n  event Create\n"
     "object 29 obj_tripp\n  persistent\n  mask spr_lamp\n"
     "object 37 obj_box_collider_allow_projectiles\n  event Collision obj_box_collider_allow_projectiles\n"},
    {"palette.txt", "k #141826 outline\nc #2fb8b080 glow\n"},
    {"tilesets/ts.tiles", "tileset 0 ts\ntile wall\n" + TileRows('k')},
    {"rooms/rm_lab.room",
     "room 4 rm_lab\nsize 64 48\nlayer instances instances 0\ninstance obj_tripp 10 10 id=100001\n"
     "tilemap walls ts 900\nlegend X wall\nXXXX\nX..X\nXXXX\ncolliders from walls X id=200\n"},
    {"rooms/order.txt", "rm_lab\n"},
    {"sprites/lamp.spr",
     "sprite 1 spr_lamp\nsize 3 2\norigin 1 1\nspeed 8 fps\nframe\nkc.\n.kk\nframe mirror 0\n"
     "sprite 0 spr_lamp_mirrored\n= mirror 1\nrecolour c=k\ncollision full\n"},
    {"sounds.txt", "sound 12 snd_click 0.02\n  tone square 2000 0.5\n"},
    {"music/tune.trk", Tune("tone C4 - . E4")},
    {"fonts.txt", "font 0 fnt_dialog /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf 10.5 chars 32 126\n"},
    {"shaders/sh_flash.vsh", "void main() {}\n"},
    {"shaders/sh_flash.fsh", "void main() {}\n"},
    {"sequences/still.seq", "sequence 2 seq_still\nlength 90\norigin 5 6\nsprite spr_lamp 7 8 yscale=3\nsprite spr_lamp_mirrored 1 2\n"},
    {"stills/dusk.still", "still 5 spr_dusk\nsize 4 3\norigin 2 1\ngradient 0 0 4 3 c k\nsprite spr_lamp 2 1\n"},
};

// One broken source and the refusal it must bring. The file is written into a folder that already
// holds all of SoundSources, so a name found there replaces the sound file, while a new one, such
// as sprites/more.spr, is read beside the sound ones and can clash with their indexes.
struct BrokenSource {
    std::string file;
    // The whole content of the file, not an addition to the sound text, so the line number in the
    // fault counts from the first line given here.
    std::string text;
    std::string fault;  // the expected message after "<folder>/"
};

// GoogleTest finds this by argument-dependent lookup and uses it to describe the parameter;
// without it a failing case would be shown as raw bytes. It must stay in the namespace of
// BrokenSource to be found.
void PrintTo(const BrokenSource& source, std::ostream* out)
{
    *out << source.file << " giving \"" << source.fault << "\"";
}

// The fixture serves both kinds of test: the TEST_F ones read the sound sources, some with a file
// added or replaced, and the TEST_P one runs once per BrokenSource. GetParam may be called in the
// TEST_P body alone, since a TEST_F test has no parameter set.
class SourceErrors : public testing::TestWithParam<BrokenSource> {
protected:
    // Runs before each test body, so a body starts from the complete sound game and can overwrite
    // or add a file before it calls ReadGameSources.
    void SetUp() override
    {
        // An ofstream creates a file but not its folder, and it reports a failed opening by its
        // state alone. A subfolder used in SoundSources or in a broken case therefore has to be
        // made here, or its file would silently be absent.
        fs::create_directory(folder / "rooms");
        fs::create_directory(folder / "tilesets");
        fs::create_directory(folder / "shaders");
        fs::create_directory(folder / "sprites");
        fs::create_directory(folder / "music");
        fs::create_directory(folder / "sequences");
        fs::create_directory(folder / "stills");
        // The stream is a temporary, destroyed at the end of the statement, so each file is
        // flushed and closed before anything reads it. The test bodies write their own files in
        // the same way for the same reason.
        for (const auto& [file, text] : SoundSources) std::ofstream(folder / file) << text;
    }

    // A member, because GoogleTest builds a new fixture object for each test: the folder is there
    // before SetUp writes to it and lasts until the body has finished.
    const TempFolder folder{"gamedata"};
};

}  // namespace

// The ground the other tests stand on: the unbroken sources must be read without an exception. If
// this fails, look here first, since a fault in the shared sources would also turn up in the
// broken cases in place of the fault they expect.
TEST_F(SourceErrors, TheSoundSourcesAreRead)
{
    const gamedata::GameSources sources = gamedata::ReadGameSources(folder);
    // The list is indexed by object number, so its size is the highest index plus one, 37 + 1,
    // though four objects are declared. The size is asserted because the next lines index into it.
    ASSERT_EQ(sources.objects.size(), 38u);
    EXPECT_TRUE(sources.objects[29]->object.persistent);
    // The source names the mask spr_lamp; the reader turns the name into that sprite's index, 1.
    EXPECT_EQ(sources.objects[29]->object.mask, 1);
    // For a collision event the subtype is the index of the object collided with. This object
    // names itself, so its own name must resolve to its own index, 37.
    EXPECT_EQ(sources.objects[37]->object.events[0].subtype, 37);
    // The order file lists room names, and what is kept is the index from the room's own first
    // line: rm_lab is room 4.
    EXPECT_EQ(sources.header.roomOrder, std::vector<uint32_t>{4});
    EXPECT_EQ(sources.header.displayName, "Flusion Lab");
    EXPECT_EQ(sources.palette.at('c'), (gamedata::Colour{0x2f, 0xb8, 0xb0, 0x80}));
    // The palette file has no line for the dot, yet the symbol is there with alpha 0, which is
    // what lets sprite rows use it for a clear pixel.
    EXPECT_EQ(sources.palette.at('.')[3], 0);
    ASSERT_EQ(sources.tilesets.size(), 1u);
    // The source declares the wall tile alone. The empty tile is put before it, so wall is tile 1
    // and a cell of 0 holds nothing.
    EXPECT_EQ(sources.tilesets[0]->tileNames, (std::vector<std::string>{"empty", "wall"}));
    // Indexed by the track's number as the objects are: track 3 makes the list four long. The
    // sound numbered 12 is not counted here.
    ASSERT_EQ(sources.music.size(), 4u);
    ASSERT_EQ(sources.music[3]->bars.size(), 1u);
    EXPECT_EQ(sources.music[3]->bars[0].size(), 2u) << "C4 held for two steps, then E4";
}

// A sequence's sprite lines become graphic tracks, each keying its sprite, its place and its scale
// for the whole length; a later line is drawn over an earlier one, so it is stored first, since
// the runner draws the first track stored in front.
TEST_F(SourceErrors, ASequenceShowsItsSpritesForItsWholeLength)
{
    const gamedata::GameSources sources = gamedata::ReadGameSources(folder);
    // The one sequence has index 2, so the list has three slots and those before it stay empty;
    // the next line checks the first of them.
    ASSERT_EQ(sources.sequences.size(), 3u);
    EXPECT_FALSE(sources.sequences[0]);
    const datafile::Sequence& still = *sources.sequences[2];
    EXPECT_EQ(still.name, "seq_still");
    EXPECT_EQ(still.length, 90.0f);
    EXPECT_EQ(still.xorigin, 5);
    EXPECT_EQ(still.yorigin, 6);
    ASSERT_EQ(still.tracks.size(), 2u);
    // The lamp is the first sprite line in the source and so the last track stored; tracks[0] is
    // the mirrored lamp, written after it.
    const datafile::SequenceTrack& lamp = still.tracks[1];
    EXPECT_EQ(lamp.type, datafile::SequenceTrackType::Graphic);
    ASSERT_EQ(lamp.keyframes.size(), 1u);
    // A graphic track's channel holds the index of the sprite to show, here 1 for spr_lamp.
    EXPECT_EQ(lamp.keyframes[0].channels, std::vector<float>{1});
    EXPECT_EQ(lamp.keyframes[0].length, 90.0f);
    ASSERT_EQ(lamp.subTracks.size(), 2u);
    EXPECT_EQ(lamp.subTracks[0].name, "position");
    EXPECT_EQ(lamp.subTracks[0].keyframes[0].channels, (std::vector<float>{7, 8}));
    EXPECT_EQ(lamp.subTracks[1].name, "scale");
    // The line sets yscale=3 alone, so the x scale is filled in as 1: a scale keyframe carries
    // both values even when one of them is given.
    EXPECT_EQ(lamp.subTracks[1].keyframes[0].channels, (std::vector<float>{1, 3}));
    EXPECT_EQ(lamp.subTracks[1].keyframes[0].length, 90.0f);
    EXPECT_EQ(still.tracks[0].subTracks.size(), 1u) << "no scale track for an unscaled sprite";
    // Index 0 is spr_lamp_mirrored, a sprite like any other, so 0 must not be taken to mean that
    // there is none.
    EXPECT_EQ(still.tracks[0].keyframes[0].channels, std::vector<float>{0});
}

// Key lines move a sprite over time: between two keys in a straight line, written as a key every
// two frames, since the runner holds each key's value until the next; before the first key the
// first value holds, after the last the last. Show lines show it in spans of its own.
TEST_F(SourceErrors, ASequenceMovesItsSpritesBetweenTheirKeys)
{
    // Index 0 is free beside the sound sequence 2, so both are read. The place on the sprite line,
    // 0 10, acts as the position at frame 0; the key then asks for 8 10 at frame 4. Rotation has
    // no such starting value, just its key at frame 6.
    std::ofstream(folder / "sequences/moving.seq") << "sequence 0 seq_moving\nlength 20\nsprite spr_lamp 0 10\n"
                                                       "key position 4 8 10\nkey rotation 6 90\nshow 2 5\nshow 8 20\n";
    const gamedata::GameSources sources = gamedata::ReadGameSources(folder);
    const datafile::SequenceTrack& lamp = sources.sequences[0]->tracks.at(0);  // its one track
    ASSERT_EQ(lamp.keyframes.size(), 2u);
    // A show line gives a first frame and an end that is not itself shown, while a keyframe stores
    // a start and a length: "show 2 5" becomes frame 2 for 5 - 2 = 3 frames, and "show 8 20"
    // becomes frame 8 for 12, up to the sequence's end.
    EXPECT_EQ((std::pair{lamp.keyframes[0].frame, lamp.keyframes[0].length}), (std::pair{2.0f, 3.0f}));
    EXPECT_EQ((std::pair{lamp.keyframes[1].frame, lamp.keyframes[1].length}), (std::pair{8.0f, 12.0f}));
    ASSERT_EQ(lamp.subTracks.size(), 2u);
    const datafile::SequenceTrack& position = lamp.subTracks[0];
    EXPECT_EQ(position.name, "position");
    // Collects frame, length and the x channel. The y channel is left out because it is 10 on the
    // sprite line and in the key alike, so it has no movement to check.
    std::vector<std::tuple<float, float, float>> keys;
    for (const datafile::SequenceKeyframe& key : position.keyframes) keys.emplace_back(key.frame, key.length, key.channels.at(0));
    // From x 0 at frame 0 to x 8 at frame 4, the key halfway is frame 2 with 0 + 8 * 2 / 4 = 4.
    // The last value then holds from frame 4 to the end, 20 - 4 = 16 frames. The lengths add up to
    // 20, so no frame goes without a position.
    EXPECT_EQ(keys, (std::vector<std::tuple<float, float, float>>{{0, 2, 0}, {2, 2, 4}, {4, 16, 8}}));
    const datafile::SequenceTrack& rotation = lamp.subTracks[1];
    EXPECT_EQ(rotation.name, "rotation");
    ASSERT_EQ(rotation.keyframes.size(), 1u) << "one key holds throughout";
    // The key stands at frame 6, but its value also holds before it, so a single keyframe from
    // frame 0 covers all 20 frames.
    EXPECT_EQ((std::tuple{rotation.keyframes[0].frame, rotation.keyframes[0].length, rotation.keyframes[0].channels}),
              (std::tuple{0.0f, 20.0f, std::vector<float>{90}}));
}

// Alpha keys fade a sprite in and out: the multiplying colour's track, white with the glided alpha
// in its top byte, a whole colour per keyframe.
TEST_F(SourceErrors, AlphaKeysFadeASpriteThroughItsMultiplyingColour)
{
    std::ofstream(folder / "sequences/moving.seq") << "sequence 0 seq_moving\nlength 20\nsprite spr_lamp 0 10\n"
                                                       "key alpha 2 0\nkey alpha 6 1\n";
    const gamedata::GameSources sources = gamedata::ReadGameSources(folder);
    const datafile::SequenceTrack& lamp = sources.sequences[0]->tracks.at(0);
    // The position comes first even though no position key is given, since the sprite line itself
    // sets a place; the fade follows it.
    ASSERT_EQ(lamp.subTracks.size(), 2u);
    const datafile::SequenceTrack& fade = lamp.subTracks[1];
    EXPECT_EQ(fade.type, datafile::SequenceTrackType::Colour);
    EXPECT_EQ(fade.name, "blend_multiply");
    std::vector<std::tuple<float, float, double>> keys;
    for (const datafile::SequenceKeyframe& key : fade.keyframes) {
        // A colour keyframe keeps its value in keys and leaves channels empty, the other way round
        // from the position and scale tracks. The count is asserted before keys[0] is read.
        ASSERT_EQ(key.keys.size(), 1u);
        EXPECT_TRUE(key.channels.empty());
        keys.emplace_back(key.frame, key.length, key.keys[0].value);
    }
    // Alpha is 0 until frame 2 and reaches 1 at frame 6. At frame 4 it is halfway: 0.5 * 255 =
    // 127.5, rounded to 128, which is 0x80 in the top byte. The low three bytes stay white
    // throughout. The equal values at frames 0 and 2 are kept as two keyframes, and the last one
    // holds for 20 - 6 = 14 frames.
    EXPECT_EQ(keys, (std::vector<std::tuple<float, float, double>>{
                        {0, 2, 0x00FFFFFF}, {2, 2, 0x00FFFFFF}, {4, 2, 0x80FFFFFF}, {6, 14, 0xFFFFFFFF}}));
}

// A still is painted line by line, each over what lies below: a gradient blends its rows evenly,
// alpha included, and a borrowed sprite lands with its origin on the point named.
TEST_F(SourceErrors, AStillIsPaintedOverItself)
{
    const gamedata::GameSources sources = gamedata::ReadGameSources(folder);
    // A still becomes a sprite: its index is noted in this list, while its settings and its one
    // painted frame lie in the same tables as the drawn sprites. It therefore shares their index
    // range, and one of the broken cases has it refused for taking index 1.
    EXPECT_EQ(sources.stills, std::vector<int32_t>{5});
    ASSERT_TRUE(sources.sprites.at(5));
    EXPECT_EQ(sources.sprites[5]->name, "spr_dusk");
    EXPECT_EQ(sources.sprites[5]->originX, 2);
    EXPECT_EQ(sources.sprites[5]->originY, 1);
    ASSERT_EQ(sources.spriteFrames.at(5).size(), 1u);
    const gamedata::Image& still = sources.spriteFrames[5][0];
    // Copies the four bytes of a pixel into a Colour so that they compare, and print on failure,
    // as one value. It does no bounds check of its own, so the points asked for must lie within
    // the 4 by 3 still.
    const auto pixel = [&](int32_t x, int32_t y) {
        const uint8_t* p = still.Pixel(x, y);
        return gamedata::Colour{p[0], p[1], p[2], p[3]};
    };
    // The gradient runs down from c to k over three rows. The lamp is placed at 2 1 with its
    // origin at 1 1, so its top left corner lands on 1 0 and it covers columns 1 to 3 of rows 0
    // and 1. Column 0 shows the gradient alone.
    EXPECT_EQ(pixel(0, 0), (gamedata::Colour{0x2f, 0xb8, 0xb0, 0x80})) << "the gradient's first row";
    // Midway between c (47, 184, 176, 128) and k (20, 24, 38, 255): 33.5, 104, 107 and 191.5, with
    // the halves rounded up to 34 and 192.
    EXPECT_EQ(pixel(0, 1), (gamedata::Colour{34, 104, 107, 192})) << "halfway";
    EXPECT_EQ(pixel(0, 2), (gamedata::Colour{0x14, 0x18, 0x26, 0xff})) << "the last row";
    EXPECT_EQ(pixel(1, 0), (gamedata::Colour{0x14, 0x18, 0x26, 0xff})) << "the lamp's opaque corner covers the glow";
    // The lamp's c pixel lies over the gradient's own c. Alpha 128 over alpha 128 gives 128 + 128
    // * (255 - 128) / 255, about 191.7, rounded to 192; the colour stays the same because both
    // layers have it.
    EXPECT_EQ(pixel(2, 0), (gamedata::Colour{0x2f, 0xb8, 0xb0, 192})) << "half-clear glow over half-clear glow";
    EXPECT_EQ(pixel(3, 0), (gamedata::Colour{0x2f, 0xb8, 0xb0, 0x80})) << "the lamp's clear pixel leaves it";
}

// A derived sprite takes the other's frames, mirrored and recoloured as it asks, and its own
// settings; "frame mirror" mirrors a frame of the same sprite.
TEST_F(SourceErrors, SpritesFollowTheirDerivations)
{
    // The derived sprite has index 0 and its origin, the lamp, index 1, so frames cannot simply be
    // made in index order: the lamp's have to exist before the mirrored ones can be taken from
    // them.
    const gamedata::GameSources sources = gamedata::ReadGameSources(folder);
    // Turns a frame back into palette symbols, so that the expected images read like the rows of a
    // sprite source. This needs palette colours that all differ, as they do here: two equal ones
    // would add two symbols for one pixel. A pixel that matches no colour adds nothing, and the
    // shortened row then fails the comparison.
    auto symbols = [&](int32_t sprite, int32_t frame) {
        const gamedata::Image& image = sources.spriteFrames[sprite][frame];
        std::string text;
        for (int32_t y = 0; y < image.height; ++y) {
            for (int32_t x = 0; x < image.width; ++x) {
                for (const auto& [symbol, colour] : sources.palette) {
                    if (std::equal(colour.begin(), colour.end(), image.Pixel(x, y))) text += symbol;
                }
            }
            text += '/';
        }
        return text;
    };
    EXPECT_EQ(symbols(1, 0), "kc./.kk/");
    // The source's "frame mirror 0" flips each row of frame 0 from left to right: "kc." becomes
    // ".ck" and ".kk" becomes "kk.".
    EXPECT_EQ(symbols(1, 1), ".ck/kk./");
    // Both changes at once: the lamp's first frame mirrored is ".ck/kk.", and recolouring c to k
    // makes it ".kk/kk.".
    EXPECT_EQ(symbols(0, 0), ".kk/kk./");
    // The lamp's second frame is already a mirror image, so mirroring it again gives back the
    // first, "kc./.kk", here with its c turned to k.
    EXPECT_EQ(symbols(0, 1), "kk./.kk/");
    EXPECT_EQ(sources.sprites[1]->framesPerSecond, 8.0f);
    EXPECT_EQ(sources.sprites[0]->collision, gamedata::SpriteCollision::Full);
}

// The wall cells become the fewest boxes the row runs give, after the room's own instances and on
// its instances layer.
TEST_F(SourceErrors, CollidersCoverEveryWallCell)
{
    const gamedata::GameSources sources = gamedata::ReadGameSources(folder);
    // layers[0] holds the instances and layers[1] the tilemap, in the order of the room's lines.
    // std::get throws if a layer is of another kind, so a changed order fails the test rather than
    // reading the wrong content.
    const datafile::Room& room = sources.rooms[4]->room;
    const auto& cells = std::get<datafile::LayerTilemap>(room.layers[1].content).cells;
    // The room is 64 by 48 pixels and a tile 16 by 16, so there are 4 columns and 3 rows, stored
    // row after row. X stands for the wall, tile 1, and the dot for the empty tile 0.
    EXPECT_EQ(cells, (std::vector<uint32_t>{1, 1, 1, 1, 1, 0, 0, 1, 1, 1, 1, 1}));
    struct Box {
        int32_t x, y, id;
        float xscale, yscale;
        bool operator==(const Box&) const = default;
    };
    std::vector<Box> boxes;
    // Starts at 1 because instance 0 is the room's own obj_tripp; the instances after it come from
    // the colliders line.
    for (size_t i = 1; i < room.instances.size(); ++i) {
        const datafile::RoomInstance& c = room.instances[i];
        EXPECT_EQ(c.object, 28);
        boxes.push_back({c.x, c.y, c.id, c.xscale, c.yscale});
    }
    // The top row is one run of 4 and cannot grow down over the gap in row 1. The two side cells
    // of row 1 each grow down one row, to a height of 2, which leaves columns 1 and 2 of the last
    // row as a run of 2. Places are in pixels, scales in tiles, and the ids count up from the 200
    // given.
    EXPECT_EQ(boxes,
              (std::vector<Box>{{0, 0, 200, 4, 1}, {0, 16, 201, 1, 2}, {48, 16, 202, 1, 2}, {16, 32, 203, 2, 1}}));
    EXPECT_EQ(std::get<datafile::LayerInstances>(room.layers[0].content).ids,
              (std::vector<int32_t>{100001, 200, 201, 202, 203}));
}

// An instance named to an earlier instances layer joins that layer and keeps its place in the
// room's order of creation.
TEST_F(SourceErrors, AnInstanceJoinsTheLayerItNames)
{
    // Replaces the sound room. Instance 2 stands between 1 and 3 in the file but names the earlier
    // layer; the other two name none and land on the layer declared last before them.
    std::ofstream(folder / "rooms/rm_lab.room") << "room 4 rm_lab\nsize 64 48\nlayer above instances -100\nlayer instances instances 0\n"
                                                   "instance obj_tripp 10 10 id=1\ninstance obj_reset 1 1 id=2 layer=above\n"
                                                   "instance obj_tripp 20 20 id=3\n";
    const gamedata::GameSources sources = gamedata::ReadGameSources(folder);
    const datafile::Room& room = sources.rooms[4]->room;
    EXPECT_EQ(std::get<datafile::LayerInstances>(room.layers[0].content).ids, (std::vector<int32_t>{2}));
    EXPECT_EQ(std::get<datafile::LayerInstances>(room.layers[1].content).ids, (std::vector<int32_t>{1, 3}));
    ASSERT_EQ(room.instances.size(), 3u);
    // The room's own list keeps the order of the lines, 1, 2, 3, so instance 2 stays in the middle
    // although it is alone on the first layer.
    EXPECT_EQ(room.instances[1].id, 2);
}

// Runs once for each case below. The message is compared whole, so a right description with a
// wrong file or line number fails as well.
TEST_P(SourceErrors, ABrokenSourceNamesItsFileAndLine)
{
    std::ofstream(folder / GetParam().file) << GetParam().text;
    try {
        gamedata::ReadGameSources(folder);
        // Reached when the reader takes the broken source. FAIL returns from the test, so the
        // handler below does not run; an exception of another type passes the handler by and
        // GoogleTest reports it as a failure.
        FAIL() << "accepted: " << GetParam().text;
    } catch (const gamedata::SourceError& error) {
        // The fault is no real path; joining it to the folder just puts the folder and a separator
        // in front of the text. It must not begin with a slash, because an absolute right side
        // would replace the folder.
        EXPECT_EQ(std::string(error.what()), (folder / GetParam().fault).string());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Sources, SourceErrors,
    testing::Values(
        BrokenSource{"objects.txt", "object 0 obj_reset\n  event Step_1\n",
                     "objects.txt:2: function vsl_Object_obj_reset_Step_1 is not in the code list"},
        BrokenSource{"objects.txt", "object 0 obj_reset\n\nobject 0 obj_tripp\n",
                     "objects.txt:3: object index 0 is taken"},
        BrokenSource{"objects.txt", "object 0 obj_reset\nobject 1 obj_reset\n",
                     "objects.txt:2: a second object is named obj_reset"},
        BrokenSource{"objects.txt", "object 0 obj_reset\n  event Collision obj_nothing\n",
                     "objects.txt:2: no object is named obj_nothing"},
        BrokenSource{"objects.txt", "object 0 obj_reset\n  parent obj_tripp\nobject 1 obj_tripp\n  parent obj_reset\n",
                     "objects.txt:2: the parents of obj_reset loop"},
        BrokenSource{"objects.txt", "object 0 obj_reset\n  event Jump\n", "objects.txt:2: unknown event \"Jump\""},
        BrokenSource{"objects.txt", "object 0 obj_reset\n  sprite spr_nothing\n",
                     "objects.txt:2: no sprite is named spr_nothing"},
        BrokenSource{"objects.txt", "  depth 3\n", "objects.txt:1: \"depth\" outside an object"},
        BrokenSource{"objects.txt", "object x obj_reset\n", "objects.txt:1: \"x\" is not a whole number"},
        BrokenSource{"sprites/more.spr", "sprite 3 spr_a\nsize 2 1\nframe\nkkk\n",
                     "sprites/more.spr:4: a row of spr_a holds 2 symbols, not \"kkk\""},
        BrokenSource{"sprites/more.spr", "sprite 3 spr_a\nsize 2 1\nframe\nkZ\n",
                     "sprites/more.spr:4: the symbol Z is not in the palette"},
        BrokenSource{"sprites/more.spr", "sprite 3 spr_a\nsize 2 2\nframe\nkk\nframe\nkk\nkk\n",
                     "sprites/more.spr:3: frame 0 of spr_a has 1 rows, not 2"},
        BrokenSource{"sprites/more.spr", "sprite 1 spr_a\nsize 1 1\nframe\nk\n",
                     "sprites/more.spr:1: sprite index 1 is taken"},
        BrokenSource{"sprites/more.spr",
                     "sprite 3 spr_a\nsize 20 8\nframe text \"WIDE\" font /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf 12 colour k\n",
                     "sprites/more.spr:3: the text takes 43 x 15 pixels, more than the frame"},
        BrokenSource{"sprites/more.spr", "sprite 3 spr_a\n= mirror 9\n",
                     "sprites/more.spr:2: no sprite 9 to derive spr_a from"},
        BrokenSource{"sprites/more.spr", "sprite 3 spr_a\n= 4\nsprite 4 spr_b\n= 3\n",
                     "sprites/more.spr:2: the derivations of spr_a loop"},
        BrokenSource{"sounds.txt", "sound 1 snd_none 0\n", "sounds.txt:1: a sound lasts longer than 0 seconds"},
        BrokenSource{"sounds.txt", "sound 1 snd_buzz 1\n  tone buzz 440 1\n", "sounds.txt:2: unknown wave \"buzz\""},
        BrokenSource{"sounds.txt", "sound 1 snd_loud 1\n  noise 2\n", "sounds.txt:2: \"2\" lies outside 0 to 1.000000"},
        BrokenSource{"music/tune.trk", Tune("tone C4 - .", "play a", "track 12 snd_tune"),
                     "music/tune.trk:1: sound index 12 is taken"},
        BrokenSource{"music/tune.trk", Tune("tone C4 - ."), "music/tune.trk:5: a bar holds 4 steps, not 3"},
        BrokenSource{"music/tune.trk", Tune("drum x . . ."), "music/tune.trk:5: no instrument is named drum"},
        BrokenSource{"music/tune.trk", Tune("tone C4 . - ."), "music/tune.trk:5: step 3 holds no note"},
        BrokenSource{"music/tune.trk", Tune("tone H4 . . ."), "music/tune.trk:5: \"H4\" is no note"},
        BrokenSource{"music/tune.trk", Tune("tone C4 . . .", "play a b"), "music/tune.trk:6: no bar is named b"},
        BrokenSource{"music/tune.trk", Tune("tone C4 . . .", "# nothing played"),
                     "music/tune.trk:1: the track snd_tune plays no bar"},
        BrokenSource{"sequences/still.seq", "sequence 2 seq_a\nlength 60\nsprite spr_none 1 1\n",
                     "sequences/still.seq:3: no sprite is named spr_none"},
        BrokenSource{"sequences/still.seq", "sequence 2 seq_a\norigin 1 1\n",
                     "sequences/still.seq:1: the sequence seq_a has no length"},
        BrokenSource{"sequences/still.seq", "sequence 2 seq_a\nlength 60\nloop\n",
                     "sequences/still.seq:3: unknown sequence line \"loop\""},
        BrokenSource{"sequences/still.seq", "sequence 2 seq_a\nlength 60\nsprite spr_lamp 1 1 angle=9\n",
                     "sequences/still.seq:3: unknown setting \"angle=9\""},
        BrokenSource{"sequences/z.seq", "sequence 2 seq_b\nlength 60\n", "sequences/z.seq:1: sequence index 2 is taken"},
        BrokenSource{"sequences/still.seq", "sequence 2 seq_a\nlength 60\nkey position 5 1 1\n",
                     "sequences/still.seq:3: a key line belongs under a sprite line"},
        BrokenSource{"sequences/still.seq", "sequence 2 seq_a\nlength 60\nsprite spr_lamp 1 1\nkey colour 5 1\n",
                     "sequences/still.seq:4: no parameter is named colour"},
        BrokenSource{"sequences/still.seq", "sequence 2 seq_a\nlength 60\nsprite spr_lamp 1 1\nkey alpha 5 1.5\n",
                     "sequences/still.seq:4: an alpha lies from 0 to 1, not 1.5"},
        BrokenSource{"sequences/still.seq", "sequence 2 seq_a\nlength 60\nsprite spr_lamp 1 1\nkey position 5 1\n",
                     "sequences/still.seq:4: \"key\" takes 4 values, not 3"},
        BrokenSource{"sequences/still.seq", "sequence 2 seq_a\nlength 60\nsprite spr_lamp 1 1\nkey scale 9 1 1\nkey scale 9 2 2\n",
                     "sequences/still.seq:5: the key at frame 9 does not come after the one before"},
        BrokenSource{"sequences/still.seq", "sequence 2 seq_a\nlength 60\nsprite spr_lamp 1 1\nkey rotation 60 9\n",
                     "sequences/still.seq:4: the key at frame 60 lies past the sequence's end"},
        BrokenSource{"sequences/still.seq", "sequence 2 seq_a\nlength 60\nsprite spr_lamp 1 1\nshow 9 9\n",
                     "sequences/still.seq:4: a sprite shown from frame 9 must go after it"},
        BrokenSource{"sequences/still.seq", "sequence 2 seq_a\nlength 60\nsprite spr_lamp 1 1\nshow 0 30\nshow 20 40\n",
                     "sequences/still.seq:5: the sprite is shown already at frame 20"},
        BrokenSource{"sequences/still.seq", "sequence 2 seq_a\nlength 60\nsprite spr_lamp 1 1\nshow 30 61\n",
                     "sequences/still.seq:4: the sprite is shown past the sequence's end"},
        BrokenSource{"stills/dusk.still", "still 1 spr_a\nsize 2 2\n", "stills/dusk.still:1: sprite index 1 is taken"},
        BrokenSource{"stills/dusk.still", "still 5 spr_a\nfill k\n",
                     "stills/dusk.still:2: \"size\" comes before the drawing of spr_a"},
        BrokenSource{"stills/dusk.still", "still 5 spr_a\norigin 1 1\n", "stills/dusk.still:1: the still spr_a has no size"},
        BrokenSource{"stills/dusk.still", "still 5 spr_a\nsize 2000 2\n",
                     "stills/dusk.still:2: \"2000\" lies outside 0 to 1024.000000"},
        BrokenSource{"stills/dusk.still", "still 5 spr_a\nsize 2 2\nsprite spr_none 0 0\n",
                     "stills/dusk.still:3: no sprite is named spr_none"},
        BrokenSource{"stills/dusk.still", "still 5 spr_a\nsize 2 2\nsprite spr_lamp 0 0 frame=2\n",
                     "stills/dusk.still:3: spr_lamp has no frame 2"},
        BrokenSource{"stills/dusk.still", "still 5 spr_a\nsize 2 2\nrect 0 0 1 1 z\n",
                     "stills/dusk.still:3: \"z\" is not a palette symbol"},
        BrokenSource{"stills/dusk.still", "still 5 spr_a\nsize 2 2\npolygon k 0 0 1 1\n",
                     "stills/dusk.still:3: a polygon is a symbol and three or more corners"},
        BrokenSource{"stills/dusk.still", "still 5 spr_a\nsize 2 2\nspray k\n",
                     "stills/dusk.still:3: unknown still line \"spray\""},
        BrokenSource{"fonts.txt", "font 0 fnt_a /nowhere/none.ttf 10\n", "fonts.txt:1: no font file /nowhere/none.ttf"},
        BrokenSource{"fonts.txt", "font 0 fnt_a /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf 10 chars 90 80\n",
                     "fonts.txt:1: characters 90 to 80"},
        BrokenSource{"shaders/sh_other.vsh", "void main() {}\n",
                     "shaders/sh_other.vsh: has no pixel stage sh_other.fsh beside it"},
        BrokenSource{"header.txt", "window 688\n", "header.txt:1: \"window\" takes 2 values, not 1"},
        BrokenSource{"header.txt", "display \"Flusion Lab\n", "header.txt:1: unclosed quote"},
        BrokenSource{"header.txt", "features gamepads rumble\n", "header.txt:1: unknown feature \"rumble\""},
        BrokenSource{
            "rooms/rm_lab.room",
            "room 4 rm_lab\nlayer instances instances 0\ninstance obj_tripp 1 1 id=7\ninstance obj_tripp 2 2 id=7\n",
            "rooms/rm_lab.room:4: instance id 7 is taken"},
        BrokenSource{"rooms/rm_lab.room", "room 4 rm_lab\ninstance obj_tripp 1 1 id=7\n",
                     "rooms/rm_lab.room:2: the instance is not on an instances layer"},
        BrokenSource{"rooms/rm_lab.room", "room 4 rm_lab\nlayer i instances 0\ninstance obj_tripp 1 1 id=7 layer=j\n",
                     "rooms/rm_lab.room:3: no instances layer is named j"},
        BrokenSource{"rooms/rm_lab.room", "room 4 rm_lab\nlayer i instances 0\ninstance obj_robot 1 1 id=7\n",
                     "rooms/rm_lab.room:3: no object is named obj_robot"},
        BrokenSource{"rooms/rm_lab.room",
                     "room 4 rm_lab\nlayer i instances 0\ninstance obj_tripp 1 1 id=7 speed=fast\n",
                     "rooms/rm_lab.room:3: \"fast\" is not a number"},
        BrokenSource{"rooms/rm_lab.room", "room 4 rm_lab\ncode vsl_Room_rm_lab_Step\n",
                     "rooms/rm_lab.room:2: function vsl_Room_rm_lab_Step is not in the code list"},
        BrokenSource{"palette.txt", "k #1418 outline\n",
                     "palette.txt:1: \"#1418\" is not a colour #RRGGBB or #RRGGBBAA"},
        BrokenSource{"palette.txt", "k #141826 outline\nk #ffffff white\n", "palette.txt:2: the symbol k is taken"},
        BrokenSource{"tilesets/ts.tiles", "tileset 0 ts\ntile wall\n" + TileRows('k').substr(1),
                     "tilesets/ts.tiles:3: a tile row holds 16 symbols, not \"kkkkkkkkkkkkkkk\""},
        BrokenSource{"tilesets/ts.tiles", "tileset 0 ts\ntile wall\n" + TileRows('z'),
                     "tilesets/ts.tiles:3: the symbol z is not in the palette"},
        BrokenSource{"tilesets/ts.tiles", "tileset 0 ts\ntile wall\nkkkkkkkkkkkkkkkk\ntile floor\n" + TileRows('k'),
                     "tilesets/ts.tiles:4: tile wall has 1 rows, not 16"},
        BrokenSource{"rooms/rm_lab.room", "room 4 rm_lab\nsize 64 48\ntilemap walls ts 900\nlegend X wall\nXXXX\nXXX\n",
                     "rooms/rm_lab.room:6: a tile row holds 4 symbols, not 3"},
        BrokenSource{"rooms/rm_lab.room", "room 4 rm_lab\nsize 64 48\ntilemap walls ts 900\nXXXX\n",
                     "rooms/rm_lab.room:4: the symbol X is not in the legend"},
        BrokenSource{"rooms/rm_lab.room",
                     "room 4 rm_lab\nsize 64 48\ntilemap walls ts 900\n....\n....\nlayer i instances 0\n",
                     "rooms/rm_lab.room:3: the tilemap has 2 rows, not 3"},
        BrokenSource{"rooms/rm_lab.room", "room 4 rm_lab\nsize 64 48\ntilemap walls ts 900\nlegend X door\n",
                     "rooms/rm_lab.room:4: tileset ts has no tile door"},
        BrokenSource{"rooms/rm_lab.room", "room 4 rm_lab\nsize 60 48\ntilemap walls ts 900\n",
                     "rooms/rm_lab.room:3: the room's size is not whole tiles"},
        BrokenSource{"rooms/rm_lab.room", "room 4 rm_lab\nlayer i instances 0\ncolliders from floor X id=1\n",
                     "rooms/rm_lab.room:3: no tilemap is named floor"},
        BrokenSource{"rooms/rm_lab.room", "room 4 rm_lab\nsize -64 48\n",
                     "rooms/rm_lab.room:2: a room is 1 to 16384 pixels wide and high"},
        BrokenSource{"rooms/rm_lab.room", "# nothing yet\n", "rooms/rm_lab.room: is empty"},
        BrokenSource{"rooms/rm_lab.room", "size 64 48\n",
                     "rooms/rm_lab.room:1: a room source starts with \"room <index> <name>\""},
        BrokenSource{"tilesets/ts.tiles", "tileset 0 ts\ncolumns 52\n",
                     "tilesets/ts.tiles:2: a tileset row of 52 tiles does not fit a texture page"},
        BrokenSource{"rooms/rm_lab.room", "room 4 rm_lab\nlayer i instances 0\nsprite spr_lamp 1 1\n",
                     "rooms/rm_lab.room:3: the sprite is not on an assets layer"},
        BrokenSource{"rooms/rm_lab.room", "room 4 rm_lab\nlayer a assets 10\nsprite spr_sign 1 1\n",
                     "rooms/rm_lab.room:3: no sprite is named spr_sign"},
        BrokenSource{"rooms/rm_lab.room", "room 4 rm_lab\nlayer a assets 10\nsprite spr_lamp 1 1 zoom=2\n",
                     "rooms/rm_lab.room:3: unknown setting \"zoom=2\""},
        BrokenSource{"rooms/order.txt", "rm_lab\nrm_attic\n", "rooms/order.txt:2: no room is named rm_attic"}));
