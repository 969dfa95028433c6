/*
 * Runs the whole load on data files built in memory and checks what it leaves behind: console
 * text, header fields, patched bytecode, name tables and kept chunks. FullGame and
 * CompiledFullGame describe the games, WriteDataFile turns them into bytes, and ChunkOf and ItemOf
 * find in those bytes the offsets that the loaded state is compared with. Builtins and the game
 * link's fill function have to be set before Load, since loading binds names against them. The
 * state is process-wide, so tests that load in a loop reset it themselves.
 */
#include "shell/datafile/loader_test_support.h"

#include "audio/engine/audio_chunks.h"
#include "audio/engine/audio_group.h"
#include "script/code/script.h"
#include "core/data_image/data_file_format.h"
#include "core/data_image/game_header.h"
#include "script/extensions/extension.h"
#include "script/instances/object_table.h"
#include "platform/system/file_system.h"
#include "rooms/rooms/room.h"
#include "shell/startup/languages.h"

#include "datafile/game.h"

#include <cstdio>
#include <cstring>
#include <regex>


namespace {

// Code, variables, functions, lists, options and languages: every chunk the loader reads itself.
Game FullGame()
{
    Game game = MinimalGame();
    // The occurrences below are pairs of block index and byte offset into these blocks. In the
    // first block the instructions with an operand stand at 0, 12 and 20, which is where the
    // variables point. The function's occurrence is the operand itself, at 4 in the second block.
    // Changing a block's words means changing these offsets too.
    game.code.blocks = {
        Bytecode({WithOperand, KindBits, PlainInstruction, WithOperand, KindBits, WithOperand, KindBits}),
        Bytecode({WithOperand, 0, PlainInstruction}),
    };
    game.code.entries = {{"first", 0, 0}, {"second", 1, 0}};
    game.variables = Variables{.globalCount = 1, .instanceCount = 2, .maxLocals = 1,
                               .list = {{"speed", -1, 100000, {{0, 0}, {0, 12}}}, {"hp", -1, 100001, {{0, 20}}}}};
    game.functions = {{"show_message", {{1, 4}}}};
    game.globalInitCodes = {4, 5};
    game.gameEndCodes = {6};
    game.features = {"layers", "sequences"};
    game.options = datafile::Options{.flags = OptionAudioOn, .constants = {{"VersionMajor", "3"}}};
    game.languages = datafile::Languages{.entryIds = {"hello"}, .languages = {{"English", "GB", {"Hello"}}}};
    game.extensions.push_back(ExtensionPackage{.name = "Tools"});
    game.scripts = {Script{"vsl_Script_first", 0}};
    game.texturePageEntries = {{.sourceWidth = 2, .page = 0}, {.sourceX = 1, .page = 0}};
    game.texturePages = {TexturePage{.width = 256, .height = 128}};
    return game;
}

// The full game as a compiled game's file has it: without bytecode, whose presence would leave the
// game link out, and so with no occurrences to rewrite.
Game CompiledFullGame()
{
    Game game = FullGame();
    game.code = {};
    for (datafile::Variable& variable : game.variables->list) variable.occurrences.clear();
    for (datafile::Function& function : game.functions) function.occurrences.clear();
    return game;
}

// Finds where an entry's instructions start in the current format. The word 12 bytes into the
// entry holds a distance counted from that word itself: with an entry at 100 and 40 stored at 112,
// the code starts at 152.
uint32_t NewerBytecode(const Image& image, uint32_t entryIndex)
{
    const uint32_t entry = ItemOf(image, ChunkOf(image, "CODE").data, entryIndex);
    return entry + 12 + GetU32(image, entry + 12);
}

// Compares a chunk descriptor the loader kept with the chunk's place in the written image. The
// tag's first four characters are read as a little-endian word, the form in which the descriptor
// holds it.
void ExpectKept(const DataChunk& kept, const Image& image, const char* tag)
{
    const ChunkLocation chunk = ChunkOf(image, tag);
    EXPECT_EQ(kept.tag, LittleEndian_Read<uint32_t>(tag)) << tag;
    EXPECT_EQ(kept.data, chunk.data) << tag;
    EXPECT_EQ(kept.length, chunk.length) << tag;
}

}  // namespace

