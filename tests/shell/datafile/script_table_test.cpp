// The script table read from builder-made data files: lookups by name and id, preparation against
// the code entries or the compiled function table, and damaged SCPT and CODE chunks refused.
#include "shell/datafile/loader_test_support.h"

#include "core/data_image/data_file_format.h"
#include "core/errors/script_error.h"
#include "core/errors/script_exception.h"
#include "core/methods/script_ref.h"
#include "core/values/value_copy.h"
#include "script/code/code.h"
#include "script/code/compiled_values.h"
#include "script/code/game_link.h"
#include "script/code/script.h"

#include <functional>
#include <optional>
#include <string>

namespace {

// Writes each word as four bytes, lowest byte first, so 0x0102 becomes 02 01 00 00. Three words
// therefore make a block of 12 bytes, the size the bytecode tests expect of entry 0's code.
std::vector<uint8_t> Words(std::initializer_list<uint32_t> words)
{
    std::vector<uint8_t> block;
    for (uint32_t word : words) {
        for (int i = 0; i < 4; ++i) block.push_back(uint8_t(word >> (8 * i)));
    }
    return block;
}

// The top bit of a script's code index is a marker, not part of the index: 0x80000002 refers to
// code entry 2. The loaded script keeps the bit in its codeIndex, so it has to be masked off
// before the value indexes a table.
constexpr uint32_t ConstructorMarker = 0x80000000;

// Four scripts (one hole) over three code entries; entries 0 and 2 share one bytecode block.
Game ScriptGame(uint8_t version)
{
    Game game = MinimalGame();
    game.header.formatVersion = version;
    game.code.blocks = {Words({0, 0, 0}), Words({0})};
    // After the name come the block, the start offset, the locals count and the argument word. The
    // argument word packs two values: 0x6002 has 3 in its top three bits, which become the flags,
    // and 2 below them, the argument count.
    game.code.entries = {{"code_move", 0, 4, 3, 0x6002}, {"code_helper", 1}};
    // Only files of version 15 and up get entry 2, which the last script refers to. A test that
    // asks for an older version has to replace the script list, as the one for version 14 does.
    if (version >= 15) game.code.entries.push_back({"code_twin", 0, 8, 1, 0x0001});
    // Slots 0 and 3 share a name on purpose, so that a lookup by name has to choose between them,
    // and slot 1 is the hole.
    game.scripts = {Script{"vsl_Script_move", 0}, std::nullopt, Script{"helper", 1},
                    Script{"vsl_Script_move", ConstructorMarker | 2}};
    return game;
}

// The scripts as a compiled game's file has them: without bytecode, whose presence would leave the
// game link out.
Game CompiledScriptGame()
{
    Game game = ScriptGame(17);
    // With no code entries left, the scripts' code indices 0, 1 and 2 select entries of the
    // compiled function table instead, so a test using this game installs a table first.
    game.code = {};
    return game;
}

// The compiled function table that the next load's game link hands over.
LinkFunctionEntry* compiledTable = nullptr;
int32_t compiledTableCount = 0;

bool FillCompiledTable(GameLink* link)
{
    link->functionTable = compiledTable;
    link->functionCount = compiledTableCount;
    return false;
}

// Call this before the load, since the link is filled during it. The table is passed on by pointer
// and not copied: it must stay alive while scripts refer to it, and the tests rely on that when
// they compare a script's compiledEntry with the address of an array element.
void UseCompiledTable(LinkFunctionEntry* table, int32_t count)
{
    compiledTable = table;
    compiledTableCount = count;
    GameLink_SetFill(FillCompiledTable);
}

// Stands in the tables for its address alone; the tests look scripts up by it and do not call it
// themselves.
RValue* CompiledA(KWObjectBase*, KWObjectBase*, RValue* result, int32_t, RValue**) { return result; }
RValue* CompiledB(KWObjectBase*, KWObjectBase*, RValue* result, int32_t, RValue**) { return result; }

class ScriptTable : public LoaderTest {
protected:
    // The scripts go before the base class tears down the rest. Script_Free prints a line, which
    // is captured here and dropped to keep it out of the test output.
    void TearDown() override
    {
        testing::internal::CaptureStdout();
        Script_Free();
        testing::internal::GetCapturedStdout();
        LoaderTest::TearDown();
    }

