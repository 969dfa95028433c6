/*
 * Writes small games with WriteDataFile and reads the images back at offsets worked out by hand,
 * so a field, list or reference that moves makes a test fail. The layout tests start from
 * MinimalGame or RichGame, wrap the written bytes in a FileView, look up a chunk and step through
 * its records from there. Most references are absolute file offsets; the self-relative bytecode
 * field and the occurrence chains are the exceptions, which the helpers at the top resolve. The
 * final test compares chunk order and validates files in which one chunk was moved to the end.
 */
#include "tools/datafile/file_view.h"
#include "tools/datafile/rich_game.h"

#include "datafile/writer.h"

#include <png.h>

#include <gtest/gtest.h>

using namespace datafile;

namespace {

// The mask must be a run of low one bits. The sum is done in 64 bits because mask + 1 would wrap
// to zero for 0xFFFFFFFF. With mask 0x0FFFFFFF the sign bit is 0x08000000, so a field of
// 0x0FFFFFFC gives 0x0FFFFFFC - 0x10000000 = -4.
int64_t SignExtend(uint32_t value, uint32_t mask)
{
    uint32_t field = value & mask;
    return (field & ((mask >> 1) + 1)) ? int64_t{field} - int64_t{mask} - 1 : int64_t{field};
}

// The occurrences the loader visits: from the first, each next one lies at the current offset
// plus the signed delta bits of the word `wordOffset` bytes after it.
std::vector<uint32_t> FollowChain(const FileView& file, uint32_t count, uint32_t first, uint32_t wordOffset, uint32_t mask)
{
    std::vector<uint32_t> visited;
    int64_t at = first;
    for (uint32_t i = 0; i < count; ++i) {
        visited.push_back(static_cast<uint32_t>(at));
        // This also reads the word of the last occurrence, although its delta is not followed.
        // That word must still lie inside the file, or Read throws std::out_of_range.
        at += SignExtend(file.U32(static_cast<uint32_t>(at) + wordOffset), mask);
    }
    return visited;
}

// The word at entry + 12 holds a signed distance from its own position. Negative distances work
// because the unsigned sum wraps: a field at 1000 holding -200 gives 800.
uint32_t BytecodeOf(const FileView& file, uint32_t entry)
{
    return entry + 12 + file.I32(entry + 12);
}

}  // namespace

// The offsets in the table grow as fields are placed before the room order. The text reference at
// +100 takes 4 bytes, which moves the list to 104 in version 10; the 64-bit flags at +112 end at
// 120, where the list starts in version 12.
TEST(Gen8Layout, RoomOrderAndLaterFieldsMoveWithTheFormatVersion)
{
    struct Case {
        uint8_t version;
        uint32_t roomOrder;
    } cases[] = {{5, 44}, {7, 44}, {8, 100}, {9, 100}, {10, 104}, {11, 112}, {12, 120}, {13, 124}, {14, 128}, {17, 128}};
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.version));
        Game game = MinimalGame();
        game.header.formatVersion = c.version;
        game.header.optionFlags = 0x0200000000000004ull;
        game.rooms.push_back(Room{.name = "b"});
        game.rooms.push_back(Room{.name = "c"});
        game.header.roomOrder = {2, 1, 0};
        FileView file{WriteDataFile(game)};
        uint32_t header = file.Chunk("GEN8");
        EXPECT_EQ(file.Read<uint8_t>(header + 1), c.version);
        EXPECT_EQ(file.TextAt(header + 40), "Minimal");
        EXPECT_EQ(file.U32(header + c.roomOrder), 3u);
        EXPECT_EQ(file.U32(header + c.roomOrder + 4), 2u);
        EXPECT_EQ(file.U32(header + c.roomOrder + 12), 0u);
        // The count and three room indices take 16 bytes. For version 14 the list ends at 128 + 16
        // = 144, and the 44 bytes after it bring the chunk length to 188.
        uint32_t end = c.roomOrder + 16;
        if (c.version >= 14) {
            EXPECT_EQ(file.F32(header + end + 40), 60.0f);
            end += 44;
        }
        EXPECT_EQ(file.ChunkLength("GEN8"), end);
        // Up to V 7 the word at +44 is the room order's count, which the loader takes as G.
        EXPECT_EQ(file.U32(header + 44), c.version <= 7 ? 3u : 2u);
        if (c.version >= 8) { EXPECT_EQ(file.U32(header + 64), 480u); }
        if (c.version >= 10) { EXPECT_EQ(file.TextAt(header + 100), "Minimal"); }
        if (c.version >= 12) { EXPECT_EQ(file.Read<uint64_t>(header + 112), 0x0200000000000004ull); }
    }
}

