// Damaged game data files, each refused with a message naming what is wrong. The builder refuses
// to write most of them, so they are made by patching the bytes of sound ones.
#include "shell/datafile/loader_test_support.h"

#include <cstdio>
#include <cstring>
#include <functional>


namespace {

// Writes sound data files, damages one detail in each and checks that the load stops at the
// expected stage with the expected message. CodeGame supplies a game with code, variables,
// functions, languages and texture entries for damage the minimal game has no room for. Each row
// of the table pairs a damage function with its stage, and one parameterised test runs them all.
// Separate tests cover unknown functions, missing or unreadable paths, the headless case and a
// byte-swapped header.
Game CodeGame(uint8_t version)
{
    Game game = MinimalGame();
    game.header.formatVersion = version;
    // The first block holds two instructions with operands at bytes 0 and 8, which are the two
    // occurrences of "speed" below. The second block holds the one call.
    game.code.blocks = {Bytecode({WithOperand, KindBits, WithOperand, KindBits}), Bytecode({WithOperand, 0})};
    game.code.entries = {{"first", 0, 0}, {"second", 1, 0}};
    game.variables = Variables{.list = {{"speed", -1, 100000, {{0, 0}, {0, 8}}}, {"hp", -1, 100001, {}}, {"mp", -1, 100002, {}}}};
    // From version 15 the call's occurrence is the operand word at byte 4; before that it is the
    // instruction word at byte 0.
    game.functions = {{"test_message", {{1, version >= 15 ? 4u : 0u}}}};
    game.globalInitCodes = {1};
    game.features = {"layers", "sequences"};
    game.options = datafile::Options{};
    game.languages = datafile::Languages{.entryIds = {"hello"}, .languages = {{"English", "GB", {"Hello"}}}};
    game.texturePageEntries = {{.page = 0}};
    game.texturePages = {TexturePage{.width = 4, .height = 4}};
    return game;
}

// Matches the lowercase form with 0x that the messages use. The longest text, ten characters and
// the NUL, fits the buffer.
std::string Hex(uint32_t value)
{
    char text[16];
    std::snprintf(text, sizeof text, "0x%x", value);
    return text;
}

// Header means that the first pass already refuses the file. Process means that the header pass
// succeeds and the later chunk pass fails.
enum class FailsIn { Header, Process };

struct BrokenFileCase {
    const char* name;
    uint8_t version;  // 0: the minimal game
    // The message is built by the damage function because many positions depend on where the
    // builder placed the chunk.
    FailsIn stage;
    // Damages the image and answers the message expected for it.
    std::function<std::string(Image&)> damage;
};

// Offsets in the minimal file: GEN8 data at 16, STRG data at 204, ROOM's header at 380; 620 bytes.
const BrokenFileCase brokenFiles[] = {
    {"FormSizeMismatch", 0, FailsIn::Header, [](Image& image) {
         // The FORM size leaves out its own 8-byte header, so the 620-byte file should say 612.
         PutU32(image, 4, 600);
         return std::string("Error attempting to load wad file with unexpected size 612 szFORM 600\n");
     }},
    {"NotAForm", 0, FailsIn::Header, [](Image& image) {
         std::memcpy(image.data(), "RIFF", 4);
         return std::string("Bad game data file: FORM: tag at 0x0: is \"RIFF\", not \"FORM\"\n");
     }},
    {"ShorterThanTheFormHeader", 0, FailsIn::Header, [](Image& image) {
         image.resize(6);
         return std::string("FORM: header at 0x0: the file has 6 bytes, fewer than the FORM header's 8\n");
     }},
    {"ChunkRunningPastTheEnd", 0, FailsIn::Header, [](Image& image) {
         // The length field follows ROOM's tag at 380, so it sits at 384, or 0x180. Data starts at
         // 388, which leaves 620 - 388 = 232 bytes, or 0xe8.
         PutU32(image, 384, 5000);
         return std::string("Bad game data file: ROOM: length at 0x180: 5000 exceeds the file (0xe8 bytes left)\n");
     }},
    {"TruncatedChunkHeader", 0, FailsIn::Header, [](Image& image) {
         // Adds four bytes after the last chunk, at 620 or 0x26c.
         image.resize(624);
         // Without this the FORM size check would refuse the file before the stray bytes were
         // reached.
         FixFormSize(image);
         return std::string("FORM: chunk header at 0x26c: 4 bytes are left, fewer than a chunk header's 8\n");
     }},
    {"RepeatedTag", 0, FailsIn::Header, [](Image& image) {
         // The new chunk lands at the old end, 0x26c. The first STRG header is 8 bytes before its
         // data at 204, so at 196 or 0xc4.
         AppendChunk(image, "STRG", {0, 0, 0, 0});
         return std::string("STRG: tag at 0x26c: appears a second time (first at 0xc4)\n");
     }},
    {"TextReferencePastTheEnd", 0, FailsIn::Header, [](Image& image) {
         // The project name's reference is at 16 + 40 = 56, or 0x38.
         PutU32(image, 16 + 40, 0x10000);
         return std::string("GEN8: project name at 0x38: text reference 0x10000 lies past the end of the file (0x26c bytes)\n");
     }},
    {"TextWithoutNul", 0, FailsIn::Header, [](Image& image) {
         // Overwrites the file's last four bytes, so a text starting at 616, or 0x268, reaches the
         // end without a NUL.
         std::memcpy(image.data() + 616, "xxxx", 4);
         PutU32(image, 16 + 40, 616);
         return std::string("GEN8: project name at 0x38: the text at 0x268 has no NUL before the end of the file\n");
     }},
    {"RoomOrderCountLargerThanTheHeader", 0, FailsIn::Header, [](Image& image) {
         // The count sits at 16 + 128 = 144, or 0x90. 1000 entries would need 4000 bytes, far more
         // than the whole file.
         PutU32(image, 16 + 128, 1000);
         return std::string("GEN8: room order count at 0x90: 1000 elements of 4 bytes do not fit");
     }},
    {"StringEntryOutsideItsChunk", 0, FailsIn::Header, [](Image& image) {
         // The first entry's offset follows the count. 16 is inside the file but belongs to GEN8,
         // so a check against the file size alone would let it pass.
         PutU32(image, 204 + 4, 16);
         return std::string("STRG: entry 0 at 0x10: 4 bytes at 0x10 lie outside the data of chunk STRG");
     }},
    {"ZeroFeatureText", 17, FailsIn::Process, [](Image& image) {
         // The count and feature 0 take the first 8 bytes, so this clears the reference of feature
         // 1.
         PutU32(image, ChunkOf(image, "FEAT").data + 8, 0);
         return "FEAT, feature 1: text at " + Hex(ChunkOf(image, "FEAT").data + 8) + ": is 0, but a text is required\n";
     }},
    {"CodeIdCountLargerThanTheChunk", 17, FailsIn::Process, [](Image& image) {
         const uint32_t glob = ChunkOf(image, "GLOB").data;
         // The chunk holds its count and one id, hence the 0x4 bytes left.
         PutU32(image, glob, 1000);
         return "GLOB: count at " + Hex(glob) + ": 1000 elements of 4 bytes do not fit in the 0x4 bytes left in the chunk\n";
     }},
    {"VariableChainLeavingTheFile", 17, FailsIn::Header, [](Image& image) {
         // Records start 12 bytes into VARI, and a record's first occurrence is 16 bytes into it.
         // The operand lies 4 bytes past the occurrence, so 0xffffff00 leads to 4294967044.
         PutU32(image, ChunkOf(image, "VARI").data + 12 + 16, 0xFFFFFF00);
         return std::string("VARI, variable 0: occurrence 0 at 0xffffff00: the chain leads to 4294967044, outside the file\n");
     }},
    {"VariableChainLeavingTheCode", 17, FailsIn::Header, [](Image& image) {
         // The word checked is the operand after the instruction at 16, so 16 + 4 = 0x14, which is
         // inside the file but outside CODE.
         PutU32(image, ChunkOf(image, "VARI").data + 12 + 16, 16);
         return "VARI, variable 0: occurrence 0 at 0x14: 4 bytes at 0x14 lie outside the data of chunk CODE";
     }},
    {"VariableChainLoopingBack", 17, FailsIn::Header, [](Image& image) {
         const uint32_t record = ChunkOf(image, "VARI").data + 12;
         const uint32_t first = GetU32(image, record + 16);
         // Raises the count from 2 to 3 so that the chain is followed once more after the second
         // occurrence.
         PutU32(image, record + 12, 3);
         // The low 28 bits of an operand hold the signed distance to the next occurrence. The
         // second one is at first + 8, so -8 leads back to first, whose operand at first + 4 was
         // rewritten already.
         PutU32(image, first + 8 + 4, KindBits | (uint32_t(-8) & 0x0FFFFFFF));
         return "VARI, variable 0: occurrence 2 at " + Hex(first + 4) + ": the word at " + Hex(first + 4) +
                " overlaps a word rewritten before\n";
     }},
    {"OlderVariableChainLeavingTheCode", 14, FailsIn::Header, [](Image& image) {
         // In version 14 the records start at the chunk's data without the 12 bytes before them,
         // and the first occurrence is 8 bytes into the record. The operand rule is the same: 200
         // + 4 = 204, or 0xcc.
         PutU32(image, ChunkOf(image, "VARI").data + 8, 200);
         return "VARI, variable 0: occurrence 0 at 0xcc: 4 bytes at 0xcc lie outside the data of chunk CODE";
     }},
    {"FunctionChainLeavingTheCode", 17, FailsIn::Process, [](Image& image) {
         const uint32_t func = ChunkOf(image, "FUNC").data;
         // The first occurrence of function 0, after the chunk's count, the name and the
         // occurrence count. In version 17 it points at the operand itself, so the message gives
         // 0x10 with nothing added.
         PutU32(image, func + 12, 16);
         return "FUNC, function 0: occurrence 0 at 0x10: 4 bytes at 0x10 lie outside the data of chunk CODE";
     }},
    {"FunctionCountLargerThanTheChunk", 17, FailsIn::Process, [](Image& image) {
         PutU32(image, ChunkOf(image, "FUNC").data, 2);
         return std::string("elements of 12 bytes do not fit");
     }},
    {"OptionsOfAnotherLayoutVersion", 17, FailsIn::Process, [](Image& image) {
         const uint32_t optn = ChunkOf(image, "OPTN").data;
         PutU32(image, optn + 4, 3);
         return "OPTN: layout version at " + Hex(optn + 4) + ": is 3; only version 2 is read\n";
     }},
    {"TooManyLanguages", 17, FailsIn::Process, [](Image& image) {
         const uint32_t lang = ChunkOf(image, "LANG").data;
         PutU32(image, lang + 4, 1000);
         return "LANG: language count at " + Hex(lang + 4) + ": 1000 languages of 12 bytes do not fit in the chunk\n";
     }},
    {"TexturePageEntryOutsideItsChunk", 17, FailsIn::Process, [](Image& image) {
         const uint32_t tpag = ChunkOf(image, "TPAG").data;
         // Points entry 0 at GEN8's data: inside the file, but not inside TPAG.
         PutU32(image, tpag + 4, 16);
         return "TPAG, entry 0: offset at " + Hex(tpag + 4) + ": record of 22 bytes at 0x10 lies outside the chunk's data";
     }},
    {"OlderBytecodeOperandPastItsEnd", 14, FailsIn::Process, [](Image& image) {
         const uint32_t entry = ItemOf(image, ChunkOf(image, "CODE").data, 1);
         // Cuts the entry's length from 8 bytes to 4. The instruction remains and its operand
         // falls outside, even though the bytes are still in the file.
         PutU32(image, entry + 4, 4);
         return "CODE, entry 1: instruction at " + Hex(entry + 8) + ": the operand of the word at +0 runs past the bytecode's 4 bytes\n";
     }},
    {"UnknownChunk", 0, FailsIn::Process, [](Image& image) {
         // The number in the message is the tag read as a little-endian word: "WHAT" is
         // 0x54414857, or 1413564503.
         AppendChunk(image, "WHAT", {0, 0, 0, 0});
         return std::string("unknown Chunk WHAT:1413564503\n");
     }},
};

class BrokenFileTest : public LoaderTest, public testing::WithParamInterface<BrokenFileCase> {};

}  // namespace