TEST_F(LoaderTest, MinimalFilePrintsEveryStepAndKeepsItsChunks)
{
    const Image image = WriteDataFile(MinimalGame());
    LoadResult result = Load(image);
    ASSERT_TRUE(result.Succeeded()) << result.output;

    const std::string path = PathOf("data.win");
    char initialise[96];
    // The text includes the address the image was loaded at, which differs from run to run, so
    // this line can be built only after the load. The 620 is the file's size: chunk data of 180 +
    // 72 + 96 + 232 = 580 bytes, four chunk headers of 8 bytes and the 8 bytes that open the file.
    std::snprintf(initialise, sizeof initialise, "initialise everything! %p, 620\n", static_cast<void*>(GameData.image));
    const std::string expected =
        "RunnerLoadGame: " + path + "\n" +
        "RunnerLoadGame() - " + path + "\n" +
        std::string(73, '#') + "\n####!!!!$$$$$$ pwd - " + folder.string() + "/\n" + std::string(73, '#') + "\n" +
        "KWN Game launching. Game file: " + path + "\n" +
        "Checking if INIFile exists at " + PathOf("options.ini") + "\n" +
        "Reading File " + path + "\n" +
        "Loaded File " + path + "(620)\n" +
        "IFF wad found\n"
        "Get Header Information\n"
        "InitVSLFunctions\n"
        "HighScore..SavePrePend = " + FileSystem_UserDataFolder() + "/Minimal/\n" +
        "Game..Math..Graphic..Action..File..Resource..Interaction..3D..Particle..Misc..Time..DS..Sound.."
        "Physics..Gamepad..Buffers..Networking..Shaders..Kiwa..Multiplayer..Fini\n"
        "ID_STRG\n"
        "LoadGameData()\n" +
        std::string(initialise) +
        "Process Chunk: GEN8   180  (0.00MB)\n"
        "Process Chunk: STRG   72  (0.00MB)\n"
        "Process Chunk: OBJT   96  (0.00MB)\n"
        "Collision Event time(microsecs)=\n"
        "Process Chunk: ROOM   232  (0.00MB)\n";
    // The measured collision time varies, so its digits are cut out before the texts are compared.
    EXPECT_EQ(std::regex_replace(result.output, std::regex("microsecs\\)=[0-9]+"), "microsecs)="), expected);

    EXPECT_EQ(GameData.size, 620u);
    // The room reader rewrites the code fields of the instance records in place.
    EXPECT_EQ(std::memcmp(GameData.image, image.data(), ChunkOf(image, "ROOM").data), 0);
    EXPECT_STREQ(Room_GetName(0), "rm_min");
    EXPECT_STREQ(Object_GetName(0), "obj_min");
    EXPECT_STREQ(Object_GetName(1), "__KWInternalObject__1");
    // A tag of 0 marks a chunk the file did not have.
    EXPECT_EQ(SoundChunk.tag, 0u);
    EXPECT_FALSE(GameData.hasCode);
}

TEST_F(LoaderTest, HeaderFieldsAndSwitchesComeFromGen8)
{
    Game game = MinimalGame();
    game.header.debuggingDisabled = 0;
    game.header.configurationName = "Release";
    game.header.gameId = 4242;
    game.header.windowWidth = 1280;
    game.header.windowHeight = 720;
    game.header.windowFlags = WindowFullscreen | WindowVsync | 0x1000 | 0x10000;
    game.header.displayName = "Shown";
    // Bits 57 and 2 are set, one in each half, so a reader that kept only 32 bits would be caught.
    game.header.optionFlags = 0x0200000000000004ull;
    game.header.gameSpeed = 30.0f;
    game.rooms.push_back(Room{.name = "second"});
    // The reverse of the room table's order, so the result can come only from the header's own
    // list. It needs the second room added above.
    game.header.roomOrder = {1, 0};
    ASSERT_TRUE(Load(game).Succeeded());

    const GameHeader& header = LoadedGameHeader;
    EXPECT_FALSE(header.debuggingDisabled);
    EXPECT_EQ(header.formatVersion, 17);
    EXPECT_STREQ(header.configurationName, "Release");
    EXPECT_EQ(header.lastInstanceId, 100001u);
    EXPECT_EQ(header.lastTileId, 10000000u);
    EXPECT_EQ(header.gameIdWords[0], 4242u);
    EXPECT_STREQ(header.projectName, "Minimal");
    EXPECT_STREQ(header.displayName, "Shown");
    EXPECT_EQ(header.windowWidth, 1280u);
    EXPECT_EQ(header.windowHeight, 720u);
    EXPECT_EQ(header.windowFlags, WindowFullscreen | WindowVsync | 0x1000u | 0x10000u);
    EXPECT_EQ(header.optionFlags, 0x0200000000000004ull);
    EXPECT_EQ(header.roomOrder, (std::vector<uint32_t>{1, 0}));
    EXPECT_EQ(header.gameSpeed, 30.0f);
    EXPECT_TRUE(DataFileFormat15);
    EXPECT_TRUE(NewRuntime);
    EXPECT_TRUE(Startup.steamPlatform);
}