    // A failed ASSERT returns from this helper only. The test is marked as failed, but its body
    // goes on after the call.
    void LoadOrFail(const Game& game)
    {
        const LoadResult result = Load(game);
        ASSERT_TRUE(result.Succeeded()) << result.output;
    }

    // Script_Prepare's printed report, as it stands before the game's scripts are loaded.
    std::string PrepareReport(bool expected)
    {
        // After a load, a failed preparation is thrown. Clearing the flag makes Script_Prepare
        // print its report and return false instead, which lets the caller compare the text; an
        // empty string means nothing was reported.
        ScriptErrors.throwing = false;
        testing::internal::CaptureStdout();
        EXPECT_EQ(Script_Prepare(), expected);
        return testing::internal::GetCapturedStdout();
    }
};

TEST_F(ScriptTable, ScriptsAreFoundByNameAndIdWithTheHighestIndexWinning)
{
    LoadOrFail(ScriptGame(17));
    // The count is of slots, so the hole at index 1 is included.
    ASSERT_EQ(Script_Count(), 4);
    EXPECT_EQ(Script_Get(1), nullptr) << "a record offset of 0 leaves a hole";
    EXPECT_EQ(Script_Get(4), nullptr);
    EXPECT_EQ(Script_Get(-1), nullptr);
    // A script id is its index plus 100000. Both slot 0 and slot 3 hold this name, and the answer
    // 100003 shows that the higher one wins.
    EXPECT_EQ(Script_FindByName("move"), 100003);
    EXPECT_EQ(Script_FindByName("vsl_Script_move"), 100003);
    EXPECT_EQ(Script_FindByName("helper"), 100002);
    EXPECT_EQ(Script_FindByName("missing"), -1);
    // Unlike Script_FindByName, this lookup needs the whole name with its prefix, and it answers
    // the bare index 3 rather than the id 100003.
    EXPECT_EQ(Script_FindIndexByFullName("vsl_Script_move"), 3);
    EXPECT_EQ(Script_FindIndexByFullName("move"), -1);
    EXPECT_STREQ(Script_GetName(100003), "move");
    // The name lookup takes an id or a bare index, so 3 and 100003 give the same script. A hole,
    // or a number that is neither, such as 99999, gives the placeholder text and not null.
    EXPECT_STREQ(Script_GetName(3), "move");
    EXPECT_STREQ(Script_GetName(2), "helper");
    EXPECT_STREQ(Script_GetName(1), "<undefined>");
    EXPECT_STREQ(Script_GetName(99999), "<undefined>");
    EXPECT_TRUE(Script_IndexValid(100002));
    EXPECT_FALSE(Script_IndexValid(100001));
    EXPECT_FALSE(Script_IndexValid(99999));
    EXPECT_EQ(Script_Get(3)->codeIndex, int32_t(ConstructorMarker | 2));
}

TEST_F(ScriptTable, ABytecodeGameGivesEachScriptTheCodeObjectOfItsEntry)
{
    LoadOrFail(ScriptGame(17));
    ASSERT_EQ(PrepareReport(true), "");
    CCode* move = Script_Get(0)->code;
    ASSERT_NE(move, nullptr);
    EXPECT_STREQ(move->name, "code_move");
    EXPECT_EQ(move->kind, 1);
    EXPECT_EQ(move->code->size, 12);
    EXPECT_EQ(move->startOffset, 4);
    EXPECT_EQ(move->localsCount, 3);
    EXPECT_EQ(move->argumentCount, 2);
    EXPECT_EQ(move->flags, 3) << "the argument word's top three bits";
    EXPECT_EQ(move->source, nullptr) << "no debug side file";

    CCode* twin = Script_Get(3)->code;
    EXPECT_EQ(twin->index, 2) << "the marker bit is not part of the index";
    // The twin's argument word is 0x0001, whose top three bits are clear, so the marker taken from
    // the script's code index is all that its flags hold.
    EXPECT_EQ(twin->flags, int32_t(ConstructorMarker));
    EXPECT_EQ(twin->code->bytes, move->code->bytes) << "entries of one block share its bytes";
    EXPECT_EQ(twin->startOffset, 8);
    EXPECT_EQ(Script_FindByCodeIndex(2), Script_Get(3));
    EXPECT_EQ(Script_FindByCodeIndex(1), Script_Get(2));
    EXPECT_EQ(Script_FindByCodeIndex(5), nullptr);
    EXPECT_EQ(CodeListHead, twin) << "the newest code object heads the list";
    // Four slots give three code objects, because the hole gets none. They are made in index
    // order, which puts the one of script 3 at the head.
    EXPECT_EQ(CodeListCount, 3);
}

TEST_F(ScriptTable, OlderCodeEntriesCarryNoStartLocalsOrArgumentCount)
{
    // The entry is still described with offset 4, 3 locals and argument word 0x6002, but a version
    // 14 file has no room for them, so the fields read back as 0. The script list is cut to entry
    // 0 because entry 2 is not written.
    Game game = ScriptGame(14);
    game.scripts = {Script{"vsl_Script_move", 0}};
    LoadOrFail(game);
    ASSERT_EQ(PrepareReport(true), "");
    CCode* move = Script_Get(0)->code;
    EXPECT_STREQ(move->name, "code_move");
    EXPECT_EQ(move->code->size, 12);
    EXPECT_EQ(move->startOffset, 0);
    EXPECT_EQ(move->localsCount, 0);
    EXPECT_EQ(move->argumentCount, 0);
}

TEST_F(ScriptTable, ACodeIndexPastTheEntriesGivesCodeThatRunsNothing)
{
    Game game = ScriptGame(17);
    // Index 9 lies past the three entries. For a bytecode game this is no error: preparation
    // succeeds and the script gets a code object without bytecode or name. In a compiled game an
    // index out of range fails instead.
    game.scripts = {Script{"vsl_Script_far", 9}};
    LoadOrFail(game);
    ASSERT_EQ(PrepareReport(true), "");
    CCode* far = Script_Get(0)->code;
    EXPECT_EQ(far->code, nullptr);
    EXPECT_EQ(far->name, nullptr);
    EXPECT_STREQ(far->source, "");
}

TEST_F(ScriptTable, ACompiledGameTakesTheFunctionOfEachCodeIndex)
{
    LinkFunctionEntry table[] = {{"vsl_GlobalScript_init", CompiledA, nullptr}, {"vsl_Object_o_Step", CompiledB, nullptr},
                                 {"vsl_Script_move", CompiledA, nullptr}};
    UseCompiledTable(table, 3);
    LoadOrFail(CompiledScriptGame());
    ASSERT_EQ(PrepareReport(true), "");
    EXPECT_EQ(Script_Get(0)->compiledEntry, &table[0]);
    EXPECT_EQ(Script_Get(3)->compiledEntry, &table[2]) << "the marker bit is masked off";
    EXPECT_EQ(Script_Get(0)->code, nullptr);
    EXPECT_EQ(Script_FindByFunction(CompiledB), Script_Get(2));
    // CompiledA stands in table entries 0 and 2, which scripts 0 and 3 use. The search by function
    // runs upwards and stops at script 0, the opposite of the search by name.
    EXPECT_EQ(Script_FindByFunction(CompiledA), Script_Get(0)) << "the first script from index 0";

    struct Case {
        int32_t index;
        const char* name;
        int32_t startOffset;
    };
    // The expected start offset depends on the function's name: 1 for the global script and the
    // script, 0 for the object event.
    for (const Case& c : {Case{0, "vsl_GlobalScript_init", 1}, Case{1, "vsl_Object_o_Step", 0}, Case{2, "vsl_Script_move", 1}}) {
        CCode code(c.index, 1);
        EXPECT_STREQ(code.name, c.name);
        EXPECT_EQ(code.compiledEntry, &table[c.index]);
        EXPECT_EQ(code.startOffset, c.startOffset) << c.name;
        EXPECT_STREQ(code.source, "");
        EXPECT_EQ(code.kind, 2);
    }
    // Index 3 is the first one past a table of three. Building the code object directly leaves it
    // without entry and name; no error is raised here.
    CCode outside(3, 0);
    EXPECT_EQ(outside.compiledEntry, nullptr);
    EXPECT_EQ(outside.name, nullptr);
}

// A method made from a compiled function finds its script; once the scripts are freed and a game
// whose scripts do not use the function is loaded, a new method of it finds none, not the freed one.
TEST_F(ScriptTable, AMethodOfACompiledFunctionNeverFindsAScriptOfAnEarlierGame)
{
    // CompiledA appears only in entry 2, which script 3 uses through its marked index, so the
    // method can find no other script. Entries 0 and 1 share CompiledB.
    LinkFunctionEntry table[] = {{"vsl_GlobalScript_init", CompiledB, nullptr}, {"vsl_Object_o_Step", CompiledB, nullptr},
                                 {"vsl_Script_move", CompiledA, nullptr}};
    UseCompiledTable(table, 3);
    LoadOrFail(CompiledScriptGame());
    ASSERT_EQ(PrepareReport(true), "");
    RValue first{};
    MakeMethod(&first, CompiledA, nullptr);
    const auto* method = static_cast<const CScriptRef*>(first.object);
    ASSERT_NE(method->prototypeObject, nullptr);
    EXPECT_STREQ(method->prototypeObject->className, "vsl_Script_move");
    RValueFree(&first);

    testing::internal::CaptureStdout();
    Script_Free();
    testing::internal::GetCapturedStdout();
    Game game = CompiledScriptGame();
    // The only script now uses entry 0, which is CompiledB. No script of this game has CompiledA,
    // so a prototype found for the second method could only come from the freed scripts.
    game.scripts = {Script{"vsl_Script_only", 0}};
    LoadOrFail(game);
    ASSERT_EQ(PrepareReport(true), "");
    RValue second{};
    MakeMethod(&second, CompiledA, nullptr);
    EXPECT_EQ(static_cast<const CScriptRef*>(second.object)->prototypeObject, nullptr);
    RValueFree(&second);
}

TEST_F(ScriptTable, ACodeIndexOutsideTheCompiledTableFailsPreparation)
{
    LinkFunctionEntry table[] = {{"vsl_Script_a", CompiledA, nullptr}, {"vsl_Script_b", CompiledB, nullptr}};
    UseCompiledTable(table, 2);
    Game game = CompiledScriptGame();
    // The bad script stands between two good ones. Index 7 fails against two functions, and script
    // 2, whose index 1 is valid, is left without its entry because preparation has already
    // stopped.
    game.scripts = {Script{"vsl_Script_a", 0}, Script{"vsl_Script_bad", 7}, Script{"vsl_Script_b", 1}};
    LoadOrFail(game);
    const std::string report = PrepareReport(false);
    EXPECT_NE(report.find("COMPILATION ERROR in Script: vsl_Script_bad\ncode index 7 out of range (2 functions)"),
              std::string::npos) << report;
    EXPECT_EQ(Script_Get(2)->compiledEntry, nullptr) << "preparation stops at the first failure";
}

TEST_F(ScriptTable, OnceTheGameLoadsAFailedPreparationIsThrown)
{
    LinkFunctionEntry table[] = {{"vsl_Script_a", CompiledA, nullptr}};
    UseCompiledTable(table, 1);
    Game game = CompiledScriptGame();
    // Without the marker bit this is index 5, outside a table of one function.
    game.scripts = {Script{"vsl_Script_bad", 0x80000005}};
    LoadOrFail(game);
    bool thrown = false;
    try {
        // Called directly, because PrepareReport would clear the throwing flag and the failure
        // would be printed.
        Script_Prepare();
    } catch (KWVSLException& exception) {
        thrown = true;
        // The caught exception's value is released here, by the catcher.
        RValueFree(&exception.value);
    }
    EXPECT_TRUE(thrown);
}

// The first image is freed before the new table is read, so the old code objects are destroyed
// without touching the bytes they pointed at.
TEST_F(ScriptTable, ASecondLoadReplacesTheTable)
{
    LoadOrFail(ScriptGame(17));
    ASSERT_EQ(PrepareReport(true), "");
    Game game = ScriptGame(17);
    game.scripts = {Script{"vsl_Script_only", 0}};
    // The scripts of the first game are still in place, so the second load finds them and its
    // output reports the old count of 4.
    const LoadResult result = Load(game);
    ASSERT_TRUE(result.Succeeded()) << result.output;
    EXPECT_NE(result.output.find("Script_Init called with Script_Main_number 4\n"), std::string::npos) << result.output;
    EXPECT_EQ(Script_Count(), 1);
    // The second game is loaded but not prepared. With the old code objects gone, the list is
    // empty.
    EXPECT_EQ(CodeListCount, 0);
    EXPECT_EQ(Script_FindByName("move"), -1);
    testing::internal::CaptureStdout();
    Script_Free();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Script_Free called with 1 and global 0\n");
    EXPECT_EQ(Script_Count(), 0);
}

struct Damage {
    const char* name;
    // Says which chunk to damage, and is also looked for in the load's message.
    const char* chunk;
    // Damages the image, given where the chunk's data starts; answers a text the message holds.
    std::function<std::string(Image&, uint32_t)> apply;
};

TEST_F(ScriptTable, DamagedScriptAndCodeChunksAreRefusedWithAMessage)
{
    // Both chunks start with a count, followed by the record offsets, so data is the count and
    // data + 4 the offset of record 0. An offset of the image size minus 4 still lies in the file
    // but outside SCPT, which shows that records are held to their chunk and not just to the file.
    const Damage damages[] = {
        {"count past the chunk", "SCPT", [](Image& image, uint32_t data) { PutU32(image, data, 1000); return "count"; }},
        {"record outside the chunk", "SCPT",
         [](Image& image, uint32_t data) { PutU32(image, data + 4, uint32_t(image.size()) - 4); return "script"; }},
        {"name past the file", "SCPT",
         [](Image& image, uint32_t data) { PutU32(image, ItemOf(image, data, 0), 0x7FFFFFF0); return "name"; }},
        {"bytecode outside the file", "CODE",
         [](Image& image, uint32_t data) { PutU32(image, ItemOf(image, data, 0) + 12, 0x40000000); return "bytecode offset"; }},
        {"bytecode running past the file", "CODE",
         [](Image& image, uint32_t data) { PutU32(image, ItemOf(image, data, 0) + 4, 0x00FFFFFF); return "bytecode"; }},
        {"entry outside the chunk", "CODE",
         [](Image& image, uint32_t data) { PutU32(image, data + 4, 8); return "entry"; }},
    };
    for (const Damage& damage : damages) {
        SCOPED_TRACE(damage.name);
        // Each pass writes a new image, so one damage does not carry over into the next case.
        Image image = WriteDataFile(ScriptGame(17));
        const std::string expected = damage.apply(image, ChunkOf(image, damage.chunk).data);
        const LoadResult result = Load(image);
        // The header is read without trouble; it is the chunk that stops the load.
        EXPECT_TRUE(result.header);
        EXPECT_FALSE(result.loaded);
        EXPECT_NE(result.output.find(damage.chunk), std::string::npos) << result.output;
        EXPECT_NE(result.output.find(expected), std::string::npos) << result.output;
        GameData_Free();
    }
}

}  // namespace