TEST_P(BrokenFileTest, IsRefusedWithItsMessage)
{
    const BrokenFileCase& c = GetParam();
    // CodeGame calls test_message, and an unknown function fails the load by itself. Registering
    // it leaves the damage as the only reason to refuse the file.
    Builtin_Register("test_message", AnyBuiltin, -1);
    Image image = WriteDataFile(c.version == 0 ? MinimalGame() : CodeGame(c.version));
    const std::string message = c.damage(image);
    LoadResult result = Load(image);
    EXPECT_TRUE(result.found);
    // The header pass must succeed exactly for the rows that expect the later stage, so a damage
    // caught too early or too late fails here.
    EXPECT_EQ(result.header, c.stage == FailsIn::Process);
    EXPECT_FALSE(result.loaded);
    EXPECT_NE(result.output.find(message), std::string::npos) << result.output;
}

// Row names become test names, so they must be unique and made of characters GoogleTest accepts.
INSTANTIATE_TEST_SUITE_P(Table, BrokenFileTest, testing::ValuesIn(brokenFiles),
                         [](const testing::TestParamInfo<BrokenFileCase>& info) { return std::string(info.param.name); });

TEST_F(LoaderTest, UnknownFunctionNameIsRefused)
{
    // The game is sound; it fails only because test_message is not registered here.
    LoadResult result = Load(CodeGame(17));
    EXPECT_TRUE(result.header);
    EXPECT_FALSE(result.loaded);
    EXPECT_NE(result.output.find("Error on load\nUnable to find function test_message\n"), std::string::npos) << result.output;
}