TEST_F(LoaderTest, InAWindowClearsTheFullscreenBit)
{
    Game game = MinimalGame();
    game.header.windowFlags = WindowFullscreen | WindowVsync;
    // Has to be set before the load, because the header pass applies it to the flags it reads. The
    // vsync bit must survive.
    Startup.inAWindow = true;
    ASSERT_TRUE(Load(game).Succeeded());
    EXPECT_EQ(LoadedGameHeader.windowFlags, uint32_t{WindowVsync});
    EXPECT_FALSE(Startup.steamPlatform);
}

TEST_F(LoaderTest, HeaderFieldsFollowTheFormatVersion)
{
    // Each row gives what the same written header yields at one version. Fields a version does not
    // read keep defaults: all option bits set, a speed of 0 and a fixed display name. The rows
    // bracket the changes without pinning each one: the display name is ignored at 9 and used at
    // 11, with 10 left open.
    struct Case {
        uint8_t version;
        uint32_t width;  // 800 x 480 with flags 2 stay below V 8
        const char* displayName;
        uint64_t optionFlags;
        float gameSpeed;
        bool format15;
    } cases[] = {
        {7, 800, "Made with Vellum", ~uint64_t{0}, 0.0f, false},
        {9, 1024, "Made with Vellum", ~uint64_t{0}, 0.0f, false},
        {11, 1024, "Shown", ~uint64_t{0}, 0.0f, false},
        {13, 1024, "Shown", 0x4, 0.0f, false},
        {14, 1024, "Shown", 0x4, 50.0f, false},
        {15, 1024, "Shown", 0x4, 50.0f, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.version));
        // SetUp runs once for the whole test, so each case clears the state itself; otherwise a
        // value from the previous version could pass for one read in this one.
        ResetProcessState();
        Game game = MinimalGame();
        game.header.formatVersion = c.version;
        game.header.windowWidth = 1024;
        game.header.windowFlags = 0x40;
        game.header.displayName = "Shown";
        game.header.optionFlags = 0x4;
        game.header.gameSpeed = 50.0f;
        ASSERT_TRUE(Load(game).Succeeded());
        EXPECT_EQ(LoadedGameHeader.windowWidth, c.width);
        EXPECT_EQ(LoadedGameHeader.windowFlags, c.version < 8 ? 2u : 0x40u);
        EXPECT_STREQ(LoadedGameHeader.displayName, c.displayName);
        EXPECT_EQ(LoadedGameHeader.optionFlags, c.optionFlags);
        EXPECT_EQ(LoadedGameHeader.gameSpeed, c.gameSpeed);
        EXPECT_EQ(DataFileFormat15, c.format15);
        EXPECT_EQ(LoadedGameHeader.roomOrder, (std::vector<uint32_t>{0}));
        // Up to V 7 the room order's count stands where the runtime generation is read.
        EXPECT_EQ(LoadedGameHeader.runtimeGeneration, c.version <= 7 ? 1u : 2u);
    }
}

