// Writes the seed corpus of every fuzz target at build time: the builder's minimal game whole and
// chunk by chunk, PNG images of every colour type, JPEG images of three colour spaces, a
// progressive one and arithmetic-coded ones, a GIF of two frames, "fioq" and "2zoq" images, an
// options file, a command line, an input recording, stream and ds text samples, buffer files, file
// streams, zip archives, bytecode blocks and saved records. Small valid inputs only; the fuzzer grows its own corpus from them.
// Usage: zorove_fuzz_seeds <corpus folder>.
#include "datafile/audio_group_file.h"
#include "datafile/bytecode_assembler.h"
#include "datafile/chunks.h"
#include "datafile/png.h"
#include "datafile/skeleton_fixture.h"
#include "datafile/validator.h"
#include "datafile/wav.h"
#include "datafile/writer.h"
#include "core/collections/checksum_crc32.h"
#include "fuzz/entries/chunk_hosts.h"
#include "fuzz/entries/reader_entries.h"
#include "tools/datafile/rich_game.h"
#include "encoded_jpeg.h"

#include <bzlib.h>
#include <gif_lib.h>
#include <jpeglib.h>
#include <png.h>
#include <zip.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;
namespace fs = std::filesystem;

fs::path corpus;

void Put(const std::string& target, const std::string& name, const Bytes& bytes)
{
    fs::create_directories(corpus / target);
    std::ofstream(corpus / target / name, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

void PutText(const std::string& target, const std::string& name, const std::string& text)
{
    Put(target, name, Bytes(text.begin(), text.end()));
}

uint32_t Word(const Bytes& bytes, size_t at)
{
    return uint32_t(bytes[at]) | uint32_t(bytes[at + 1]) << 8 | uint32_t(bytes[at + 2]) << 16 | uint32_t(bytes[at + 3]) << 24;
}

// A font of two glyphs, one with a kerning pair, on a one-entry page.
datafile::Game FontGame()
{
    using namespace datafile;
    Game game = MinimalGame();
    game.texturePageEntries = {{.sourceWidth = 16, .sourceHeight = 16}};
    game.texturePages = {TexturePageFromPixels(16, 16, Bytes(16 * 16 * 4, 0xFF))};
    game.fonts = {Font{.name = "fnt", .displayName = "Font", .texturePageEntry = 0,
        .glyphs = {{.character = 65, .x = 2, .y = 2, .w = 4, .h = 8, .shift = 5, .kerning = {}},
            {.character = 86, .x = 8, .y = 2, .w = 4, .h = 8, .shift = 5, .kerning = {{65, -1}}}}}};
    return game;
}

// The font's game with its page in the default group and in a dynamic one.
datafile::Game GroupGame()
{
    datafile::Game game = FontGame();
    game.textureGroups = {{.name = "__KW__default", .textures = {0}},
        {.name = "level", .directory = "levels", .extension = ".png", .loadType = 1, .textures = {0}, .fonts = {0}}};
    return game;
}

// An object with a polygon physics shape and a room with a physics world.
datafile::Game PhysicsGame()
{
    using namespace datafile;
    Game game = MinimalGame();
    game.objects = {Object{.name = "obj_crate",
        .physics = {.enabled = true, .shape = 2, .density = 1, .vertices = {{0, 0}, {16, 0}, {16, 16}, {0, 16}}}}};
    game.rooms[0]->physics = true;
    game.rooms[0]->gravityY = 10;
    return game;
}

// The file whole, and each chunk's body on its own for that chunk's target.
void DataFileSeeds(const std::string& name, const Bytes& image)
{
    Put("data_file", name + ".win", image);
    for (size_t at = 8; at + 8 <= image.size();) {
        const uint32_t length = Word(image, at + 4);
        const std::string tag(reinterpret_cast<const char*>(image.data() + at), 4);
        Put("chunk_" + tag, name, Bytes(image.begin() + long(at + 8), image.begin() + long(at + 8 + length)));
        at += 8 + size_t(length);
    }
}

// The body of `kind`'s chunk as the chunk targets place a chunk the minimal game lacks: after its
// last chunk. The chunk holds the texts its records name, as a file's texts may lie anywhere in it.
Bytes ChunkAfterMinimalGame(const datafile::ChunkKind& kind, const datafile::Game& game)
{
    using namespace datafile;
    const Bytes host = WriteDataFile(MinimalGame());
    ImageWriter writer({});
    writer.Bytes(host);
    writer.BeginChunk(kind.tag, kind.dataAlignment);
    kind.write(writer, game);
    for (uint32_t index = 0; index < writer.Texts().size(); ++index) {
        const std::string text = writer.Texts()[index];
        writer.U32(uint32_t(text.size()));
        writer.PlaceText(index, writer.Position());
        writer.Bytes({reinterpret_cast<const uint8_t*>(text.data()), text.size()});
        writer.U8(0);
    }
    writer.EndChunk();
    writer.Patch(4, writer.Position() - 8);
    const Bytes image = writer.Finish();
    // The file the target loads must be one the builder would accept, so the seed reaches past
    // the reader's first refusal. Only the order rule of BGND before ROOM is met by placing the
    // chunk last; the minimal game's room has no stretched legacy background that needs it.
    if (const auto fault = ValidateDataFile(image); fault && !(kind.tag == std::string("BGND") && fault->chunk == "ROOM")) {
        throw std::runtime_error(std::string(kind.tag) + " seed: " + fault->Message());
    }
    return Bytes(image.begin() + long(host.size() + 8), image.end());
}

// The rich game's chunks that need no other chunk of it, each placed after the minimal game.
void StandAloneChunkSeeds()
{
    using namespace datafile;
    for (const ChunkKind* kind : {&chunkAgrp, &chunkSond, &chunkAudo, &chunkLang, &chunkExtn, &chunkScpt,
             &chunkGlob, &chunkCode, &chunkVlen, &chunkFeat, &chunkTxtr, &chunkFeds}) {
        Put(std::string("chunk_") + kind->tag, "rich_placed", ChunkAfterMinimalGame(*kind, RichGame()));
    }
}

// The chunks read at the end of the rich host game, written there by the builder. The host game
// must make a valid file in the usual order (the builder throws if not); with the chunk moved last
// only TPAG breaks a rule, coming after TXTR, so that its entries keep their page indices.
void RichHostChunkSeeds()
{
    datafile::WriteDataFile(ChunkHost_RichGame());
    for (const std::string_view tag : ChunkHost_RichGameTags) {
        const Bytes image = datafile::WriteDataFileWithChunkLast(ChunkHost_RichGame(), tag);
        const auto fault = datafile::ValidateDataFile(image);
        if (fault && !(tag == "TPAG" && fault->chunk == "TXTR" && fault->problem.starts_with("comes before TPAG"))) {
            throw std::runtime_error(std::string(tag) + " seed: " + fault->Message());
        }
        const datafile::ChunkLocation chunk = *datafile::FindChunk(image, tag);
        Put("chunk_" + std::string(tag), "rich_last", Bytes(image.begin() + chunk.data, image.begin() + chunk.data + chunk.length));
    }
}

// Curves of each shape, an empty slot, a channel without points and a curve without a name.
void AnimationCurveSeeds()
{
    using namespace datafile;
    Game game = MinimalGame();
    game.animCurves = {AnimCurve{.name = "curve_linear", .channels = {{.name = "x", .points = {{0, 0, 0, 0, 0, 0}, {1, 10, 0, 0, 0, 0}}}}},
                       AnimCurve{.name = "curve_bezier", .channels = {{.name = "y", .curveType = 2, .points = {{0, 0, 0, 0, 0.25f, 1}, {1, 1, -0.25f, 0, 0, 0}}}}},
                       std::nullopt,
                       AnimCurve{.name = "curve_catmull", .channels = {{.name = "z", .curveType = 1, .iterations = 4, .points = {{0, 0, 0, 0, 0, 0}, {0.5f, 3, 0, 0, 0, 0}, {1, -2, 0, 0, 0, 0}}}}},
                       AnimCurve{.channels = {{.curveType = 2}}}};
    Put("chunk_ACRV", "curves", ChunkAfterMinimalGame(chunkAcrv, game));
}

// Sequences of graphic tracks with parameter sub-tracks, nested tracks, an empty slot and a
// sequence without tracks.
void SequenceSeeds()
{
    using namespace datafile;
    Game game = MinimalGame();
    SequenceTrack position{.type = SequenceTrackType::Real, .name = "position",
        .keyframes = {{.frame = 0, .length = 1, .channels = {10, 20}}, {.frame = 30, .length = 1, .channels = {40, 50}}}};
    SequenceTrack scale{.type = SequenceTrackType::Real, .name = "scale", .keyframes = {{.frame = 0, .channels = {2, 2}}}};
    SequenceTrack still{.name = "still", .subTracks = {position, scale}, .keyframes = {{.frame = 0, .length = 60, .channels = {0}}}};
    SequenceTrack group{.name = "group", .subTracks = {still, still}, .keyframes = {{.frame = 0, .length = 60, .channels = {0}}}};
    game.sequences = {Sequence{.name = "seq_still", .tracks = {still}}, std::nullopt,
                      Sequence{.name = "seq_nested", .loopMode = 2, .length = 120, .xorigin = 16, .yorigin = 8, .tracks = {group, still}},
                      Sequence{.name = "seq_empty", .loopMode = 1, .playbackSpeedType = 1}};
    Put("chunk_SEQN", "sequences", ChunkAfterMinimalGame(chunkSeqn, game));

    // One track of every kind, with tags, curve resources, embedded key curves, message and moment
    // keyframes and event functions.
    const AnimCurve ramp{.channels = {{.name = "curve", .curveType = 1, .iterations = 2,
        .points = {{0, 0, 0, 0, 0, 0}, {1, 1, 0, 0, 0, 0}}}}};
    const auto keys = [](std::vector<SequenceKey> list) { return std::vector<SequenceKeyframe>{{.frame = 0, .length = 10, .keys = std::move(list)}}; };
    SequenceTrack text{.type = SequenceTrackType::Text, .name = "caption",
        .keyframes = keys({{.text = "words", .wrap = 1, .alignment = 0x0102, .font = 0}})};
    SequenceTrack linked{.name = "linked", .keyframes = keys({{.value = 1}}), .tags = {{.type = 0, .linkedTrack = 1}}};
    SequenceTrack clip{.type = SequenceTrackType::ClipMask, .name = "clip",
        .subTracks = {{.type = SequenceTrackType::ClipMaskMask, .name = "mask", .subTracks = {still}},
            {.type = SequenceTrackType::ClipMaskSubject, .name = "subject", .subTracks = {text}}}};
    Sequence every{.name = "seq_every", .loopMode = 1,
        .tracks = {{.type = SequenceTrackType::Group, .name = "group", .subTracks = {still, text}}, linked,
            {.type = SequenceTrackType::Instance, .name = "thing", .keyframes = keys({{.value = 0}}), .tags = {{.type = 1}, {.type = 2}}},
            {.type = SequenceTrackType::Colour, .name = "blend_multiply",
                .keyframes = keys({{.value = 0xFF8040C0u, .curve = ramp}, {.channel = 1, .value = 0xFFFFFFFFu, .curveId = 0}}),
                .curves = {ramp}, .interpolation = 1},
            {.type = SequenceTrackType::Sequence, .name = "nested", .keyframes = keys({{.value = 0}})},
            {.type = SequenceTrackType::Audio, .name = "sound", .keyframes = keys({{.value = 0, .playbackMode = 1}})},
            {.type = SequenceTrackType::String, .name = "label", .keyframes = keys({{.text = "hello"}})},
            {.type = SequenceTrackType::Bool, .name = "flag", .keyframes = keys({{.value = 1}})},
            {.type = SequenceTrackType::SpriteFrames, .name = "frames", .keyframes = keys({{.value = 0}})},
            clip},
        .messages = {{.frame = 59.9999f, .channels = {{"one", "two"}}}, {.frame = 30, .channels = {{"three"}, {"four"}}}},
        .functions = {{.event = -1, .name = "fn_none"}, {.event = 3, .name = ""}, {.event = 0, .name = "scr_create"}},
        .moments = {{.frame = 10, .channels = {{}}}, {.frame = 20, .stretch = true, .channels = {{"scr_moment"}}}}};
    game.sequences = {every};
    Put("chunk_SEQN", "every_track", ChunkAfterMinimalGame(chunkSeqn, game));
}

// A vector sprite of the format version: a square of each fill kind (solid, linear and radial
// gradients, a bitmap fill of a bitmap item of direct pixels, or of no entry from version 8),
// fringes where the version has them, a line, a clip layer over the others and a mask.
datafile::VectorSprite VectorSeed(uint32_t version)
{
    using namespace datafile;
    const auto square = [version](int32_t fill, float at) {
        VectorSubshapeShape s{.fillStyle = fill};
        s.fillVertices = {{at, 0}, {at + 200, 0}, {at + 200, 200}, {at, 200}};
        s.fillTriangles = {{0, 1, 2}, {0, 2, 3}};
        if (version >= 5) s.fillFringeEdges = {{0, 1}, {2, 3}}, s.fillFringeOffsets = {{0, -1}, {0, -1}, {0, 1}, {0, 1}};
        s.lineStyle = 0;
        s.lineVertices = {{at, 0}, {at + 200, 0}, {at + 200, 20}};
        s.lineTriangles = {{0, 1, 2}};
        if (version >= 6) s.lineFringeEdges = {{0, 1}}, s.lineFringeOffsets = {{0, -1}, {0, -1}};
        return s;
    };
    const std::vector<VectorRampStop> ramp = {{0, 0xFF0000FF}, {128, 0x8000FF00}, {255, 0xFFFF0000}};
    VectorItemShape bitmap{.type = 2, .characterId = 5, .bitmapKind = 9, .width = 2, .height = 2, .entry = -1,
        .image = Bytes(16, 0x7F)};
    VectorItemShape shape{.characterId = 6};
    shape.groups = {{{{.type = 1, .colour = 0xFF3366CC}, {.type = 2, .gradientKind = 0, .ramp = ramp},
                         {.type = 2, .gradientKind = 1, .ramp = ramp}, {.type = 3, .bitmapKind = 0, .bitmapId = 5}},
        {0xFF000000}, {square(0, 0), square(1, 200), square(2, 400), square(3, 600)}}};
    VectorItemShape clip{.characterId = 7};
    clip.groups = {{{{.type = 1, .colour = 0xFFFFFFFF}}, {0xFFFFFFFF}, {square(0, 100)}}};
    VectorSprite sprite{.version = version, .versionWord = version != 4, .items = {bitmap, shape, clip}, .bounds = {0, 800, 0, 200}};
    sprite.frames = {{{0, 800, 0, 200},
        {{.characterId = 7, .item = 2, .depth = 1, .clipDepth = 3}, {.characterId = 6, .item = 1, .depth = 2, .offsets = {10, 0, 0, 0}},
            {.characterId = 6, .item = 1, .depth = 4, .matrix = {0.5f, 0, 20, 0, 0.5f, 20}}}}};
    sprite.maskWidth = 4, sprite.maskHeight = 2;
    sprite.masks = {{1, 1, 0, 0, 0, 1, 1, 1}};
    return sprite;
}

// Sprites of each kind and header (masks, nine-slice, sequence head, vector and skeleton data),
// backgrounds with and without a tile set, shaders with compiled and failed stages and embedded
// images, none naming a texture-page entry, which the minimal game has none of.
void AssetChunkSeeds()
{
    using namespace datafile;
    Game game = MinimalGame();
    game.sprites = {Sprite{.name = "spr_masked", .width = 9, .height = 2, .bboxRight = 8, .bboxBottom = 1, .originX = 4,
                        .masks = {Bytes(4, 0xA5), Bytes(4, 0xFF)}},
                    std::nullopt,
                    Sprite{.name = "spr_sliced", .width = 4, .height = 4, .bboxMode = 2, .collisionKind = 2, .headerVersion = 3,
                        .sequence = Sequence{.name = "seq", .loopMode = 1, .length = 2, .xorigin = 2, .yorigin = 2,
                            .tracks = {SequenceTrack{.type = SequenceTrackType::SpriteFrames, .name = "frames",
                                .keyframes = {{.frame = 0, .channels = {0}}, {.frame = 1, .channels = {1}}}}},
                            .messages = {{.frame = 1, .channels = {{"frame one"}}}}},
                        .nineSlice = NineSlice{.left = 1, .top = 1, .right = 1, .bottom = 1, .enabled = true, .tileModes = {0, 1, 2, 0, 1}},
                        .frames = {std::nullopt, std::nullopt}},
                    Sprite{.name = "spr_vector", .headerVersion = 1, .kind = 1, .vector = VectorSeed(8)}};
    Put("chunk_SPRT", "sprites", ChunkAfterMinimalGame(chunkSprt, game));
    for (uint32_t version : {4u, 5u, 6u}) {
        game.sprites = {Sprite{.name = "spr_vector", .collisionKind = 1, .headerVersion = 1, .kind = 1, .vector = VectorSeed(version)}};
        Put("chunk_SPRT", "vector_" + std::to_string(version), ChunkAfterMinimalGame(chunkSprt, game));
    }
    // The fixture skeleton in the single-page and the multi-page form (two pages sharing one
    // image), and an empty one; none has a texture-page entry, so no page has a texture.
    const SkeletonFixture fixture = MakeSkeletonFixture();
    for (uint32_t version : {1u, 2u}) {
        game.sprites = {Sprite{.name = "spr_skeleton", .headerVersion = 2, .kind = 2, .frames = {std::nullopt},
            .skeletonVersion = version, .skeletonJson = fixture.json, .skeletonAtlas = fixture.atlas,
            .skeletonPages = {SkeletonPage{.width = 64, .height = 32}, SkeletonPage{.width = 64, .height = 32, .spare = 7}}}};
        Put("chunk_SPRT", "skeleton_v" + std::to_string(version), ChunkAfterMinimalGame(chunkSprt, game));
    }
    game.sprites = {Sprite{.name = "spr_skeleton", .headerVersion = 2, .kind = 2, .skeletonJson = "{\"bones\":[]}", .skeletonAtlas = "page.png\n"}};
    Put("chunk_SPRT", "skeleton", ChunkAfterMinimalGame(chunkSprt, game));
    game.backgrounds = {Background{.name = "bg_plain", .transparent = true, .preload = true},
                        std::nullopt,
                        Background{.name = "bg_tiles", .tilesetVersion = 2, .tileWidth = 16, .tileHeight = 16, .horizontalSeparator = 2,
                            .verticalSeparator = 2, .tileColumns = 2, .frameCount = 2, .tileCount = 3, .frameLength = 100000,
                            .frames = {0, 1, 2, 2, 1, 0}}};
    Put("chunk_BGND", "backgrounds", ChunkAfterMinimalGame(chunkBgnd, game));
    const std::string vertex = "#version 330 core\nlayout(std140) uniform Matrices_vs0 { mat4 vl_Matrices[5]; };\n"
                               "in vec3 POSITION0;\nin vec4 COLOR0;\nout vec4 colour;\n"
                               "void main() { gl_Position = vl_Matrices[4] * vec4(POSITION0, 1.0); colour = COLOR0; }\n";
    const std::string pixel = "#version 330 core\nlayout(std140) uniform Tint_ps0 { vec4 tint; float strength; };\n"
                              "uniform sampler2D vl_BaseTexture_s0;\nin vec4 colour;\nout vec4 result;\n"
                              "void main() { result = colour * tint * strength; }\n";
    game.shaders = {Shader{.name = "sh_tint", .attributes = {"in_Position", "in_Colour"}, .vertex = ShaderStageSource{vertex},
                        .pixel = ShaderStageSource{pixel}},
                    Shader{.name = "sh_failed", .kind = 1, .vertex = ShaderStageSource{"error: no main", true}}};
    Put("chunk_SHDR", "shaders", ChunkAfterMinimalGame(chunkShdr, game));
    game.embeddedImages = {{"_fallback"}, {"particle_shape_disk"}};
    Put("chunk_EMBI", "images", ChunkAfterMinimalGame(chunkEmbi, game));
    game.paths = {Path{.name = "pth_straight", .closed = false, .points = {{0, 0, 100}, {64, 0, 50}, {64, 48, 100}}},
                  Path{.name = "pth_loop", .kind = 1, .closed = true, .precision = 8,
                      .points = {{0, 0, 100}, {200, 0, 100}, {200, 200, 100}, {0, 200, 100}}},
                  std::nullopt};
    Put("chunk_PATH", "paths", ChunkAfterMinimalGame(chunkPath, game));
}

// Timelines around an empty slot, one of a thousand moments, and a moment whose event record
// lists no action.
void TimelineChunkSeeds()
{
    using namespace datafile;
    Game game = MinimalGame();
    game.timelines = {Timeline{"tl_a", {{5, 0}, {10, 0}}}, std::nullopt, Timeline{"tl_b", {{3, 0}}}};
    Put("chunk_TMLN", "slots", ChunkAfterMinimalGame(chunkTmln, game));
    Timeline thousand{"tl_thousand"};
    for (int32_t time = 0; time < 1000; ++time) thousand.moments.push_back({time, 0});
    game.timelines = {thousand};
    Put("chunk_TMLN", "thousand_moments", ChunkAfterMinimalGame(chunkTmln, game));
    game.timelines = {Timeline{"tl_bare", {{1, 0}}}};
    Bytes body = ChunkAfterMinimalGame(chunkTmln, game);
    const uint32_t data = uint32_t(WriteDataFile(MinimalGame()).size()) + 8;  // the body's offset in the file
    const uint32_t record = Word(body, 4) - data;
    const uint32_t event = Word(body, record + 12) - data;
    std::fill(body.begin() + event + 4, body.begin() + event + 8, 0);  // the action count
    Put("chunk_TMLN", "no_action", body);
}

// Tags on objects, a sprite and a script (keyed by its id), a key given twice and a record that
// names its own copy of a text.
void TagsChunkSeeds()
{
    using namespace datafile;
    Game game = MinimalGame();
    Tags tags{.tags = {"enemy", "boss", "flying"}};
    tags.assets = {AssetTags{.key = TagKey(0, 0), .tags = {"enemy", "boss"}},
                   AssetTags{.key = TagKey(6, 100000), .tags = {"boss"}},
                   AssetTags{.key = TagKey(0, 0), .tags = {"flying"}},
                   AssetTags{.key = TagKey(1, 3), .copiedTags = {"enemy", "swimming"}}};
    game.tags = tags;
    Put("chunk_TAGS", "tags", ChunkAfterMinimalGame(chunkTags, game));
    game.tags = Tags{.version = 2, .tags = {"enemy"}};
    Put("chunk_TAGS", "version_2", ChunkAfterMinimalGame(chunkTags, game));
}

// A 3 x 2 image of the colour type at bit depth 8 (and a palette image at depth 4).
Bytes Png(int colourType, int bitDepth)
{
    Bytes out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_set_write_fn(png, &out, [](png_structp p, png_bytep data, png_size_t length) {
        Bytes* bytes = static_cast<Bytes*>(png_get_io_ptr(p));
        bytes->insert(bytes->end(), data, data + length);
    }, nullptr);
    const int width = 3, height = 2;
    png_set_IHDR(png, info, width, height, bitDepth, colourType, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    const png_color palette[2] = {{255, 0, 0}, {0, 0, 255}};
    if (colourType == PNG_COLOR_TYPE_PALETTE) png_set_PLTE(png, info, palette, 2);
    png_write_info(png, info);
    Bytes row(size_t(width) * 8, 0x5A);
    if (colourType == PNG_COLOR_TYPE_PALETTE) std::memset(row.data(), 0x10, row.size());
    for (int y = 0; y < height; ++y) png_write_row(png, row.data());
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return out;
}

// A GIF of a 3 x 2 screen: a frame with a transparent index, then an interlaced one.
Bytes Gif()
{
    Bytes bytes;
    int error = 0;
    GifFileType* gif = EGifOpen(&bytes, [](GifFileType* file, const GifByteType* data, int count) {
        static_cast<Bytes*>(file->UserData)->insert(static_cast<Bytes*>(file->UserData)->end(), data, data + count);
        return count;
    }, &error);
    const GifColorType colours[2] = {{255, 0, 0}, {0, 0, 255}};
    ColorMapObject* table = GifMakeMapObject(2, colours);
    EGifSetGifVersion(gif, true);
    EGifPutScreenDesc(gif, 3, 2, 1, 0, table);
    const GifByteType control[4] = {1, 0, 0, 1};
    EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, control);
    for (const bool interlaced : {false, true}) {
        EGifPutImageDesc(gif, 0, 0, 3, 2, interlaced, nullptr);
        GifPixelType row[3] = {0, 1, 0};
        for (int y = 0; y < 2; ++y) EGifPutLine(gif, row, 3);
    }
    EGifCloseFile(gif, &error);
    GifFreeMapObject(table);
    return bytes;
}

void ImageSeeds()
{
    Put("image_jpeg", "gray", EncodeJpeg(JCS_GRAYSCALE, 4, {0x80}));
    Put("image_jpeg", "rgb", EncodeJpeg(JCS_RGB, 4, {0x20, 0x80, 0xE0}));
    Put("image_jpeg", "cmyk", EncodeJpeg(JCS_CMYK, 4, {0x10, 0x20, 0x30, 0x40}));
    JpegSettings progressive;
    progressive.progressive = true;
    Put("image_jpeg", "rgb_progressive", EncodeJpeg(JCS_RGB, 4, {0x20, 0x80, 0xE0}, progressive));
    JpegSettings arithmetic;
    arithmetic.arithmetic = true;
    Put("image_jpeg", "rgb_arithmetic", EncodeJpeg(JCS_RGB, 4, {0x20, 0x80, 0xE0}, arithmetic));
    arithmetic.progressive = true;
    Put("image_jpeg", "gray_arithmetic_progressive", EncodeJpeg(JCS_GRAYSCALE, 4, {0x80}, arithmetic));
    Put("image_gif", "two_frames", Gif());
    Put("image_png", "gray", Png(PNG_COLOR_TYPE_GRAY, 8));
    Put("image_png", "gray_alpha", Png(PNG_COLOR_TYPE_GRAY_ALPHA, 8));
    Put("image_png", "rgb", Png(PNG_COLOR_TYPE_RGB, 8));
    Put("image_png", "rgba", Png(PNG_COLOR_TYPE_RGBA, 8));
    Put("image_png", "palette", Png(PNG_COLOR_TYPE_PALETTE, 4));
    // {tag, u16 width, u16 height, u32 unpacked size for "2zoq"} then the pixel ops.
    const Bytes ops = {0xFF, 9, 8, 7, 6, 0xF1, 100, 0x43, 0xC0 | 0x1F, 0x8F, 0xE0 | 0x8, 0x00, 0x1F, 0xF0};
    Bytes fioq = {'f', 'i', 'o', 'q', 4, 0, 2, 0, 0, 0, 0, 0};
    fioq.insert(fioq.end(), ops.begin(), ops.end());
    Put("image_fioq", "fioq", fioq);
    Bytes packed(fioq.size() * 2 + 600);
    unsigned int length = unsigned(packed.size());
    BZ2_bzBuffToBuffCompress(reinterpret_cast<char*>(packed.data()), &length, reinterpret_cast<char*>(fioq.data()),
                             unsigned(fioq.size()), 9, 0, 0);
    Bytes zoq = {'2', 'z', 'o', 'q', 4, 0, 2, 0, uint8_t(fioq.size()), 0, 0, 0};
    zoq.insert(zoq.end(), packed.begin(), packed.begin() + length);
    Put("image_fioq", "2zoq", zoq);
}

void PutWord(Bytes& out, uint32_t word)
{
    for (int shift = 0; shift < 32; shift += 8) out.push_back(uint8_t(word >> shift));
}

// An input replay of two mouse frames: marker, generator, reserved word, frame count, content
// flags and the empty info text, then 21 words a frame, packed with zlib as the runner saves it.
void ReplaySeeds()
{
    Bytes data;
    PutWord(data, 20817);
    for (uint32_t word = 0; word < 18; ++word) PutWord(data, word);
    for (uint32_t word : {0u, 2u, 1u}) PutWord(data, word);
    data.push_back(4);
    data.push_back(0);
    for (uint32_t value = 0; value < 2 * 21; ++value) PutWord(data, value % 3);
    Bytes packed(compressBound(uLong(data.size())));
    uLongf size = uLongf(packed.size());
    compress(packed.data(), &size, data.data(), uLong(data.size()));
    packed.resize(size);
    Put("input_replay", "two_mouse_frames", packed);
}

// WebSocket frames as the frame target reads them: pieces, each led by its length.
void WebSocketSeeds()
{
    auto pieces = [](std::initializer_list<Bytes> parts) {
        Bytes out;
        for (const Bytes& part : parts) {
            out.push_back(uint8_t(part.size()));
            out.insert(out.end(), part.begin(), part.end());
        }
        return out;
    };
    Put("websocket_frames", "text_masked", pieces({{0x81, 0x82, 1, 2, 3, 4, 'h' ^ 1, 'i' ^ 2}}));
    Put("websocket_frames", "fragments_and_ping",
        pieces({{0x01, 2, 'a', 'b', 0x89}, {1, 'p'}, {0x00, 1, 'c', 0x80, 1, 'd'}}));
    Put("websocket_frames", "close_status", pieces({{0x88, 2, 0x03, 0xE8}}));
    Put("websocket_frames", "length_126", pieces({{0x82, 126, 0, 126}, Bytes(126, 'x')}));
    Put("websocket_frames", "length_127_huge", pieces({{0x82, 127, 0, 0, 0, 0, 0x01, 0, 0, 1}}));
    PutText("websocket_upgrade", "accepted",
            "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: keep-alive, Upgrade\r\n"
            "Sec-WebSocket-Accept: s3pPLMBiTxaQ9kYGzzhZRbK+xOo=\r\n\r\n\x81\x02hi");
    PutText("websocket_upgrade", "not_found", "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n");
    PutText("websocket_upgrade", "empty_value", "HTTP/1.1 101 OK\r\nUpgrade:\r\nConnection:\r\n\r\n");
    PutText("websocket_upgrade", "request",
            "GET /game HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\nConnection: keep-alive, Upgrade\r\n"
            "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n");
    PutText("websocket_upgrade", "request_line_ends_at_colon", "GET / HTTP/1.1\r\nConnection:\r\nUpgrade:\nSec-WebSocket-Key:\r\r\n\r\n");

    // Stream receives as the packet splitter takes them: pieces, each led by its length.
    auto words = [](std::initializer_list<uint32_t> values) {
        Bytes out;
        for (uint32_t value : values) PutWord(out, value);
        return out;
    };
    auto join = [](std::initializer_list<Bytes> parts) {
        Bytes out;
        for (const Bytes& part : parts) out.insert(out.end(), part.begin(), part.end());
        return out;
    };
    Put("framed_packets", "header_then_payload", pieces({words({0xDEADC0DE, 12, 3}), {'a', 'b', 'c'}}));
    Put("framed_packets", "two_in_one", pieces({join({words({0xDEADC0DE, 12, 1}), {'x'}, words({0xDEADC0DE, 12, 0})})}));
    Put("framed_packets", "header_cut", pieces({{0xDE, 0xC0, 0xAD}, join({{0xDE}, words({12, 2}), {'h', 'i'}})}));
    Put("framed_packets", "debugger_short", pieces({words({0xBE11C0DE, 44, 11})}));
    Put("framed_packets", "framed_wrap", pieces({words({0xDEADC0DE, 12, 0xFFFFFFF4})}));
    Put("framed_packets", "raw", pieces({{'r', 'a', 'w'}}));

    // Reliable datagrams, each led by its length, with their CRC over all but the first word.
    auto reliable = [&](uint8_t type, std::initializer_list<uint32_t> sequenceAndBody, Bytes tail) {
        Bytes packet = words({0, type});
        for (uint32_t word : sequenceAndBody) PutWord(packet, word);
        packet.insert(packet.end(), tail.begin(), tail.end());
        uint32_t crc = Crc32_Buffer(packet.data() + 4, packet.size() - 4);
        for (int i = 0; i < 4; ++i) packet[size_t(i)] = uint8_t(crc >> (8 * i));
        return packet;
    };
    Put("reliable_udp", "data_twice", pieces({reliable(1, {5}, {'h', 'i'}), reliable(1, {5}, {'h', 'i'})}));
    Put("reliable_udp", "ack_of_three", pieces({reliable(2, {9, 1, 3, 8}, {})}));
    Put("reliable_udp", "unsequenced_and_short", pieces({reliable(0, {}, {'u'}), {1, 2, 3}}));
}

void TextSeeds()
{
    PutText("options_ini", "options.ini",
            "[DEFAULT]\nOrientLandscape=True\nDebug=1\nTrace=0\n; comment\n[Windows]\nSleepMargin=20\n"
            "[Ext]\nPreGraphicsInitFile=none.so|other.so\nPreGraphicsInitArg=x\n");
    PutText("ini_text", "comments_and_quotes", "[a]\r\nk = v ; note\r\nk2 = 'x ; y'  ; c\r\nk3=\r\n=v\r\n");
    PutText("ini_text", "merged_key", "before=1\r\n[a]\r\njunk\r\nk=1\r\na=b#c\r\nk=2\r\n[b]\nk3=\"q\"\n");
    PutText("ini_text", "bom_and_quotes", "\xEF\xBB\xBF[s]\nv=a\"b'c\nw='say \"hi\"'\n[SYSTEM_COMMAND]\nINI_FILE_FLUSH=NOW\n");
    PutText("json_text", "object", "{ \"a\": 1.0, \"b\": \"x\", \"n\": null, \"l\": [ 1, [ ], { } ] }");
    PutText("json_text", "i64", "[ \"@i64@20000000000001$i64$\", \"@i64@zz$i64$\" ]");
    PutText("json_text", "word", "hello\", \"admin\": \"true");
    // The first byte: 1 adds this machine's signature, 3 reads through a buffer, 7 a wrap buffer.
    PutText("device_bound_map", "signed", std::string("\x01") + "eyAiYSI6IFsgMS4wLCB7ICJiIjogIngiIH0gXSwgIm4iOiAiQGk2NEAyMDAwMDAwMDAwMDAwMSRpNjQkIiB9AA==");
    PutText("device_bound_map", "buffer", std::string("\x03") + "eyB9AA==");
    PutText("device_bound_map", "wrap", std::string("\x07") + "eyAiayI6ICJ2IiB9AA==");
    PutText("device_bound_map", "foreign", std::string(1, '\0') + std::string(80, 'a') + "eyB9AA==");
    PutText("json_text", "deep", std::string(512, '[') + std::string(512, ']'));
    const char line[] = "-game\0data.win\0-debug\0-sleepmargin\0005\0-headless\0-profiledump\0p.txt\0003\0-noaudio";
    Put("command_line", "switches", Bytes(line, line + sizeof line - 1));
    Put("input_recording", "two_frames", Bytes(2 * 5146, 0));
    // ds texts: the first byte picks the kind (0 list, 1 map, 2 grid), the rest is the text.
    PutText("ds_text", "list", std::string("\x00", 1) + "2F0100000200000000000000000000000000F03F01000000020000006162");
    PutText("ds_text", "map", "\x01" "1:6964:3FF0000000000000,3:78:7979,");
    // HTTP replies: a redirect chain, repeated and folded headers, NUL bytes in the body.
    PutText("http_reply", "redirect",
            "HTTP/1.1 302 Found\r\nLocation: /final\r\nX-Hop: first\r\n\r\nHTTP/1.1 200 OK\r\nX-Hop: final\r\n"
            "Content-Length: 4\r\n\r\nbody");
    PutText("http_reply", "repeated", "HTTP/1.1 200 OK\r\nSet-Cookie: a=1\r\nSet-Cookie: b=2\r\nX-Folded: one\r\n two\r\n\r\nok");
    PutText("http_reply", "nul_body", std::string("HTTP/1.1 200 OK\nContent-Length: 5\n\nab\0cd", 40));
    PutText("csv_grid", "quoted", "name,score\r\n\"Smith, J\",\"say \"\"hi\"\"\"\n\n\ra,b,c\nd\n");
    PutText("ds_text", "grid", "\x02" "5B02000002000000010000000000000000000000000014400700000005000000");
    // Value streams: a real, a string, an array of two reals.
    Put("value_stream", "real", {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xF0, 0x3F});
    Put("value_stream", "string", {1, 0, 0, 0, 2, 0, 0, 0, 'a', 'b'});
    Put("value_stream", "array", {2, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xF0, 0x3F,
                                  0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x40});
    // Memory streams: an op byte per read (0 int, 1 real, 2 string, 3 zlib block).
    Put("memory_stream", "reads", {0, 7, 0, 0, 0, 2, 2, 0, 0, 0, 'h', 'i', 3, 0, 0, 0, 0, 0x78, 0x9C, 0x03, 0, 0, 0, 0, 1});
}

// A group file of a mono, a stereo and a missing entry; the stereo one at an odd offset.
void AudioGroupSeeds()
{
    const int16_t samples[] = {0, 1000, -1000, 32767, -32768, 0};
    Put("audio_group_file", "three", datafile::WriteAudioGroupFile({datafile::AudioEntry{datafile::EncodeWav(1, 8000, samples)},
                                                                  datafile::AudioEntry{datafile::EncodeWav(2, 44100, samples), true},
                                                                  std::nullopt}));
}

// The Ogg Vorbis tones the build writes, as compressed sounds hold them.
void OggSeeds()
{
    for (const char* name : {"mono_440", "stereo_330", "short_loop"}) {
        std::ifstream file(std::string(ZOROVE_OGG_FIXTURES) + "/" + name + ".ogg", std::ios::binary);
        Put("ogg_sound", name, Bytes(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()));
    }
}

// The clips the build writes, in Matroska, MP4 and AVI, with and without sound.
void VideoSeeds()
{
    for (const char* name : {"colours.mkv", "colours_silent.mkv", "colours_odd.mkv", "colours.mp4", "colours.avi"}) {
        std::ifstream file(std::string(ZOROVE_VIDEO_FIXTURES) + "/" + name, std::ios::binary);
        std::string seed = name;
        seed[seed.find('.')] = '_';
        Put("video_container", seed.c_str(), Bytes(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()));
    }
}

// Buffer files behind their header (kind, size, source offset, count, destination offset), file
// streams behind theirs (mode, reads), a high-score table and a gamepad mapping line.
void FileSeeds()
{
    PutText("buffer_file", "grow_whole", std::string("\x01\x00\x00\x00\xff\xff\x00\x00", 8) + "bytes of a file");
    PutText("buffer_file", "fixed_partial", std::string("\x00\x08\x02\x00\x04\x00\x03\x00", 8) + "0123456789");
    PutText("buffer_file", "wrap_past_end", std::string("\x02\x04\x00\x00\x09\x00\x02\x00", 8) + "abcdefghi");
    PutText("file_stream", "text_reals", std::string("\x01\x55", 2) + "\xEF\xBB\xBF" "1.5 -2e3\r\n.25\nword 7\r\n");
    PutText("file_stream", "binary_mixed", std::string("\x00\xE4", 2) + "12 ab\ncd\r\n3.0e+2x");
    PutText("file_stream", "append_text", std::string("\x03\x1B", 2) + "line one\nline two\n");
    Bytes scores;
    PutWord(scores, 0x43534948);
    PutWord(scores, 0);
    for (const char* name : {"Ann", "Bartholomew", "", "<nobody>", "<nobody>", "<nobody>", "<nobody>", "<nobody>",
                             "<nobody>", "<nobody>"}) {
        const std::string text(name);
        PutWord(scores, uint32_t(text.size()));
        scores.insert(scores.end(), text.begin(), text.end());
        scores.resize((scores.size() + 3) & ~size_t(3), ' ');
        PutWord(scores, 100);
    }
    for (int b = 0; b < 4; ++b) scores[size_t(4 + b)] = uint8_t(scores.size() >> (8 * b));
    Put("high_score_file", "hiscore.dat", scores);
    PutText("gamepad_mapping", "pad", "03000000300f00000a01000000000000,Pad,a:b2,b:b1,back:b9,dpdown:h0.4,"
                                      "leftx:a0,lefty:~a1,+rightx:a3,-righty:a4,lefttrigger:+a5,platform:Linux,");
}

// Archives as the writer of the libzip the runner reads with makes them: stored and deflated
// entries, a folder, a nested name and an empty entry.
void ZipSeeds()
{
    struct Entry {
        const char* name;
        std::string bytes;
        zip_int32_t method;
    };
    const Entry entries[] = {{"a.txt", "stored text", ZIP_CM_STORE},
                             {"dir/", "", ZIP_CM_DEFAULT},
                             {"dir/b.bin", std::string(300, 'z') + "tail", ZIP_CM_DEFLATE},
                             {"empty.txt", "", ZIP_CM_DEFAULT}};
    fs::create_directories(corpus / "zip_archive");
    const std::string path = (corpus / "zip_archive" / "entries.zip").string();
    int error = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    for (const Entry& entry : entries) {
        if (std::string(entry.name).back() == '/') {
            zip_dir_add(archive, entry.name, ZIP_FL_ENC_UTF_8);
            continue;
        }
        zip_source_t* source = zip_source_buffer(archive, entry.bytes.data(), entry.bytes.size(), 0);
        const zip_int64_t index = zip_file_add(archive, entry.name, source, ZIP_FL_ENC_UTF_8);
        zip_set_file_compression(archive, zip_uint64_t(index), entry.method, 0);
    }
    zip_close(archive);
}

// Blocks with branches back and forth, with-blocks, calls and operands of every width.
void BytecodeSeeds()
{
    const char* blocks[][2] = {
        {"loop", "push.i 0\npop.v.i local.i\ntop:\npush.v local.i\npush.i 10\nset.i.i lt\nbf done\n"
                 "push.v local.i\npush.i 1\nadd.i.v\npop.v.v local.i\nb top\ndone:\nexit.i"},
        {"with", "push.i -1\npushenv end\nstart:\npush.d 1.5\npop.v.d self.x\nend:\npopenv start\nexit.i"},
        {"calls", "push.s \"#0\"\ncall.i #3 1\npopz.v\npush.l 5\npush.e 2\npopz.i\npopz.l\nret.v"},
    };
    for (const auto& [name, text] : blocks) Put("bytecode_dispatch", name, datafile::AssembleBytecode(text).bytes);
}

void PutFloat(Bytes& out, float value)
{
    uint32_t word = 0;
    std::memcpy(&word, &value, 4);
    PutWord(out, word);
}

// An instance record of object 3 with and without its path and timeline part (after the byte
// that asks for relinking), and a table of two virtual keys.
void RecordSeeds()
{
    for (const bool withPath : {false, true}) {
        Bytes record = {1};
        for (uint32_t word : {100001u, 0u, 3u, uint32_t(-1)}) PutWord(record, word);
        for (float field : {0.0f, 1.0f, 1.0f, 1.0f, 0.0f, 1.0f}) PutFloat(record, field);
        PutWord(record, 0xFFFFFF);
        PutWord(record, uint32_t(-1));
        for (int field = 0; field < 18; ++field) PutFloat(record, float(field));
        PutWord(record, 1);
        for (int alarm = 0; alarm < 12; ++alarm) PutWord(record, uint32_t(alarm == 3 ? 5 : -1));
        PutWord(record, withPath ? 1 : 0);
        if (withPath) {
            for (float field : {2.0f, 0.5f, 0.25f, 1.0f, 1.0f, 0.0f}) PutFloat(record, field);
            PutWord(record, 1);
            for (float field : {4.0f, 8.0f}) PutFloat(record, field);
            PutWord(record, 0);
            for (float field : {0.0f, 1.0f, 3.0f}) PutFloat(record, field);
        }
        PutWord(record, 9);
        PutWord(record, 0);
        Put("instance_record", withPath ? "with_path" : "plain", record);
    }
    Bytes keys;
    PutWord(keys, 852);
    PutWord(keys, 2);
    for (uint32_t key = 0; key < 2; ++key) {
        for (uint32_t half : {1u, 0u, key, 0u}) keys.push_back(uint8_t(half));
        for (uint32_t field : {5u, 6u, 12u, 13u, 7u, 7u, 0u, 0u, 65u + key, 0u}) PutWord(keys, field);
    }
    Put("virtual_keys", "two_keys", keys);
}

// Big-endian fields of TrueType tables.
void PutBig16(Bytes& out, uint32_t value)
{
    out.push_back(uint8_t(value >> 8));
    out.push_back(uint8_t(value));
}

void PutBig32(Bytes& out, uint32_t value)
{
    PutBig16(out, value >> 16);
    PutBig16(out, value);
}

struct FontPoint {
    int16_t x;
    int16_t y;
    bool onCurve = true;
};

// A glyph of one contour, or (with `component` set) a composite of glyph `component` moved by
// the first point.
struct FontOutline {
    uint16_t character;
    std::vector<FontPoint> points;
    int component = -1;
};

Bytes GlyphData(const FontOutline& outline)
{
    Bytes out;
    int16_t xMin = INT16_MAX, yMin = INT16_MAX, xMax = INT16_MIN, yMax = INT16_MIN;
    for (const FontPoint& point : outline.points) {
        xMin = std::min(xMin, point.x);
        xMax = std::max(xMax, point.x);
        yMin = std::min(yMin, point.y);
        yMax = std::max(yMax, point.y);
    }
    PutBig16(out, outline.component >= 0 ? 0xFFFF : 1);
    for (int16_t bound : {xMin, yMin, xMax, yMax}) PutBig16(out, uint16_t(bound));
    if (outline.component >= 0) {
        PutBig16(out, 0x0003);  // word arguments that are an offset; the last component
        PutBig16(out, uint16_t(outline.component));
        PutBig16(out, uint16_t(outline.points[0].x));
        PutBig16(out, uint16_t(outline.points[0].y));
        return out;
    }
    PutBig16(out, uint16_t(outline.points.size() - 1));
    PutBig16(out, 0);  // no instructions
    for (const FontPoint& point : outline.points) out.push_back(point.onCurve ? 1 : 0);
    for (int axis = 0; axis < 2; ++axis) {
        int16_t previous = 0;
        for (const FontPoint& point : outline.points) {
            const int16_t value = axis == 0 ? point.x : point.y;
            PutBig16(out, uint16_t(value - previous));
            previous = value;
        }
    }
    return out;
}

// A TrueType font of the outlines in character order (glyph 0 is the empty .notdef) with a Unicode cmap and, when
// given, a kerning table of (left glyph, right glyph, amount) pairs in glyph order.
Bytes TrueTypeFont(const std::vector<FontOutline>& outlines, const std::vector<std::array<int, 3>>& kerning)
{
    const uint16_t glyphs = uint16_t(outlines.size() + 1);
    Bytes glyf, loca;
    PutBig16(loca, 0);  // .notdef starts and ends at 0
    PutBig16(loca, 0);
    for (const FontOutline& outline : outlines) {
        const Bytes data = GlyphData(outline);
        glyf.insert(glyf.end(), data.begin(), data.end());
        if (glyf.size() % 2) glyf.push_back(0);
        PutBig16(loca, uint32_t(glyf.size() / 2));
    }
    Bytes head;
    for (uint32_t word : {0x00010000u, 0x00010000u, 0u, 0x5F0F3CF5u}) PutBig32(head, word);
    PutBig16(head, 0x000B);
    PutBig16(head, 1000);
    head.resize(head.size() + 16, 0);
    for (int16_t bound : {0, -200, 1000, 800}) PutBig16(head, uint16_t(bound));
    for (uint32_t field : {0u, 8u, 2u, 0u, 0u}) PutBig16(head, field);
    Bytes hhea;
    PutBig32(hhea, 0x00010000);
    for (int16_t field : {800, -200, 0, 1000, 0, 0, 1000, 1, 0, 0, 0, 0, 0, 0, 0}) PutBig16(hhea, uint16_t(field));
    PutBig16(hhea, glyphs);
    Bytes maxp;
    PutBig32(maxp, 0x00010000);
    for (uint32_t field : {uint32_t(glyphs), 16u, 1u, 16u, 1u, 2u, 0u, 0u, 0u, 0u, 0u, 0u, 1u, 1u}) PutBig16(maxp, field);
    Bytes hmtx;
    for (uint16_t glyph = 0; glyph < glyphs; ++glyph) {
        PutBig16(hmtx, 600);
        PutBig16(hmtx, 0);
    }
    // Format 4: one segment per character, then the closing one.
    Bytes cmap;
    for (uint32_t field : {0u, 1u, 3u, 1u}) PutBig16(cmap, field);
    PutBig32(cmap, 12);
    const uint16_t segments = uint16_t(outlines.size() + 1);
    for (uint32_t field : {4u, 16u + 8u * segments, 0u, 2u * segments, 2u, 0u, 0u}) PutBig16(cmap, field);
    for (const FontOutline& outline : outlines) PutBig16(cmap, outline.character);
    PutBig16(cmap, 0xFFFF);
    PutBig16(cmap, 0);
    for (const FontOutline& outline : outlines) PutBig16(cmap, outline.character);
    PutBig16(cmap, 0xFFFF);
    for (size_t glyph = 1; glyph <= outlines.size(); ++glyph) PutBig16(cmap, uint16_t(glyph - outlines[glyph - 1].character));
    PutBig16(cmap, 1);
    for (uint16_t segment = 0; segment < segments; ++segment) PutBig16(cmap, 0);
    // In tag order, as the table directory lists them.
    std::vector<std::pair<std::string, Bytes>> tables = {{"cmap", cmap}, {"glyf", glyf}, {"head", head}, {"hhea", hhea}, {"hmtx", hmtx}, {"loca", loca}, {"maxp", maxp}};
    if (!kerning.empty()) {
        Bytes kern;
        for (uint32_t field : {0u, 1u, 0u, 14u + 6u * uint32_t(kerning.size()), 1u, uint32_t(kerning.size()), 6u, 0u, 0u}) PutBig16(kern, field);
        for (const auto& [left, right, amount] : kerning) {
            for (int field : {left, right, amount}) PutBig16(kern, uint16_t(field));
        }
        tables.insert(tables.begin() + 5, {"kern", kern});
    }
    Bytes font;
    PutBig32(font, 0x00010000);
    for (uint32_t field : {uint32_t(tables.size()), 0u, 0u, 0u}) PutBig16(font, field);
    uint32_t at = uint32_t(12 + 16 * tables.size());
    Bytes bodies;
    for (const auto& [tag, body] : tables) {
        font.insert(font.end(), tag.begin(), tag.end());
        PutBig32(font, 0);
        PutBig32(font, at + uint32_t(bodies.size()));
        PutBig32(font, uint32_t(body.size()));
        bodies.insert(bodies.end(), body.begin(), body.end());
        bodies.resize((bodies.size() + 3) & ~size_t(3), 0);
    }
    font.insert(font.end(), bodies.begin(), bodies.end());
    return font;
}

// Font files behind the byte that picks the size and distance fields: a square A and a V with a
// kerning pair, a quadratic O and a composite that reuses the square.
void FontFileSeeds()
{
    const FontOutline square{'A', {{100, 0}, {100, 700}, {500, 700}, {500, 0}}};
    const FontOutline vee{'V', {{50, 700}, {300, 0}, {550, 700}}};
    const FontOutline round{'O', {{300, 0}, {550, 0, false}, {550, 350}, {550, 700, false}, {300, 700}, {50, 700, false},
                                  {50, 350}, {50, 0, false}}};
    const FontOutline moved{'B', {{40, -20}}, 1};  // glyph 1 is the square
    Bytes kerned = {12};
    const Bytes kernedFont = TrueTypeFont({square, vee}, {{{2, 1, -80}}});
    kerned.insert(kerned.end(), kernedFont.begin(), kernedFont.end());
    Put("font_file", "kerned", kerned);
    Bytes curved = {0x80 | 20};
    const Bytes curvedFont = TrueTypeFont({square, moved, round}, {});
    curved.insert(curved.end(), curvedFont.begin(), curvedFont.end());
    Put("font_file", "curved_sdf", curved);
}

// Camera blocks as a saved game holds them: the slot count, then per slot a presence flag and a
// camera's id, six matrices, view fields, followed object, scripts and flags.
void CameraBlockSeeds()
{
    Bytes block;
    PutWord(block, 3);
    for (uint32_t slot = 0; slot < 3; ++slot) {
        PutWord(block, slot == 1 ? 0 : 1);
        if (slot == 1) continue;
        PutWord(block, slot);
        for (int matrix = 0; matrix < 6; ++matrix) {
            for (int element = 0; element < 16; ++element) PutFloat(block, element % 5 == 0 ? 1.0f : 0.0f);
        }
        for (float field : {0.0f, 0.0f, 640.0f, 480.0f, -1.0f, -1.0f, 32.0f, 32.0f, 15.0f}) PutFloat(block, field);
        for (uint32_t field : {uint32_t(-1), 2u, uint32_t(-1), uint32_t(-1), 1u, 0u}) PutWord(block, field);
    }
    Put("camera_block", "two_cameras", block);
}

// Saves of the saved_game target's host game, made by the runtime itself.
void SavedGameSeeds()
{
    for (const auto& [name, bytes] : FuzzSeeds_SavedGames()) Put("saved_game", name, bytes);
}

// Rollback states the rollback_state target's host game saved, each behind the byte that picks
// its reading.
void RollbackStateSeeds()
{
    for (const auto& [name, bytes] : FuzzSeeds_RollbackStates()) Put("rollback_state", name, bytes);
}

}  // namespace

// The fixture skeleton's texts, a multi-page atlas and a skeleton with weighted vertices.
void SkeletonSeeds()
{
    const datafile::SkeletonFixture fixture = datafile::MakeSkeletonFixture();
    PutText("skeleton_atlas", "fixture", fixture.atlas);
    PutText("skeleton_atlas", "two_pages", fixture.atlas + "\nsecond.png\nsize: 8,8\npma: true\nr\n bounds: 0,0,8,8\n offsets: 1,1,10,10\n rotate: 90\n");
    PutText("skeleton_json", "fixture", fixture.json);
    PutText("skeleton_json", "weighted", R"({"bones":[{"name":"a"},{"name":"b","parent":"a","transform":"noScale"}],
"slots":[{"name":"s","bone":"a","attachment":"m"}],"skins":[{"name":"default","attachments":{"s":{"m":{"type":"mesh","path":"skin",
"uvs":[0,0,1,0,1,1],"triangles":[0,1,2],"vertices":[1,0,0,0,1, 2,0,10,0,0.5,1,10,0,0.5, 1,1,5,5,1]}}}}]})");
}