TEST(ObjtLayout, PhysicsBlockAndEventListsFollowTheFormatVersion)
{
    struct Case {
        uint8_t version;
        uint32_t vertices;  // 0: no physics block
        // This offset depends on the two vertices set below, 8 bytes each: 72 + 16 = 88 and 84 +
        // 16 = 100. Changing the number of vertices means changing it too.
        uint32_t eventLists;
    } cases[] = {{5, 0, 36}, {8, 72, 88}, {17, 84, 100}};
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.version));
        Game game = MinimalGame();
        game.header.formatVersion = c.version;
        Object& object = *game.objects[0];
        object.physics.enabled = true;
        object.physics.friction = 0.5f;
        object.physics.vertices = {{1.0f, 2.0f}, {3.0f, 4.0f}};
        object.events = {{0, 0, 7}, {3, 2, 9}, {3, 5, 11}};
        FileView file{WriteDataFile(game)};
        uint32_t record = file.Item(file.Chunk("OBJT"), 0);
        EXPECT_EQ(file.TextAt(record), "obj_min");
        EXPECT_EQ(file.I32(record + 28), -1);
        if (c.vertices) {
            EXPECT_EQ(file.U32(record + 36), 1u);
            EXPECT_EQ(file.I32(record + 68), 2);
            EXPECT_EQ(file.F32(record + c.vertices), 1.0f);
            EXPECT_EQ(file.F32(record + c.vertices + 12), 4.0f);
        }
        if (c.version >= 9) { EXPECT_EQ(file.F32(record + 72), 0.5f); }

        uint32_t lists = record + c.eventLists;
        ASSERT_EQ(file.U32(lists), 4u);
        std::vector<uint32_t> counts;
        for (uint32_t type = 0; type < 4; ++type) counts.push_back(file.U32(file.Item(lists, type)));
        // There is a list for each event type from 0 to the highest one used, so types 1 and 2
        // appear as empty lists and a type can serve directly as an index.
        EXPECT_EQ(counts, (std::vector<uint32_t>{1, 0, 0, 2}));
        uint32_t second = file.Item(file.Item(lists, 3), 1);
        EXPECT_EQ(file.I32(second), 5);
        EXPECT_EQ(file.U32(second + 4), 1u);
        // A nested list starts at second + 4, so the offset of its only item is at second + 8.
        // That item holds the event's third value, 11, at +32.
        EXPECT_EQ(file.U32(file.U32(second + 8) + 32), 11u);
    }
}

TEST(CodeLayout, NewerEntriesPointAtSharedBlocksRelativeToTheirOwnField)
{
    Game game = RichGame();
    FileView file{WriteDataFile(game)};
    uint32_t code = file.Chunk("CODE");
    ASSERT_EQ(file.U32(code), 3u);
    uint32_t first = file.Item(code, 0);
    uint32_t tail = file.Item(code, 1);
    uint32_t second = file.Item(code, 2);
    EXPECT_EQ(file.TextAt(tail), "first_tail");
    // Both entries use one block. Their fields lie at different places, so the stored distances
    // differ while the resolved offsets agree; the word at tail + 16 places the tail 12 bytes into
    // the block.
    EXPECT_EQ(BytecodeOf(file, first), BytecodeOf(file, tail));
    EXPECT_EQ(file.U32(first + 4), 28u);
    EXPECT_EQ(file.U32(tail + 16), 12u);
    EXPECT_EQ(file.Read<uint16_t>(second + 8), 2);
    EXPECT_EQ(file.Read<uint16_t>(second + 10), 1);
    uint32_t bytecode = BytecodeOf(file, second);
    EXPECT_EQ(file.U32(second + 4), 12u);
    EXPECT_EQ(file.U32(bytecode), withOperand);
    EXPECT_EQ(file.U32(bytecode + 8), plain);
}