TEST_F(LoaderTest, ChunksTheLoaderReadsItselfAreBoundAndKept)
{
    Builtin_Register("show_message", AnyBuiltin, -1);
    const Image image = WriteDataFile(FullGame());
    LoadResult result = Load(image);
    ASSERT_TRUE(result.Succeeded()) << result.output;

    // Variables get ids by name, written into the low 27 bits of each occurrence's word.
    const uint32_t first = NewerBytecode(image, 0);
    const uint8_t* loaded = GameData.image;
    // A variable's occurrence is its instruction and the operand is the word after it, so speed's
    // offsets 0 and 12 are patched at 4 and 16, and hp's 20 at 24. The id 100000 is 0x186A0, which
    // leaves the upper bits of KindBits alone and gives 0xA00186A0.
    EXPECT_EQ(LittleEndian_Read<uint32_t>(loaded + first + 4), KindBits | 100000u);
    EXPECT_EQ(LittleEndian_Read<uint32_t>(loaded + first + 16), KindBits | 100000u);
    EXPECT_EQ(LittleEndian_Read<uint32_t>(loaded + first + 24), KindBits | 100001u);
    EXPECT_STREQ(VarName_GetName(100000), "speed");
    EXPECT_STREQ(VarName_GetName(100001), "hp");
    EXPECT_EQ(GameData.variableGlobalCount, 1);
    EXPECT_EQ(GameData.variableInstanceCount, 2);
    // Counted in 32-bit words over the whole chunk, not in variable records.
    EXPECT_EQ(GameData.variableEntryCount, ChunkOf(image, "VARI").length / 4);

    // Functions: the word at each occurrence becomes the function id; instructions stay as written.
    const uint32_t second = NewerBytecode(image, 1);
    // show_message was the first builtin registered, so its id is 0.
    EXPECT_EQ(LittleEndian_Read<uint32_t>(loaded + second + 4), 0u);
    EXPECT_EQ(LittleEndian_Read<uint32_t>(loaded + second), WithOperand);
    EXPECT_EQ(LittleEndian_Read<uint32_t>(loaded + first + 8), PlainInstruction);

    EXPECT_EQ(GameData.globalInitCodes, (std::vector<int32_t>{4, 5}));
    EXPECT_EQ(GameData.gameEndCodes, (std::vector<int32_t>{6}));
    ASSERT_EQ(GameData.features.size(), 2u);
    EXPECT_STREQ(GameData.features[0], "layers");
    EXPECT_STREQ(GameData.features[1], "sequences");
    const uint32_t tpag = ChunkOf(image, "TPAG").data;
    // What is kept for each texture page entry is the offset of its record in the image, in list
    // order.
    EXPECT_EQ(GameData.texturePageEntries, (std::vector<uint32_t>{ItemOf(image, tpag, 0), ItemOf(image, tpag, 1)}));
    EXPECT_STREQ(GameData_String(0), "Minimal");
    // The count used as an index is one past the last string, and must give null instead of a read
    // beyond the table.
    EXPECT_EQ(GameData_String(GameData.stringCount), nullptr);
    EXPECT_TRUE(GameData.hasCode);
    EXPECT_TRUE(Options.audioOn);
    EXPECT_EQ(Options.versionMajor, 3);
    EXPECT_EQ(Languages.current, 0);

    ASSERT_EQ(ExtensionPackages.size(), 1u);
    EXPECT_EQ(ExtensionPackages[0]->name, "Tools");
    ASSERT_EQ(Script_Count(), 1);
    EXPECT_EQ(Script_FindIndexByFullName("vsl_Script_first"), 0);
    ExpectKept(GameData.code, image, "CODE");
}