TEST_F(LoaderTest, FormSizeMismatchFailsTheProcessPassToo)
{
    Image image = WriteDataFile(MinimalGame());
    PutU32(image, 4, 600);
    LoadResult result = Load(image);
    ASSERT_TRUE(result.found);
    EXPECT_FALSE(result.header);
    testing::internal::CaptureStdout();
    // Runs the chunk pass directly on the image the failed load left in GameData. It has to repeat
    // the size check itself and stop before it reports any chunk.
    EXPECT_FALSE(ProcessChunks(GameData.image, GameData.size));
    const std::string output = testing::internal::GetCapturedStdout();
    EXPECT_NE(output.find("unexpected size 612 szFORM 600"), std::string::npos) << output;
    EXPECT_EQ(output.find("Process Chunk"), std::string::npos);
}

TEST_F(LoaderTest, MissingFileIsReportedAndRefused)
{
    // A path that is never created, so the load fails before there are any bytes to check.
    Startup.gameDataFilePath = PathOf("absent.win");
    LoadResult result = LoadNamed();
    EXPECT_FALSE(result.found);
    EXPECT_NE(result.output.find("FAILED to load File " + PathOf("absent.win") + "\n"), std::string::npos);
    EXPECT_NE(result.output.find("Unable to find game!!: " + PathOf("absent.win") + "\n"), std::string::npos);
}