TEST(VariLayout, NewerChainsKeepTheKindBitsAndLeadThroughEveryOccurrence)
{
    FileView file{WriteDataFile(RichGame())};
    uint32_t vari = file.Chunk("VARI");
    EXPECT_EQ(file.U32(vari), 1u);
    EXPECT_EQ(file.U32(vari + 4), 2u);
    uint32_t block = BytecodeOf(file, file.Item(file.Chunk("CODE"), 0));
    uint32_t speed = vari + 12;
    EXPECT_EQ(file.TextAt(speed), "speed");
    EXPECT_EQ(file.I32(speed + 8), 100000);
    // A variable's chain names the instruction, and the delta sits in the operand word 4 bytes
    // later. The first delta is 12, leading from block to block + 12; the top four bits fall
    // outside the mask.
    EXPECT_EQ(FollowChain(file, file.U32(speed + 12), file.U32(speed + 16), 4, 0x0FFFFFFF), (std::vector<uint32_t>{block, block + 12}));
    uint32_t hp = speed + 20;
    EXPECT_EQ(FollowChain(file, file.U32(hp + 12), file.U32(hp + 16), 4, 0x0FFFFFFF), (std::vector<uint32_t>{block + 20}));
    // The kind bits must survive on the last word of a chain as well: block + 16 ends the chain of
    // speed, and block + 24 is the only word of hp.
    for (uint32_t word : {block + 4, block + 16, block + 24}) EXPECT_EQ(file.U32(word) & 0xF0000000, variableOperand);
    EXPECT_EQ(file.ChunkLength("VARI"), 12u + 2 * 20);
}

TEST(FuncLayout, NewerChainsPatchTheWordAtEachOccurrence)
{
    FileView file{WriteDataFile(RichGame())};
    uint32_t func = file.Chunk("FUNC");
    ASSERT_EQ(file.U32(func), 1u);
    EXPECT_EQ(file.TextAt(func + 4), "vsl_Script_first");
    uint32_t block = BytecodeOf(file, file.Item(file.Chunk("CODE"), 2));
    // Function chains name the operand word itself, hence word offset 0 and an occurrence at block
    // + 4 instead of block. The delta is read from all 32 bits.
    EXPECT_EQ(FollowChain(file, file.U32(func + 8), file.U32(func + 12), 0, 0xFFFFFFFF), (std::vector<uint32_t>{block + 4}));
    EXPECT_EQ(file.ChunkLength("FUNC"), 4u + 12 + 4);
}

TEST(CodeLayout, OlderFormatHoldsBytecodeInlineAndChainsWithWiderDeltas)
{
    Game game = RichGame();
    game.header.formatVersion = 14;
    game.code.entries = {{"first", 0}, {"second", 1}};
    // The new variable takes over the occurrence at 20 from the second one, which is left with
    // none but must keep its 12-byte record. The third record therefore starts at 24, with its
    // count at 28 and its first occurrence at 32.
    game.variables->list.push_back({"third", 0, 0, {{0, 20}}});
    game.variables->list[1].occurrences.clear();
    game.functions[0].occurrences = {{1, 0}};
    FileView file{WriteDataFile(game)};
    uint32_t code = file.Chunk("CODE");
    uint32_t first = file.Item(code, 0);
    EXPECT_EQ(file.U32(first + 4), 28u);
    EXPECT_EQ(file.U32(first + 8), withOperand);
    uint32_t block = first + 8;

    uint32_t vari = file.Chunk("VARI");
    EXPECT_EQ(file.ChunkLength("VARI"), 3u * 12);
    EXPECT_EQ(file.TextAt(vari), "speed");
    EXPECT_EQ(FollowChain(file, file.U32(vari + 4), file.U32(vari + 8), 4, 0x1FFFFFFF), (std::vector<uint32_t>{block, block + 12}));
    EXPECT_EQ(FollowChain(file, file.U32(vari + 28), file.U32(vari + 32), 4, 0x1FFFFFFF), (std::vector<uint32_t>{block + 20}));

    // In this format there is no count before the record and no word after it, and the chain
    // starts at the instruction, not at its operand word.
    uint32_t func = file.Chunk("FUNC");
    EXPECT_EQ(file.ChunkLength("FUNC"), 12u);
    EXPECT_EQ(file.U32(func + 8), file.Item(code, 1) + 8);
}