TEST_F(LoaderTest, OlderFormatBytecodeIsTranslatedAndItsChainsPatched)
{
    // Takes index 0, so show_message becomes 1 and its patched operand differs from the 0 written
    // in the block.
    Builtin_Register("other", AnyBuiltin, -1);
    Builtin_Register("show_message", AnyBuiltin, -1);
    Game game = FullGame();
    game.header.formatVersion = 14;
    constexpr uint32_t LessThan = 0x12000000;       // old opcode 0x12: a comparison of kind 2
    constexpr uint32_t Flagged = 0xB9000007;  // old opcode 0x19 under bits 29 and 31, low bits set
    game.code.blocks = {
        Bytecode({WithOperand, KindBits, PlainInstruction, WithOperand, KindBits, WithOperand, KindBits}),
        Bytecode({WithOperand, 0, LessThan, Flagged}),
    };
    // FullGame has only two variables, and an older VARI chunk is read only when it holds at least
    // three records.
    game.variables->list.push_back({"third", 0, 0, {}});
    // In the older format the occurrence is the call instruction at offset 0, not its operand at
    // 4.
    game.functions[0].occurrences = {{1, 0}};
    const Image image = WriteDataFile(game);
    LoadResult result = Load(image);
    ASSERT_TRUE(result.Succeeded()) << result.output;

    const uint32_t code = ChunkOf(image, "CODE").data;
    // Older code follows the entry's first 8 bytes directly, with no relative offset to follow as
    // in NewerBytecode.
    const uint32_t first = ItemOf(image, code, 0) + 8;
    const uint32_t second = ItemOf(image, code, 1) + 8;
    const uint8_t* loaded = GameData.image;
    // Old opcode 0x0A becomes 0x0E; opcode 0 stays; operands are left alone.
    EXPECT_EQ(LittleEndian_Read<uint32_t>(loaded + first + 8), 0x0E000000u);
    EXPECT_EQ(LittleEndian_Read<uint32_t>(loaded + first), WithOperand);
    // The comparison's kind moves out of the opcode into bits 8 to 15: old 0x12 becomes opcode
    // 0x15 with kind 2.
    EXPECT_EQ(LittleEndian_Read<uint32_t>(loaded + second + 8), 0x15000200u);
    // 0xB9 is 0xA0, the two flag bits, plus opcode 0x19. Only the opcode changes, to 0x18, so the
    // top byte becomes 0xB8 and the low 7 stays.
    EXPECT_EQ(LittleEndian_Read<uint32_t>(loaded + second + 12), 0xB8000007u);
    // The older name rule numbers variables in the older list.
    EXPECT_EQ(LittleEndian_Read<uint32_t>(loaded + first + 4), KindBits | 100000u);
    EXPECT_EQ(LittleEndian_Read<uint32_t>(loaded + first + 24), KindBits | 100001u);
    // The older function chain patches the word after the occurrence: "show_message" is builtin 1.
    EXPECT_EQ(LittleEndian_Read<uint32_t>(loaded + second + 4), 1u);
    EXPECT_FALSE(DataFileFormat15);
}

TEST_F(LoaderTest, GameLinkCountsSizeTheNameTablesInThePlaceOfTheChunks)
{
    GameLink_SetFill([](GameLink* link) {
        link->ownVariableCount = 3;
        link->instanceSlotCount = 7;
        return false;
    });
    Builtin_Register("show_message", AnyBuiltin, -1);
    // The game must be the one without bytecode, or the link set above would not be used and its
    // counts would have no effect.
    ASSERT_TRUE(Load(CompiledFullGame()).Succeeded());
    // The second pass starts the name tables afresh for the compiled game's own records.
    EXPECT_EQ(VarName_Find("speed"), -1);
    // The first name of the fresh tables is the global struct's member holding the root container.
    EXPECT_EQ(VarName_Find("ObjectContainer"), 100000);
    EXPECT_EQ(VarName_Resolve("fresh"), 100001);
    // The older list has room for the link's instance slots, all of them empty.
    EXPECT_EQ(VarName_FindOrAddOld("older"), 100007);
}

TEST_F(LoaderTest, ZeroLengthChunksAreSkippedAndUnknownOnesFailAfterTheWalk)
{
    Image image = WriteDataFile(MinimalGame());
    AppendChunk(image, "ZERO", {});
    AppendChunk(image, "ABCD", {1, 2, 3, 4});
    // Stands after the unknown chunk on purpose: it is bound only if the walk does not stop there.
    AppendChunk(image, "SOND", {0, 0, 0, 0});
    LoadResult result = Load(image);
    EXPECT_TRUE(result.header);
    EXPECT_FALSE(result.loaded);
    EXPECT_EQ(result.output.find("ZERO"), std::string::npos);
    // The number is the tag as a little-endian word, 0x44434241. The empty chunk before it must
    // print no line at all.
    EXPECT_NE(result.output.find("Process Chunk: ABCD   4  (0.00MB)\nunknown Chunk ABCD:1145258561\n"), std::string::npos);
    // The walk goes on past the unknown chunk.
    EXPECT_EQ(SoundChunk.data, image.size() - 4);
}