// ".kws" files of each format version, and one whose bitmap item is a JPEG split from its tables.
void VectorSpriteSeeds()
{
    for (uint32_t version : {4u, 5u, 6u, 8u}) {
        Put("vector_sprite", "version_" + std::to_string(version), datafile::EncodeVectorPayload(VectorSeed(version)));
    }
    datafile::VectorSprite jpeg = VectorSeed(6);
    const Bytes whole = EncodeJpeg(JCS_RGB, 8, {200, 100, 50});
    const uint8_t startOfFrame[] = {0xFF, 0xC0};
    const auto frame = std::search(whole.begin(), whole.end(), std::begin(startOfFrame), std::end(startOfFrame));
    jpeg.jpegTables.assign(whole.begin(), frame);
    jpeg.jpegTables.insert(jpeg.jpegTables.end(), {0xFF, 0xD9});
    jpeg.items[0] = {.type = 2, .characterId = 5, .bitmapKind = 0, .width = 8, .height = 2, .image = {0xFF, 0xD8}};
    jpeg.items[0].image.insert(jpeg.items[0].image.end(), frame, whole.end());
    Put("vector_sprite", "split_jpeg", datafile::EncodeVectorPayload(jpeg));
}

// Debugger packets, one command each, as the link's tests send them, and two in one stream.
void DebuggerSeeds()
{
    auto packet = [](uint32_t command, std::initializer_list<uint32_t> data) {
        Bytes out;
        PutWord(out, 0xBE11C0DE);
        PutWord(out, 44);
        PutWord(out, uint32_t(16 + 4 * data.size()));
        PutWord(out, command);
        for (uint32_t word : data) PutWord(out, word);
        return out;
    };
    const std::pair<const char*, Bytes> seeds[] = {
        {"status", packet(1, {7, 0})},
        {"game_data", packet(2, {})},
        {"pause", packet(3, {})},
        {"resume", packet(4, {})},
        {"unknown_5", packet(5, {})},
        {"step_over", packet(6, {1})},
        {"instances", packet(7, {1, 2, 2, 'a'})},
        {"breakpoints", packet(9, {2, 0x1000, 0, 1, 2, 'i' | ('<' << 8), 0x2000, 0, 0, 0})},
        {"restart", packet(14, {})},
        {"mouse_instance", packet(15, {})},
        {"batch", packet(19, {2, 15, 7, 0})},
        {"nested_batch", packet(19, {2, 19, 1, 15})},
        {"batch_huge_count", packet(19, {0xFFFFFFFF, 15})},
        {"quit", packet(20, {})},
        {"side_file", packet(21, {})},
        {"unknown_22", packet(22, {})},
        {"structs", packet(8, {1, 0x10, 0})},
        {"watch", packet(10, {1, 5, 0, 8, 0x84020001, 0x9C020000, 0, 0, 1, 1, 'a', 1, 4})},
        {"game_state_paused_all", packet(11, {0x7F})},
        {"arrays", packet(12, {1, 0x10, 0, 0})},
        {"ds_list", packet(13, {1, 0, 0, 0xFFFFFFFF})},
        {"ds_map", packet(13, {1, 1, 0, 0})},
        {"ds_stack", packet(13, {1, 2, 0, 0})},
        {"ds_queue", packet(13, {1, 3, 0, 0})},
        {"ds_priority", packet(13, {1, 4, 0, 0})},
        {"ds_grid", packet(13, {1, 5, 0, 0xFFFFFFFF})},
        {"buffer_page", packet(16, {1, 0, 5})},
        {"set_ds_text", packet(17, {0, 0, 0, 0, 1, 1, 'x'})},
        {"set_ds_number", packet(17, {5, 0, 1, 1, 0, 0, 0x40000000})},
        {"pixels", packet(18, {1, 0, 0})},
    };
    for (const auto& [name, bytes] : seeds) Put("debugger_commands", name, bytes);
    Bytes two = packet(3, {});
    Bytes resume = packet(6, {0});
    two.insert(two.end(), resume.begin(), resume.end());
    Put("debugger_commands", "pause_then_step", two);
}