TEST(StrgLayout, EntriesStartWithTheLengthAndReferencesPointAtTheText)
{
    Game game = MinimalGame();
    game.strings = {"second", "first"};
    FileView file{WriteDataFile(game)};
    uint32_t strg = file.Chunk("STRG");
    ASSERT_EQ(file.U32(strg), 6u);
    EXPECT_EQ(file.Text(file.Item(strg, 0) + 4), "second");
    EXPECT_EQ(file.Text(file.Item(strg, 1) + 4), "first");
    EXPECT_EQ(file.U32(file.Chunk("GEN8") + 40), file.Item(strg, 2) + 4);
    // With length word and terminator, "second" takes 4 + 6 + 1 = 11 bytes, so a padding byte is
    // needed before the next entry.
    for (uint32_t i = 0; i < 6; ++i) EXPECT_EQ(file.Item(strg, i) % 4, 0u);
}

TEST(TextureLayout, EntriesAndPagesHoldTheirFieldsAndThePngDecodesToThePixels)
{
    Game game = RichGame();
    game.texturePageEntries.push_back({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 1});
    FileView file{WriteDataFile(game)};
    uint32_t tpag = file.Chunk("TPAG");
    ASSERT_EQ(file.U32(tpag), 3u);
    EXPECT_EQ(file.Item(tpag, 1) - file.Item(tpag, 0), 24u);
    uint32_t entry = file.Item(tpag, 2);
    for (int16_t i = 0; i < 11; ++i) EXPECT_EQ(file.Read<int16_t>(entry + 2 * i), i < 10 ? i + 1 : 1);

    uint32_t txtr = file.Chunk("TXTR");
    ASSERT_EQ(file.U32(txtr), 2u);
    uint32_t external = file.Item(txtr, 1);
    EXPECT_EQ(file.U32(external + 8), 0u);
    EXPECT_EQ(file.U32(external + 12), 256u);
    EXPECT_EQ(file.U32(external + 16), 128u);
    EXPECT_EQ(file.U32(external + 20), 3u);
    EXPECT_EQ(file.U32(external + 24), 0u);

    uint32_t page = file.Item(txtr, 0);
    EXPECT_EQ(file.U32(page + 12), 2u);
    uint32_t size = file.U32(page + 8);
    uint32_t data = file.U32(page + 24);
    ASSERT_GT(size, 8u);
    png_image image{};
    // libpng checks the version in the begin call, so it is set first. The format is set after
    // that call, which overwrites it with the file's own; PNG_IMAGE_SIZE depends on it and gives 2
    // * 2 * 4 = 16 bytes.
    image.version = PNG_IMAGE_VERSION;
    ASSERT_TRUE(png_image_begin_read_from_memory(&image, file.image.data() + data, size)) << image.message;
    image.format = PNG_FORMAT_RGBA;
    EXPECT_EQ(image.width, 2u);
    EXPECT_EQ(image.height, 2u);
    std::vector<uint8_t> pixels(PNG_IMAGE_SIZE(image));
    ASSERT_TRUE(png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) << image.message;
    EXPECT_EQ(pixels, Pixels(2, 2));
}

TEST(OptnLayout, DataStartsOnAnEightByteBoundaryWhateverTheTextsBefore)
{
    // With length word, terminator and rounding up to 4, these names take 8, 8, 12 and 16 bytes.
    // Some differ by only 4, so a chunk aligned to 4 alone could miss the boundary.
    for (const char* project : {"A", "AB", "ABCDE", "ABCDEFGH"}) {
        Game game = RichGame();
        game.header.projectName = project;
        FileView file{WriteDataFile(game)};
        uint32_t options = file.Chunk("OPTN");
        EXPECT_EQ(options % 8, 0u) << project;
        EXPECT_LT(file.I32(options), 0);
        EXPECT_EQ(file.U32(options + 4), 2u);
        EXPECT_EQ(file.Read<uint64_t>(options + 8), OptionAudioOn | OptionShowCursor);
        EXPECT_EQ(file.I32(options + 16), 100);
        EXPECT_EQ(file.U32(options + 20), 0xFFFFFFu);
        ASSERT_EQ(file.U32(options + 60), 2u);
        EXPECT_EQ(file.TextAt(options + 64), "@@SleepMargin");
        EXPECT_EQ(file.TextAt(options + 76), "3");
    }
}