TEST_F(LoaderTest, NineSliceChunksAreReportedAndAudioGroupsAreReadOnlyWithAudio)
{
    for (bool audio : {false, true}) {
        SCOPED_TRACE(audio);
        ResetProcessState();
        Game game = MinimalGame();
        game.options = datafile::Options{.flags = audio ? uint64_t{OptionAudioOn} : 0};
        Image image = WriteDataFile(game);
        AppendChunk(image, "NINE", {0, 0, 0, 0});
        // One group: {count 1; record offset}, the record {name offset}, then the name.
        const uint32_t data = uint32_t(image.size()) + 8;
        Image groups(12);
        LittleEndian_Write<uint32_t>(groups.data(), 1);
        LittleEndian_Write<uint32_t>(groups.data() + 4, data + 8);
        LittleEndian_Write<uint32_t>(groups.data() + 8, data + 12);
        // Five letters and three NULs: one ends the text, the others pad the chunk to a multiple
        // of four bytes, 20 in all.
        groups.insert(groups.end(), {'m', 'u', 's', 'i', 'c', 0, 0, 0});
        AppendChunk(image, "AGRP", groups);
        LoadResult result = Load(image);
        ASSERT_TRUE(result.Succeeded()) << result.output;
        EXPECT_NE(result.output.find("Nine-slice resource type not handled yet\n"), std::string::npos);
        EXPECT_NE(AudioGroupChunk.tag, 0u) << "kept whatever the options say";
        EXPECT_EQ(AudioGroup_Count(), audio ? 1 : 0);
        if (audio) {
            EXPECT_STREQ(AudioGroup_GetName(0), "music");
        }
    }
}

TEST_F(LoaderTest, FreeingForgetsTheImageAndEverythingKeptFromIt)
{
    Builtin_Register("show_message", AnyBuiltin, -1);
    ASSERT_TRUE(Load(FullGame()).Succeeded());
    GameData_Free();
    EXPECT_EQ(GameData.image, nullptr);
    EXPECT_TRUE(GameData.features.empty());
    EXPECT_EQ(GameData_String(0), nullptr);
    EXPECT_TRUE(ExtensionPackages.empty());
    EXPECT_EQ(Languages.current, -1);
    // The name goes back to an empty text, not to null, so it can still be compared as a string
    // after the free.
    EXPECT_STREQ(LoadedGameHeader.projectName, "");
    EXPECT_FALSE(DataFileFormat15);
}

TEST_F(LoaderTest, ASecondLoadKeepsNothingOfTheFirst)
{
    Builtin_Register("show_message", AnyBuiltin, -1);
    Image first = WriteDataFile(FullGame());
    // Gives the first load a sound chunk that the minimal game lacks, so a descriptor left over
    // from it would show. No GameData_Free stands between the two loads: the second one has to
    // clear everything itself.
    AppendChunk(first, "SOND", {0, 0, 0, 0});
    ASSERT_TRUE(Load(first).Succeeded());
    ASSERT_NE(SoundChunk.tag, 0u);
    ASSERT_TRUE(Load(MinimalGame()).Succeeded());
    EXPECT_TRUE(ExtensionPackages.empty());
    EXPECT_EQ(SoundChunk.tag, 0u);
    EXPECT_TRUE(GameData.globalInitCodes.empty());
    EXPECT_FALSE(Options.audioOn);
    EXPECT_EQ(Languages.current, -1);
}

namespace {

// Records as a compiled game would hold them, a name and an id. The loader writes ids into them
// and they live as long as the process, so tests that check an id first set it to -1. The fixed
// record comes with its id, which must stay. Each list of pointers ends with a null.
LinkRecord linkGlobal{"lives_left", -1};
LinkRecord linkInstance{"health", -1};
LinkRecord linkFixed{"fixed_slot", 100002};
LinkRecord linkBuiltin{"show_message", 0};
LinkRecord linkMissing{"no_such_builtin", 0};
LinkRecord* linkVariables[] = {&linkGlobal, &linkInstance, &linkFixed, nullptr};
LinkRecord* linkBuiltins[] = {&linkBuiltin, nullptr};
LinkRecord* linkBuiltinsWithMissing[] = {&linkBuiltin, &linkMissing, nullptr};
LinkRecord linkArrayLiteral{"@@NewVSLArray@@", 0};
LinkRecord linkStructLiteral{"@@NewObject@@", 0};
LinkRecord* linkLiteralBuiltins[] = {&linkArrayLiteral, &linkStructLiteral, nullptr};

// Shared by the tests below, which differ only in the builtin list. Each wraps it in a lambda
// without captures that names its list.
bool FillLink(GameLink* link, LinkRecord** builtins)
{
    link->ownVariableCount = 1;
    link->instanceSlotCount = 4;
    link->variableRecords = linkVariables;
    link->builtinRecords = builtins;
    link->stackTraceHead = &StackTraceHead;
    return false;
}

}  // namespace