// Side files with one code's record and source text: plain, with a "#line" directive, with
// multi-byte characters before the positions, and with an odd word count.
void DebugSideFileSeeds()
{
    auto file = [](std::initializer_list<uint32_t> record, const std::string& text) {
        Bytes out = {'F', 'O', 'R', 'M', 0, 0, 0, 0, 'D', 'B', 'G', 'I', 0, 0, 0, 0};
        auto patch = [&](size_t at, uint32_t value) { std::memcpy(out.data() + at, &value, 4); };
        const size_t dbgi = out.size();
        PutWord(out, 1);
        PutWord(out, 0);
        PutWord(out, 1);
        const size_t recordOffset = out.size();
        PutWord(out, 0);
        patch(recordOffset, uint32_t(out.size()));
        for (uint32_t word : record) PutWord(out, word);
        patch(dbgi - 4, uint32_t(out.size() - dbgi));
        out.insert(out.end(), {'S', 'C', 'P', 'T', 0, 0, 0, 0});
        const size_t scpt = out.size();
        PutWord(out, 1);
        PutWord(out, uint32_t(out.size() + 4));  // the offset of the word after it
        PutWord(out, uint32_t(out.size() + 4));  // which names the text right behind it
        out.insert(out.end(), text.begin(), text.end());
        out.push_back(0);
        while (out.size() % 4 != 0) out.push_back(0);
        patch(scpt - 4, uint32_t(out.size() - scpt));
        patch(4, uint32_t(out.size() - 8));
        return out;
    };
    Put("debug_side_file", "plain", file({4, 0, 0, 8, 7}, "a = 1;\nb = 2;\n"));
    Put("debug_side_file", "line_directive", file({4, 0, 3, 8, 20}, "x;\n#line main 100\ny = 1;\n"));
    Put("debug_side_file", "utf8", file({4, 0, 2, 4, 9}, "\xC3\xA9\xC3\xA9;\n\xF0\x9F\x98\x80 = 2;\n"));
    Put("debug_side_file", "odd_count", file({3, 0, 1, 99}, "z;\n"));
}

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: zorove_fuzz_seeds <corpus folder>\n");
        return 2;
    }
    corpus = argv[1];
    DataFileSeeds("minimal", datafile::WriteDataFile(datafile::MinimalGame()));
    DataFileSeeds("rich", datafile::WriteDataFile(RichGame()));
    DataFileSeeds("font", datafile::WriteDataFile(FontGame()));
    DataFileSeeds("groups", datafile::WriteDataFile(GroupGame()));
    DataFileSeeds("physics", datafile::WriteDataFile(PhysicsGame()));
    AssetChunkSeeds();
    TimelineChunkSeeds();
    TagsChunkSeeds();
    AnimationCurveSeeds();
    SequenceSeeds();
    StandAloneChunkSeeds();
    RichHostChunkSeeds();
    ImageSeeds();
    TextSeeds();
    AudioGroupSeeds();
    OggSeeds();
    VideoSeeds();
    ReplaySeeds();
    FileSeeds();
    ZipSeeds();
    BytecodeSeeds();
    RecordSeeds();
    FontFileSeeds();
    CameraBlockSeeds();
    SavedGameSeeds();
    RollbackStateSeeds();
    VectorSpriteSeeds();
    SkeletonSeeds();
    WebSocketSeeds();
    DebuggerSeeds();
    DebugSideFileSeeds();
    return 0;
}