TEST(ListChunks, LangExtnScptGlobVlenAndFeatHoldTheirRecords)
{
    FileView file{WriteDataFile(RichGame())};
    uint32_t lang = file.Chunk("LANG");
    EXPECT_EQ(file.U32(lang + 4), 2u);
    EXPECT_EQ(file.U32(lang + 8), 2u);
    EXPECT_EQ(file.TextAt(lang + 16), "bye");
    // The second text id ends at 20. Each language then takes 16 bytes with its second text in the
    // last word, so this one is at 20 + 16 + 12 = 48.
    EXPECT_EQ(file.TextAt(lang + 20 + 16 + 12), "Tschüss");

    uint32_t extn = file.Chunk("EXTN");
    ASSERT_EQ(file.U32(extn), 2u);
    // An absent entry keeps its slot as offset 0, so the indices of later entries do not shift.
    // SCPT item 1 below follows the same rule.
    EXPECT_EQ(file.Item(extn, 0), 0u);
    uint32_t package = file.Item(extn, 1);
    EXPECT_EQ(file.TextAt(package + 4), "Tools");
    uint32_t fileRecord = file.Item(file.U32(package + 12), 0);
    EXPECT_EQ(file.TextAt(fileRecord + 8), "tools_init");
    uint32_t function = file.Item(fileRecord + 16, 0);
    EXPECT_EQ(file.U32(function + 4), 3u);
    EXPECT_EQ(file.TextAt(function + 16), "add");
    EXPECT_EQ(file.U32(function + 20), 2u);
    uint32_t option = file.Item(file.U32(package + 16), 0);
    EXPECT_EQ(file.TextAt(option + 4), "VHJ1ZQ==");

    uint32_t scpt = file.Chunk("SCPT");
    ASSERT_EQ(file.U32(scpt), 3u);
    EXPECT_EQ(file.Item(scpt, 1), 0u);
    EXPECT_EQ(file.TextAt(file.Item(scpt, 2)), "vsl_Script_third");
    EXPECT_EQ(file.U32(file.Item(scpt, 2) + 4), 0x80000001u);

    EXPECT_EQ(file.ChunkLength("GLOB"), 12u);
    EXPECT_EQ(file.U32(file.Chunk("GLOB") + 8), 5u);
    EXPECT_EQ(file.U32(file.Chunk("VLEN") + 4), 6u);
    EXPECT_EQ(file.TextAt(file.Chunk("FEAT") + 8), "sequences");
}