// A name that reaches something other than a readable file says what it reached, on the same line.
TEST_F(LoaderTest, AGameNameThatIsNoReadableFileSaysWhy)
{
    std::filesystem::create_directories(PathOf("a_folder.win"));
    // The three names fail in different ways: no name at all, a path that exists but is a
    // directory, and a device that supplies zeros without end and so is no ordinary file.
    const struct {
        std::string name;
        std::string line;
    } brokenFiles[] = {
        {"", "Unable to find game!!: the name is empty\n"},
        {PathOf("a_folder.win"), "Unable to find game!!: " + PathOf("a_folder.win") + " is a directory\n"},
        {"/dev/zero", "Unable to find game!!: /dev/zero cannot be read\n"},
    };
    for (const auto& c : brokenFiles) {
        SCOPED_TRACE(c.name);
        Startup.gameDataFilePath = c.name;
        LoadResult result = LoadNamed();
        EXPECT_FALSE(result.found);
        EXPECT_NE(result.output.find(c.line), std::string::npos) << result.output;
    }
}

TEST_F(LoaderTest, NoPathEndsTheLoadQuietlyWhenHeadlessAndAsksOtherwise)
{
    // No path is set in this test, so only the headless flag decides whether the load ends at once
    // or asks for a file.
    Startup.headless = true;
    LoadResult headless = LoadNamed();
    EXPECT_FALSE(headless.found);
    EXPECT_EQ(headless.output.find("Unable to find game"), std::string::npos);

    // The test runs under a video driver that shows no file dialog, so asking is the same as the
    // player cancelling.
    Startup.headless = false;
    LoadResult asked = LoadNamed();
    EXPECT_FALSE(asked.found);
    // A cancelled request must leave the path unset rather than store an empty name.
    EXPECT_FALSE(Startup.gameDataFilePath.has_value());
}

TEST_F(LoaderTest, BigEndianFormIsReportedButNotRead)
{
    Image image = WriteDataFile(MinimalGame());
    // FORM spelled backwards, as the tag looks when its four bytes are stored in the opposite
    // order. The file counts as found, but its header is refused.
    std::memcpy(image.data(), "MROF", 4);
    LoadResult result = Load(image);
    EXPECT_TRUE(result.found);
    EXPECT_NE(result.output.find("IFF wad found\n"), std::string::npos);
    EXPECT_FALSE(result.header);
}
