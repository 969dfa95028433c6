/*
 * Damages sound files so that two records or bytecode chains claim the same bytes, or a count,
 * index, version or chunk order is wrong, and checks that the validator says where. A table pairs
 * each damage with the start and a part of the expected message, and one parameterized test writes
 * the case's game, patches the image and validates it. The helpers at the top walk the file's own
 * offsets to the word to patch, so they must run while the lists on their way are still intact.
 * The last test concerns a conflict the writer itself refuses.
 */
#include "tools/datafile/file_view.h"
#include "tools/datafile/rich_game.h"

#include "datafile/writer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

using namespace datafile;

namespace {

// Gives the file offset of a room's record, not its index, by reading the room's slot in the
// chunk's list.
uint32_t Room(const FileView& file, uint32_t index)
{
    return file.Item(file.Chunk("ROOM"), index);
}

uint32_t InstanceList(const FileView& file, uint32_t room)
{
    // The word at +48 is the file offset of a list: a count, then one record offset per instance.
    return file.U32(Room(file, room) + 48);
}

uint32_t CodeBlock(const FileView& file, uint32_t entry)
{
    uint32_t record = file.Item(file.Chunk("CODE"), entry);
    // The field at +12 counts from its own position, not from the start of the file, and is read
    // signed so that the bytecode may lie before the record. With a record at 100 and -60 in the
    // field, the block starts at 100 + 12 - 60 = 52.
    return record + 12 + file.I32(record + 12);
}

// Overwrites just the four tag bytes. Lengths and contents stay where they are, so the file can
// still be walked chunk by chunk while a chunk's data now appears under another name.
void RenameChunk(FileView& file, const char* from, const char* to)
{
    // Chunk() gives the start of the data, and the tag stands 8 bytes before it, ahead of the
    // length word.
    std::memcpy(file.image.data() + file.Chunk(from) - 8, to, 4);
}

// The rich game whose first room also has an asset layer with two tiles, sprites and sequences.
Game LayeredGame()
{
    Game game = RichGame();
    // The minimal room already has its instances layer, so this one becomes layer 1. Two tiles,
    // sprites and sequences each are the least that lets slot 1 repeat slot 0.
    game.rooms[0]->layers.push_back(Layer{.name = "Assets", .id = 2, .content = LayerAssets{
        .tiles = std::vector<RoomTile>(2), .sprites = std::vector<LayerSprite>{{.name = "a"}, {.name = "b"}},
        .sequences = std::vector<LayerSequence>{{.name = "c"}, {.name = "d"}}}});
    return game;
}

uint32_t LayerList(const FileView& file)
{
    return file.U32(Room(file, 0) + 88);
}

// Asset list `kind` (0 tiles, 1 sprites, 2 sequences) of the asset layer.
uint32_t AssetList(const FileView& file, uint32_t kind)
{
    // The three list offsets stand side by side in the layer record: tiles at +48, sprites at +52,
    // sequences at +56.
    return file.U32(file.Item(LayerList(file), 1) + 48 + 4 * kind);
}

// Points slot 1 of the list at `list` where slot 0 points.
void ShareFirst(FileView& file, uint32_t list)
{
    // A list is a count followed by its slots, so slot 0 is at +4 and slot 1 at +8. The record
    // slot 1 used to name stays in the file but is no longer listed.
    file.Put(list + 8, file.Item(list, 0));
}

// A case uses RichGame unless it names another game, which the layer cases do because the rich
// game has no asset layer.
struct SharedRecordCase {
    const char* name;
    std::function<void(FileView&)> damage;
    const char* where;    // chunk and record, as the message starts
    const char* problem;  // a part of the message
    Game (*game)() = RichGame;
};

// VARI entries start at +12 and take 20 bytes, with the occurrence count at +12 and the first
// occurrence at +16 of each, so + 12 + 20 + 16 is the first occurrence of variable 1. Chunk swaps
// go through the tag XXXX, because with two chunks of the same tag the next lookup could not tell
// them apart. The overlap cases aim into the middle of a record, which comparing start offsets
// alone would not catch.
const SharedRecordCase sharedRecordCases[] = {
    {"TexturePageEntryListedTwice",
        [](FileView& file) { file.Put(file.Chunk("TPAG") + 8, file.Item(file.Chunk("TPAG"), 0)); },
        "TPAG, entry 1: field entry", "and TPAG, entry 0 (field entry"},
    {"InstanceRecordInTwoRooms",
        [](FileView& file) { file.Put(InstanceList(file, 1) + 4, file.Item(InstanceList(file, 0), 0)); },
        "ROOM, room 1, instance 0: field instance record", "and ROOM, room 0, instance 0 (field instance record"},
    {"InstanceListSharedByTwoRooms",
        [](FileView& file) { file.Put(Room(file, 1) + 48, InstanceList(file, 0)); },
        "ROOM, room 1, instance 0: field instance record", "the loader rewrites these bytes in place"},
    {"RoomRecordListedTwice",
        [](FileView& file) { file.Put(file.Chunk("ROOM") + 8, Room(file, 0)); },
        "ROOM, room 1: field room record", "reaches them too"},
    {"TwoVariablesThroughOneWord",
        [](FileView& file) { file.Put(file.Chunk("VARI") + 12 + 20 + 16, CodeBlock(file, 0)); },
        "VARI, variable 1: field occurrence 0", "VARI, variable 0 (field occurrence 0"},
    {"FunctionChainOnAVariableWord",
        [](FileView& file) { file.Put(file.Chunk("FUNC") + 12, CodeBlock(file, 0) + 4); },
        "FUNC, function 0: field occurrence 0", "VARI, variable 0"},
    {"VariableOccurrenceOutsideTheBytecode",
        [](FileView& file) { file.Put(file.Chunk("VARI") + 12 + 20 + 16, file.Chunk("ROOM")); },
        "VARI, variable 1: field occurrence 0", "outside every bytecode block of CODE"},
    {"ChainLeadingOutOfTheFile",
        [](FileView& file) { file.Put(CodeBlock(file, 0) + 4, variableOperand | 0x07FFFFF0); },
        "VARI, variable 0: field occurrence 1", "outside the file"},
    {"OccurrenceCountBeyondTheChain",
        [](FileView& file) { file.Put(file.Chunk("VARI") + 12 + 20 + 12, 2); },
        "VARI, variable 1: field occurrence 1", "reaches them too"},
    {"OverlappingInstanceRecords",
        [](FileView& file) { file.Put(InstanceList(file, 1) + 4, file.Item(InstanceList(file, 0), 0) + 20); },
        "ROOM, room 1, instance 0: field instance record", "and ROOM, room 0, instance 0"},
    {"InstanceRecordOverlappingItsRoomRecord",
        [](FileView& file) { file.Put(InstanceList(file, 1) + 4, Room(file, 1) + 40); },
        "ROOM, room 1, instance 0: field instance record", "and ROOM, room 1 (field room record"},
    {"TexturePageIndexPastThePages",
        [](FileView& file) { file.Put(file.Item(file.Chunk("TPAG"), 1) + 20, 2); },
        "TPAG, entry 1: field texture page", "names page 2, but TXTR holds 2 pages"},
    {"PageDataTooShortToTellItsFormat",
        [](FileView& file) { file.Put(file.Item(file.Chunk("TXTR"), 0) + 8, 4); },
        "TXTR, page 0: field data size", "4 bytes are too few"},
    {"EventWithoutActions",
        [](FileView& file) {
            // Object 1 is obj_child. Its list of event types starts at +84 and is indexed by type,
            // and each slot leads to a list of events.
            uint32_t object = file.Item(file.Chunk("OBJT"), 1);
            // Inner Item: the event list of type 0. Outer Item: its first event, whose action
            // count is at +4.
            file.Put(file.Item(file.Item(object + 84, 0), 0) + 4, 0);
        },
        "OBJT, object 1, event type 0, event 0: field action count", "the loader reads the first action"},
    {"CodeEntriesSharingBytecodeWithDifferentLengths",
        [](FileView& file) { file.Put(file.Item(file.Chunk("CODE"), 1) + 4, 16); },
        "CODE, entry 1: field length", "16 differs from the 28 bytes of another entry"},
    {"StartOffsetInsideAnInstruction",
        [](FileView& file) { file.Put(file.Item(file.Chunk("CODE"), 1) + 16, 6); },
        "CODE, entry 1: field start offset", "is not an instruction boundary"},
    {"OperandPastTheBytecode",
        [](FileView& file) { file.Put(file.Item(file.Chunk("CODE"), 2) + 4, 4); },
        "CODE, entry 2: field instruction", "operand of the word at +0 runs past the bytecode's 4 bytes"},
    {"TxtrBeforeTpag", [](FileView& file) { RenameChunk(file, "TXTR", "XXXX"); RenameChunk(file, "TPAG", "TXTR"); RenameChunk(file, "XXXX", "TPAG"); },
        "TXTR: field tag", "comes before TPAG"},
    {"VariBeforeGen8", [](FileView& file) { RenameChunk(file, "VARI", "XXXX"); RenameChunk(file, "GEN8", "VARI"); RenameChunk(file, "XXXX", "GEN8"); },
        "VARI: field tag", "comes before GEN8"},
    {"UnknownOptionsLayoutVersion", [](FileView& file) { file.Put(file.Chunk("OPTN") + 4, 3); },
        "OPTN: field layout version", "only version 2 is read"},
    {"LanguagesLargerThanTheChunk", [](FileView& file) { file.Put(file.Chunk("LANG") + 4, 50); },
        "LANG: field language count", "50 languages of 16 bytes do not fit"},
    {"LayerListedTwice", [](FileView& file) { ShareFirst(file, LayerList(file)); },
        "ROOM, room 0, layer 1: field layer record", "each layer record from one slot only, and ROOM, room 0, layer 0 (field layer record", LayeredGame},
    {"LayerTileListedTwice", [](FileView& file) { ShareFirst(file, AssetList(file, 0)); },
        "ROOM, room 0, layer 1, tile 1: field tile record", "each layer tile record from one slot only, and ROOM, room 0, layer 1, tile 0", LayeredGame},
    {"LayerSpriteListedTwice", [](FileView& file) { ShareFirst(file, AssetList(file, 1)); },
        "ROOM, room 0, layer 1, sprite 1: field sprite record", "and ROOM, room 0, layer 1, sprite 0", LayeredGame},
    {"LayerSequenceOverlappingAnother", [](FileView& file) { file.Put(AssetList(file, 2) + 8, file.Item(AssetList(file, 2), 0) + 8); },
        "ROOM, room 0, layer 1, sequence 1: field sequence record", "and ROOM, room 0, layer 1, sequence 0", LayeredGame},
    {"ObjectListedTwice", [](FileView& file) { ShareFirst(file, file.Chunk("OBJT")); },
        "OBJT, object 1: field object record", "each object record from one slot only, and OBJT, object 0 (field object record"},
    {"EventListedTwice",
        [](FileView& file) { ShareFirst(file, file.Item(file.Item(file.Chunk("OBJT"), 1) + 84, 3)); },
        "OBJT, object 1, event type 3, event 1: field event record", "and OBJT, object 1, event type 3, event 0 (field event record"},
};

// Needs no set-up of its own, since each test builds a fresh image from its case.
class SharedOrBrokenRecord : public testing::TestWithParam<SharedRecordCase> {};

}  // namespace