TEST(RoomLayout, ListsRecordsAndEveryLayerType)
{
    Game game = RichGame();
    Room& room = *game.rooms[0];
    room.layers.push_back(Layer{.name = "Back", .id = 2, .depth = 100, .content = LayerBackground{.sprite = 4, .colour = 0x80FF0000}});
    room.layers.push_back(Layer{.name = "Tiles", .id = 3, .content = LayerTilemap{.tileset = 0, .width = 2, .height = 3, .cells = {1, 2, 3, 4, 5, 6}}});
    room.layers.push_back(Layer{.name = "Assets", .id = 4, .content = LayerAssets{.tiles = std::vector<RoomTile>{RoomTile{.x = 8}},
        .sprites = std::vector<LayerSprite>{LayerSprite{.name = "sprite", .sprite = 2}}}});
    room.layers.push_back(Layer{.name = "Blur", .id = 5, .effectType = "blur",
        .effectProperties = {{0, "radius", "2"}, {1, "colour", "#FF0000FF"}, {1, "colour", "#00FF00FF"}, {2, "texture", "noise.png"}},
        .content = LayerEffect{}});
    room.layers.push_back(Layer{.name = "Empty", .id = 6, .content = LayerEmpty{7}});
    FileView file{WriteDataFile(game)};
    uint32_t rooms = file.Chunk("ROOM");
    uint32_t record = file.Item(rooms, 0);
    EXPECT_EQ(file.Read<int16_t>(record + 38), 2);
    EXPECT_EQ(file.F32(record + 84), 0.1f);
    uint32_t layers = file.U32(record + 88);
    ASSERT_EQ(file.U32(layers), 6u);

    uint32_t back = file.Item(layers, 1);
    EXPECT_EQ(file.I32(back + 8), 1);
    EXPECT_EQ(file.I32(back + 12), 100);
    // Without effect properties a layer's content starts at +48, right after the property count.
    // In the effect layer below, 12-byte properties start there.
    EXPECT_EQ(file.I32(back + 48 + 8), 4);
    EXPECT_EQ(file.U32(back + 48 + 24), 0x80FF0000u);

    uint32_t tiles = file.Item(layers, 2);
    EXPECT_EQ(file.I32(tiles + 8), 4);
    EXPECT_EQ(file.I32(tiles + 48 + 4), 2);
    EXPECT_EQ(file.U32(tiles + 48 + 12 + 5 * 4), 6u);

    uint32_t assets = file.Item(layers, 3);
    EXPECT_EQ(file.I32(file.Item(file.U32(assets + 48), 0)), 8);
    EXPECT_EQ(file.TextAt(file.Item(file.U32(assets + 52), 0)), "sprite");
    EXPECT_EQ(file.U32(assets + 56), 0u);

    uint32_t blur = file.Item(layers, 4);
    EXPECT_EQ(file.I32(blur + 8), 6);
    EXPECT_EQ(file.TextAt(blur + 40), "blur");
    ASSERT_EQ(file.U32(blur + 44), 4u);
    // Properties with a repeated name are both kept, and their name words refer to the same
    // string.
    EXPECT_EQ(file.U32(blur + 48 + 12 + 4), file.U32(blur + 48 + 24 + 4));
    EXPECT_EQ(file.TextAt(blur + 48 + 36 + 8), "noise.png");
    EXPECT_EQ(file.I32(file.Item(layers, 5) + 8), 7);

    uint32_t legacy = file.Item(rooms, 1);
    EXPECT_EQ(file.Read<int16_t>(legacy + 38), 1);
    EXPECT_EQ(file.TextAt(legacy + 4), "Second");
    EXPECT_EQ(file.I32(file.Item(file.U32(legacy + 40), 0) + 8), 0);
    EXPECT_EQ(file.I32(file.Item(file.U32(legacy + 44), 0) + 12), 640);
    uint32_t instance = file.Item(file.U32(legacy + 48), 0);
    EXPECT_EQ(file.I32(instance + 12), 100002);
    EXPECT_EQ(file.I32(instance + 16), 8);
    EXPECT_EQ(file.I32(file.Item(file.U32(legacy + 52), 0) + 20), 16);
    // The layer list's offset is the last word of the 92-byte record. Another 20 bytes of lists
    // come first, so the layers start 112 bytes after the record.
    EXPECT_EQ(file.U32(record + 88) - record, 92u + 4 + 4 + 8 + 4);  // the lists follow the record
}

namespace {

// The tags of a file's chunks in file order.
std::vector<std::string> ChunkTags(const FileView& file)
{
    std::vector<std::string> tags;
    // Starts after the file's 8-byte outer header. Each step adds 8 for tag and length, so a
    // chunk's length must include any padding before the next tag.
    for (uint32_t at = 8; at < file.image.size(); at += 8 + file.U32(at + 4)) {
        tags.emplace_back(reinterpret_cast<const char*>(file.image.data() + at), 4);
    }
    return tags;
}

}  // namespace

TEST(ChunkLast, TheChunkMovesToTheEndOfAFileThatStaysValid)
{
    const std::vector<std::string> usual = ChunkTags(FileView{WriteDataFile(RichGame())});
    for (const char* tag : {"STRG", "OPTN", "VARI", "FUNC", "OBJT"}) {
        FileView file{WriteDataFileWithChunkLast(RichGame(), tag)};
        const std::optional<DataFileFault> fault = ValidateDataFile(file.image);
        EXPECT_FALSE(fault) << tag << ": " << (fault ? fault->Message() : "");
        std::vector<std::string> moved = usual;
        // Taking the tag out and adding it at the end makes the comparison demand that all other
        // chunks keep their usual order.
        std::erase(moved, tag);
        moved.push_back(tag);
        EXPECT_EQ(ChunkTags(file), moved);
        EXPECT_EQ(file.Chunk(tag) % (tag == std::string("OPTN") ? 8 : 4), 0u) << tag;
    }
}