TEST_F(LoaderTest, TheLoaderWritesTheIdsOfTheCompiledGamesRecords)
{
    linkGlobal.id = linkInstance.id = linkBuiltin.id = -1;
    GameLink_SetFill([](GameLink* link) { return FillLink(link, linkBuiltins); });
    // Registered first so that show_message gets index 1, which neither the reset value -1 nor a
    // zero could be mistaken for.
    Builtin_Register("other", AnyBuiltin, -1);
    Builtin_Register("show_message", AnyBuiltin, -1);
    ASSERT_TRUE(Load(CompiledFullGame()).Succeeded());
    EXPECT_EQ(linkBuiltin.id, 1);
    // The four slots cover 100000 to 100003, so the two records without an id follow in list order
    // at 100004 and 100005. The fixed id 100002 lies among the slots and moves neither.
    EXPECT_EQ(linkGlobal.id, 100004) << "after the link's four instance slots of the older list";
    EXPECT_EQ(linkInstance.id, 100005);
    EXPECT_EQ(linkFixed.id, 100002);
    EXPECT_STREQ(VarName_GetName(100002), "fixed_slot");
    EXPECT_EQ(VarName_Find("fixed_slot"), 100002);
    // Names the older rule placed are found by name at run time, and a new name takes a free id.
    EXPECT_STREQ(VarName_GetName(100005), "health");
    EXPECT_EQ(VarName_FindOrAdd("health"), 100005);
    EXPECT_EQ(VarName_FindOrAdd("lives_left"), 100004);
    const int32_t fresh = VarName_FindOrAdd("made_at_run_time");
    EXPECT_TRUE(fresh != 100002 && fresh != 100004 && fresh != 100005) << fresh;
}

TEST_F(LoaderTest, TheCompilersHookBuiltinsBindAsTheRunnerRegistersThem)
{
    linkArrayLiteral.id = linkStructLiteral.id = -1;
    GameLink_SetFill([](GameLink* link) { return FillLink(link, linkLiteralBuiltins); });
    Builtin_Register("show_message", AnyBuiltin, -1);  // named by the game's FUNC chunk
    const LoadResult result = Load(CompiledFullGame());  // registers the runner's builtin modules
    ASSERT_TRUE(result.Succeeded()) << result.output;
    // The index depends on the order in which the modules register, so it is looked up after the
    // load instead of being written as a number.
    EXPECT_EQ(linkArrayLiteral.id, Builtin_FindIndex("@@NewVSLArray@@"));
    EXPECT_EQ(linkStructLiteral.id, Builtin_FindIndex("@@NewObject@@"));
    // The equality alone would also hold if both sides were the same negative value; an id of 0 or
    // more shows that a builtin was really found.
    EXPECT_GE(linkArrayLiteral.id, 0);
    EXPECT_GE(linkStructLiteral.id, 0);
}

TEST_F(LoaderTest, ABuiltinRecordThatNamesNoBuiltinFailsTheLoad)
{
    // The list starts with a name that does resolve, so the failure comes from the second record.
    // The header pass has succeeded by then, and only the process pass reports the error.
    GameLink_SetFill([](GameLink* link) { return FillLink(link, linkBuiltinsWithMissing); });
    Builtin_Register("show_message", AnyBuiltin, -1);
    const LoadResult result = Load(CompiledFullGame());
    EXPECT_TRUE(result.header);
    EXPECT_FALSE(result.loaded);
    EXPECT_NE(result.output.find("Error on load\nUnable to find function no_such_builtin\n"), std::string::npos)
        << result.output;
}