TEST_P(SharedOrBrokenRecord, IsRefused)
{
    const SharedRecordCase& c = GetParam();
    // A case's offsets are looked up in this very image, so changes to the rich game move them
    // along. Indices and the sizes quoted in the messages do not follow by themselves.
    FileView file{WriteDataFile(c.game())};
    c.damage(file);
    std::optional<DataFileFault> fault = ValidateDataFile(file.image);
    ASSERT_TRUE(fault);
    std::string message = fault->Message();
    // Searching backwards from position 0 can match only at the very start, so this tests for a
    // prefix. The damage must be reported at the expected record, not just mentioned somewhere.
    EXPECT_EQ(message.rfind(c.where, 0), 0u) << message;
    EXPECT_NE(message.find(c.problem), std::string::npos) << message;
}

INSTANTIATE_TEST_SUITE_P(Table, SharedOrBrokenRecord, testing::ValuesIn(sharedRecordCases), [](const auto& info) { return std::string(info.param.name); });

TEST(SharedOrBrokenRecord, OlderBytecodeInstructionWordsCannotBePatchedByAChain)
{
    Game game = RichGame();
    game.header.formatVersion = 14;
    // Replaces the three entries by one per block, leaving out the one that starts inside block 0.
    game.code.entries = {{"first", 0}, {"second", 1}};
    // The rich game has two variables, so this is variable 2, the number the message must give.
    game.variables->list.push_back({"third", 0, 0, {{0, 4}}});
    // Moved from the operand word at +4 to the instruction at +0, so that the conflict reported is
    // the third variable's.
    game.functions[0].occurrences = {{1, 0}};
    // The chain word of an occurrence at +4 is the instruction word at +8.
    try {
        WriteDataFile(game);
        FAIL() << "written";
    } catch (const std::invalid_argument& error) {
        // Both sides of the conflict are checked: the chain that would write the word and the code
        // entry whose instruction it is.
        EXPECT_NE(std::string(error.what()).find("VARI, variable 2: field occurrence 0"), std::string::npos) << error.what();
        EXPECT_NE(std::string(error.what()).find("CODE, entry 0 (field instruction"), std::string::npos) << error.what();
    }
}
