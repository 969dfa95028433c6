// Extension packages as the data file gives them: reading the chunk, lookups by name, options,
// binding of native functions with the runner interface handed over, and the start and end passes.
#include "script/extensions/extension_test_support.h"

#include "core/arrays/ref_dynamic_array.h"
#include "core/builtins/builtin_function_table.h"
#include "core/objects/struct_value.h"
#include "core/streams/buffer_table.h"
#include "core/text/base64.h"
#include "core/text/shared_text.h"
#include "core/values/value_copy.h"
#include "script/code/function_lookup.h"
#include "script/code/script.h"
#include "script/extensions/extension_binding.h"
#include "script/extensions/extension_pre_graphics.h"
#include "script/extensions/runner_interface.h"
#include "stdlib/containers/ds_handles.h"
#include "stdlib/containers/ds_list.h"
#include "stdlib/containers/ds_map.h"

#include <cstring>

namespace {

// Takes extension packages through their whole life: described in code, written into a data image,
// read back by the runtime, bound to a native test library and called by id. Most tests load the
// same sample package and check one stage of it; a second fixture loads functions that build
// structs, arrays and ds containers through the runner interface. The package and binding tables
// are process-wide, so a test loads before it looks anything up, a later load replaces the earlier
// one, and the fixture frees them at the end. Other global state, such as the script table or a
// buffer, is put back by the test that touched it.
std::string Base64(const std::string& text)
{
    // Base64 turns 3 bytes into 4 characters, and the 8 spare bytes cover rounding up and the
    // terminator: 6 bytes of text get 16, of which 8 are characters. The zero fill lets strlen
    // find the end below.
    std::string encoded(text.size() * 4 / 3 + 8, '\0');
    base64_encode(text.data(), text.size(), encoded.data(), encoded.size());
    encoded.resize(std::strlen(encoded.c_str()));
    return encoded;
}

// The package most tests share. Function ids run from 0 to 5 in list order, and the tests use them
// as numbers, so a new function belongs at the end. Option types are 0 for a bool, 1 for a number
// and 2 for a text; 7 stands for a type the reader does not know.
ExtensionPackage Tools()
{
    ExtensionFile library{.fileName = TestLibrary, .initFunction = "ext_add"};
    library.functions = {Function("ext_add", 0, {2, 2}), Function("ext_join", 1, {1, 2, 1}, 1),
                         Function("ext_use_runner", 2, {2}), Function("ext_initialised_size", 3, {}),
                         Function("ext_value_off_thread", 4, {}), Function("ext_twice", 5, {2})};
    ExtensionPackage package{.sourceTag = "Tools", .name = "Tools", .files = {library}};
    package.options = {ExtensionOption{"speed", Base64("3"), 1}, ExtensionOption{"on", Base64("True"), 0},
                       ExtensionOption{"lower", Base64("true"), 0}, ExtensionOption{"title", Base64("Zorove"), 2},
                       ExtensionOption{"odd", Base64("x"), 7}, ExtensionOption{"half", Base64(" 0.5e1"), 1}};
    return package;
}

// Takes the id with its 500000 base and fails the test if no function answers. The arguments are
// freed here, so the caller must not free them again; a text or array result is the caller's to
// free.
RValue CallById(int32_t id, std::vector<RValue> args)
{
    RValue result{};
    result.kind = ValueKind_Undefined;
    EXPECT_TRUE(Extension_CallById(nullptr, nullptr, id, int32_t(args.size()), args.data(), &result)) << id;
    for (RValue& arg : args) RValueFree(&arg);
    return result;
}

// Looks up by package index, not name. The caller frees a text result.
RValue Option(int32_t package, const char* name)
{
    RValue value{};
    Extension_GetOptionValue(package, name, &value);
    return value;
}

TEST_F(ExtensionTest, PackagesAreReadInOrderWithEmptySlotsKept)
{
    ExtensionPackage second{.sourceTag = "Other", .name = "Second",
                            .files = {ExtensionFile{.fileName = "helpers.vsl", .functions = {Function("ext_add", 7, {})}}}};
    // The empty slot in the middle still takes an index, which is why the package after it is
    // found at 2 and not 1.
    Load({Tools(), std::nullopt, second});
    ASSERT_EQ(ExtensionPackages.size(), 3u);
    EXPECT_EQ(ExtensionPackages[1], nullptr);
    EXPECT_EQ(Extension_FindByName("Second"), 2);
    EXPECT_EQ(Extension_FindByName("second"), -1);
    const CExtensionFunction& join = *ExtensionPackages[0]->files[0]->functions[1];
    EXPECT_EQ(join.externalName, "ext_join");
    EXPECT_EQ(join.argCount, 3);
    EXPECT_EQ(join.ArgType(0), 1);
    // Only three types are declared; a position beyond them reads as 2, a number.
    EXPECT_EQ(join.ArgType(16), 2);
    EXPECT_EQ(join.returnType, 1);
    // Two packages defining one name: the first in order answers.
    EXPECT_EQ(Extension_FindFunctionId("ext_add"), 0);
    EXPECT_EQ(Extension_FindFunctionId("ext_twice"), 5);
    EXPECT_EQ(Extension_FindFunctionId("absent"), -1);
}

// The id a script sees is 500000 plus the id in the package, so ext_join with id 1 becomes 500001.
TEST_F(ExtensionTest, FunctionFindGivesExtensionFunctionsTheirIdsAbove500000)
{
    Load({Tools()});
    int32_t id = -1;
    EXPECT_TRUE(Function_Find("ext_join", &id));
    EXPECT_EQ(id, 500001);
    // The fixture's TearDown does not free the function table, so the test has to.
    Function_FreeTable();
}

TEST_F(ExtensionTest, OptionsReadByTheirType)
{
    Load({Tools()});
    EXPECT_EQ(Extension_GetOptionCount(0), 6);
    // One package is loaded, so 1 is the first index past the end; it answers -1, as a negative
    // index does, and not 0, which would mean a package without options.
    EXPECT_EQ(Extension_GetOptionCount(1), -1);
    EXPECT_EQ(Extension_GetOptionCount(-1), -1);
    RValue speed = Option(0, "speed");
    EXPECT_EQ(RValueKind(&speed), ValueKind_Number);
    EXPECT_EQ(speed.real, 3.0);
    // The stored text is " 0.5e1": the leading space is skipped and the exponent applied, giving
    // 5.
    EXPECT_EQ(Option(0, "half").real, 5.0);
    RValue on = Option(0, "on");
    EXPECT_EQ(RValueKind(&on), ValueKind_Bool);
    EXPECT_EQ(on.real, 1.0);
    // The bool text is matched by case: "True" gave 1 above, "true" gives 0.
    EXPECT_EQ(Option(0, "lower").real, 0.0);
    RValue title = Option(0, "title");
    ASSERT_EQ(RValueKind(&title), ValueKind_String);
    EXPECT_STREQ(title.text->text, "Zorove");
    RValueFree(&title);
    // Four ways to get undefined: an unknown type, an unknown name, an index past the end and a
    // negative one.
    for (RValue undefined : {Option(0, "odd"), Option(0, "absent"), Option(3, "speed"), Option(-1, "speed")})
        EXPECT_EQ(RValueKind(&undefined), ValueKind_Undefined);
}

// Native extensions read options as text whatever their type; each text is theirs to free.
TEST_F(ExtensionTest, OptionTextsRenderNumbersAndBools)
{
    Load({Tools()});
    const KWRunnerInterface* runner = RunnerInterface_Get();
    struct Case {
        const char* option;
        const char* text;
    };
    // A bool renders as its number, so "on" gives "1" although "True" is stored. An absent option
    // gives an empty text that is freed like the others.
    for (const Case c : {Case{"title", "Zorove"}, Case{"speed", "3"}, Case{"on", "1"}, Case{"absent", ""}}) {
        const char* text = runner->ExtensionOption_GetText("Tools", c.option);
        EXPECT_STREQ(text, c.text) << c.option;
        runner->Code_Free(const_cast<char*>(text));
    }
    EXPECT_EQ(runner->ExtensionOption_GetReal("Tools", "half"), 5.0);
}

TEST_F(ExtensionTest, BindingCallsNativeFunctionsById)
{
    // Binding prints only when something goes wrong, so empty text means that every function was
    // found.
    EXPECT_EQ(Load({Tools()}), "");
    EXPECT_EQ(ExtensionBinding.maxId, 5);
    EXPECT_EQ(CallById(500000, {Number(2), Number(5)}).real, 7.0);
    RValue left{};
    RValue right{};
    RValueInitString(&left, "a");
    RValueInitString(&right, "b");
    // The helper frees left and right through its copies, leaving only the joined text to free
    // here.
    RValue joined = CallById(500001, {left, Number(-1.5), right});
    ASSERT_EQ(RValueKind(&joined), ValueKind_String);
    EXPECT_STREQ(joined.text->text, "a|-1.5|b");
    RValueFree(&joined);
    // The binding table is indexed by the id without the 500000 base.
    EXPECT_EQ(ExtensionBinding.functionById[1]->package, ExtensionPackages[0].get());
    RValue result{};
    // Extension_Call also takes ids without the base. The highest bound id is 5, so 6 is the first
    // one out of range.
    EXPECT_FALSE(Extension_Call(nullptr, nullptr, 6, 0, nullptr, &result));
    EXPECT_FALSE(Extension_Call(nullptr, nullptr, -1, 0, nullptr, &result));
}

TEST_F(ExtensionTest, TheLibraryReceivesTheRunnerInterfaceAndCallsBackThroughIt)
{
    Load({Tools()});
    EXPECT_EQ(CallById(500003, {}).real, 792.0);
    std::string output;
    RValue result{};
    // Printing by the library is captured along with the runner's own, so one text shows both that
    // the message arrived and that no entry reported itself missing.
    output = StdoutOf([&] { result = CallById(500002, {Number(7)}); });
    EXPECT_EQ(result.real, 21.0);  // 7 times the package's "speed" option
    EXPECT_NE(output.find("extension says 42\n"), std::string::npos) << output;
    EXPECT_EQ(output.find("not available"), std::string::npos) << output;
    // The builtin form: script values straight through, the argument read through the table.
    EXPECT_EQ(CallById(500005, {Number(21)}).real, 42.0);
}

TEST_F(ExtensionTest, EntriesTouchingScriptValuesRefuseOtherThreads)
{
    Load({Tools()});
    RValue result{};
    // A refused entry prints a line and yields 0. The call itself still counts as made, since
    // CallById expects true.
    const std::string output = StdoutOf([&] { result = CallById(500004, {}); });
    EXPECT_EQ(result.real, 0.0);
    EXPECT_NE(output.find("runner interface entry 18 called off the main thread"), std::string::npos) << output;
}

TEST_F(ExtensionTest, TheMakersOwnPackagesAndScriptFilesAreNeverLoaded)
{
    ExtensionPackage own = Tools();
    // Only the source tag differs from the sample package, so the tag alone must keep its
    // functions from being bound.
    own.sourceTag = "KiwaGames";
    ExtensionPackage scripts{.sourceTag = "x", .name = "Scripts",
                             .files = {ExtensionFile{.fileName = "missing.vsl", .functions = {Function("f", 2, {})}}}};
    const std::string output = Load({own, scripts});
    EXPECT_EQ(output, "");
    EXPECT_TRUE(NativeFunctions.empty());
    // The skipped package's ids up to 5 do not count; the 2 comes from the script file's function.
    EXPECT_EQ(ExtensionBinding.maxId, 2);
    RValue result{};
    // Id 0 belongs to the skipped package. Id 2 lies within the table but has no native function
    // behind it, so both calls report that nothing was called.
    EXPECT_FALSE(Extension_Call(nullptr, nullptr, 0, 0, nullptr, &result));
    EXPECT_FALSE(Extension_Call(nullptr, nullptr, 2, 0, nullptr, &result));
}

TEST_F(ExtensionTest, AFileNameWithoutADotIsALibraryWithoutExtension)
{
    ExtensionPackage package{.sourceTag = "x", .name = "NoDot",
                             .files = {ExtensionFile{.fileName = "vslhelpers", .functions = {Function("f", 0, {})}}}};
    const std::string output = Load({package});
    // The path in the message ends in the bare name: no extension was added, and the load was
    // really tried.
    EXPECT_NE(output.find("/vslhelpers\") for function \"f\" failed"), std::string::npos) << output;
    RValue result{};
    // A function whose library failed to load keeps its place in the table, so the call is
    // accepted and answers 0, unlike the script function in the test above.
    EXPECT_TRUE(Extension_Call(nullptr, nullptr, 0, 0, nullptr, &result));
    EXPECT_EQ(result.real, 0.0);
}

// Patches the id of the first function of the first file of the first package.
void SetFirstFunctionId(Image& image, int32_t id)
{
    // Walks down the nested lists of the written layout. The file list is reached through an
    // offset stored at package + 12, while the function list begins in place at file + 16; the id
    // lies at function + 4. If the writer's layout changes, these offsets must change with it.
    const uint32_t package = ItemOf(image, ChunkOf(image, "EXTN").data, 0);
    const uint32_t file = ItemOf(image, GetU32(image, package + 12), 0);
    const uint32_t function = ItemOf(image, file + 16, 0);
    PutU32(image, function + 4, uint32_t(id));
}

TEST_F(ExtensionTest, FunctionIdsOutsideTheTablesAreRefusedAtLoad)
{
    // Loaded first so that there is a table which the failed loads below could damage.
    Load({Tools()});
    // One id below zero, then 65536, which is 2 to the power of 16, and the largest id the field
    // can hold.
    for (int32_t id : {-1, 65536, INT32_MAX}) {
        // The image is built anew for each id, so one patch does not carry over to the next.
        std::vector<uint8_t> image = ExtensionImage({Tools()});
        SetFirstFunctionId(image, id);
        DataImageReader reader(image.data(), uint32_t(image.size()), ReaderChunkOf(image, "EXTN"));
        // The refusal has to come before the current table is replaced, otherwise the size check
        // below would fail.
        EXPECT_THROW(Extension_Load(reader), DataFileError) << id;
        EXPECT_EQ(ExtensionPackages.size(), 1u) << "the table loaded before stays";
    }
}

TEST_F(ExtensionTest, TheInitialisationPassCallsEachFilesFunctionAndStopsAtAMissingOne)
{
    ExtensionPackage broken{.sourceTag = "x", .name = "Broken",
                            .files = {ExtensionFile{.fileName = "helpers.vsl", .initFunction = "nope"}}};
    Load({Tools()});
    // The sample package names ext_add as its initialiser, which exists, so the pass succeeds.
    EXPECT_TRUE(Extension_Initialize());
    Load({Tools(), broken});
    std::string output;
    bool initialised = true;
    output = StdoutOf([&] { initialised = Extension_Initialize(); });
    EXPECT_FALSE(initialised);
    EXPECT_NE(output.find("Could not locate initialization function nope"), std::string::npos) << output;
    // The name is set on the loaded package, not in the image, so the end pass can be tested
    // without another load.
    ExtensionPackages[1]->files[0]->finalFunction = "gone";
    output = StdoutOf([&] { EXPECT_FALSE(ExtensionFinalize()); });
    EXPECT_NE(output.find("Could not locate finalization function gone"), std::string::npos) << output;
}

// Kept outside the test because CountRun is a plain function pointer and cannot capture anything;
// it must be reset before each use.
int scriptRuns = 0;

// Has the signature of a compiled script, which hands back the result slot it was given.
RValue* CountRun(KWObjectBase*, KWObjectBase*, RValue* result, int32_t, RValue**)
{
    ++scriptRuns;
    return result;
}

TEST_F(ExtensionTest, TheMakersPackagesStillRunTheirScriptInitialisers)
{
    ExtensionPackage own{.sourceTag = "KiwaGames", .name = "Own",
                         .files = {ExtensionFile{.fileName = "own.vsl", .initFunction = "setup"}}};
    Load({own});
    // The package names its initialiser "setup", but the script is looked up as
    // "vsl_Script_setup", so the prefixed name has to stand in the script table.
    LinkFunctionEntry entry{"vsl_Script_setup", CountRun, nullptr};
    CScript script;
    script.name = "vsl_Script_setup";
    script.compiledEntry = &entry;
    CScript* table[] = {&script};
    char name[] = "vsl_Script_setup";
    char* names[] = {name};
    // The global script table now points at local variables of this test, so it must be cleared
    // before they go out of scope. The checks in between are EXPECTs, which do not return early,
    // so a failure still reaches the clearing below.
    scripts = table;
    scriptNames = names;
    scriptCount = 1;
    scriptRuns = 0;
    EXPECT_TRUE(Extension_Initialize());
    EXPECT_EQ(scriptRuns, 1);
    scripts = nullptr;
    scriptNames = nullptr;
    scriptCount = 0;
}

}  // namespace

namespace {

// Loads a package of its own whose ids 0 to 3 are called as 500000 to 500003; these numbers mean
// other functions than in the sample package.
class RunnerInterfaceTest : public ExtensionTest {
protected:
    void SetUp() override
    {
        ExtensionPackage package{.sourceTag = "x", .name = "Values"};
        package.files = {ExtensionFile{.fileName = TestLibrary,
                                       .functions = {Function("ext_make_struct", 0, {}), Function("ext_make_array", 1, {}),
                                                     Function("ext_is_struct", 2, {2}), Function("ext_fill_ds", 3, {})}}};
        Load({package});
    }
};

TEST_F(RunnerInterfaceTest, StructsMadeThroughTheTableHoldTheirMembers)
{
    RValue made = CallById(500000, {});
    ASSERT_EQ(RValueKind(&made), ValueKind_Object);
    EXPECT_EQ(Struct_FindMember(&made, "speed")->real, 2.5);
    EXPECT_STREQ(Struct_FindMember(&made, "name")->text->text, "zed");
    // The value needs more than 32 bits, so it would not survive being cut to an int32.
    EXPECT_EQ(Struct_FindMember(&made, "big")->i64, int64_t(1) << 40);
    EXPECT_EQ(RValueKind(Struct_FindMember(&made, "on")), ValueKind_Bool);
    EXPECT_EQ(Struct_FindMember(&made, "absent"), nullptr);
    RValue number = Number(1);
    // Asking a plain number for a member gives null, the same answer as for an absent member.
    EXPECT_EQ(Struct_FindMember(&number, "speed"), nullptr);

    // The helper frees the copy of made that it is given, so the member checks have to come first.
    EXPECT_EQ(CallById(500002, {made}).real, 1.0);
    std::string output = StdoutOf([&] { EXPECT_EQ(CallById(500002, {Number(3)}).real, 0.0); });
    EXPECT_NE(output.find(" argument 1 incorrect type (number) expecting a struct (object)"), std::string::npos) << output;
}

TEST_F(RunnerInterfaceTest, ArraysMadeThroughTheTableReadBack)
{
    RValue made = CallById(500001, {});
    ASSERT_EQ(RValueKind(&made), ValueKind_Array);
    // Asserted, not just expected, because the element reads below would otherwise run past a
    // shorter array.
    ASSERT_EQ(made.array->length, 3);
    EXPECT_EQ(made.array->elements[0].real, 1.5);
    EXPECT_EQ(made.array->elements[2].real, 4.0);
    RValueFree(&made);
}

TEST_F(RunnerInterfaceTest, DsEntriesFillMapsAndListsAndClearAndDestroyThem)
{
    const int32_t map = int32_t(CallById(500003, {}).real);
    CDS_Map* filled = DsMap_FromIndex(map);
    ASSERT_NE(filled, nullptr);
    // Returns a pointer into the map's own storage, or null for an absent key, so it must not be
    // used after the map is cleared. The key text is needed only for the search and is freed here.
    auto find = [&](const char* key) {
        RValue text{};
        RValueInitString(&text, key);
        const DsMapPair* pair = filled->Find(&text);
        RValueFree(&text);
        return pair != nullptr ? &pair->value : nullptr;
    };
    EXPECT_EQ(find("answers")->real, 127.0);
    EXPECT_EQ(find("real")->real, 1.5);
    EXPECT_STREQ(find("text")->text->text, "zed");
    EXPECT_EQ(find("big")->kind, ValueKind_Int64);
    EXPECT_EQ(find("big")->i64, INT64_MIN);
    EXPECT_EQ(find("on")->kind, ValueKind_Bool);
    const RValue* list = find("list");
    ASSERT_NE(list, nullptr);
    // A nested container is stored as a number holding its handle, with a mark added to the kind.
    // The raw kind is compared so that the mark is checked too; without it the clears below would
    // have no sign that the handle is owned.
    EXPECT_EQ(list->kind, ValueKind_Number | DsMark_List);
    const int32_t listHandle = int32_t(list->real);
    CDS_List* nested = DsList_FromIndex(listHandle);
    ASSERT_EQ(nested->Size(), 2);
    EXPECT_EQ(nested->GetItem(0)->kind, ValueKind_Int64);
    EXPECT_EQ(nested->GetItem(1)->kind, ValueKind_Number | DsMark_Map);
    // Both handles are copied out before anything is cleared, since clearing removes the items
    // they are read from.
    const int32_t inner = int32_t(nested->GetItem(1)->real);

    const KWRunnerInterface* table = RunnerInterface_Get();
    // Works from the inside out: clearing the list empties it but keeps it alive, so its own size
    // can still be read, while the map marked inside it is destroyed.
    table->DsList_ClearIndex(listHandle);
    EXPECT_EQ(nested->Size(), 0);
    EXPECT_FALSE(Ds_Exists(inner, DsKind_Map)) << "the list's clear destroys its marked map";
    table->DsMap_ClearIndex(map);
    EXPECT_FALSE(Ds_Exists(listHandle, DsKind_List)) << "the map's clear destroys its marked list";
    // Clearing left the map itself in place, so the first destroy succeeds; the second finds
    // nothing and says so.
    EXPECT_TRUE(table->DsMap_DestroyLocked(map));
    EXPECT_FALSE(table->DsMap_DestroyLocked(map));
}

TEST_F(RunnerInterfaceTest, RecordFieldsAreReadAtTheirOffsetsAndANullRecordAnswersZero)
{
    const KWRunnerInterface* table = RunnerInterface_Get();
    // One byte in, so that neither field lies aligned.
    alignas(8) unsigned char bytes[64] = {};
    // The array is aligned to 8, so the fields land at bytes 45 and 25, which fit neither a 4-byte
    // nor an 8-byte boundary. They are written with memcpy because a typed store at such an
    // address is undefined.
    unsigned char* record = bytes + 1;
    const int32_t integer = -123456789;
    void* const pointer = &bytes;
    std::memcpy(record + 44, &integer, sizeof integer);
    std::memcpy(record + 24, &pointer, sizeof pointer);
    std::string output = StdoutOf([&] {
        EXPECT_EQ(table->GetInt32At44(record), integer);
        EXPECT_EQ(table->GetPointerAt24(record), pointer);
        EXPECT_EQ(table->GetInt32At44(nullptr), 0);
        EXPECT_EQ(table->GetPointerAt24(nullptr), nullptr);
        EXPECT_EQ(table->reserved31, nullptr);
    });
    EXPECT_EQ(output, "");
}

TEST_F(RunnerInterfaceTest, BuffersAreCreatedAndCopiedInAndOut)
{
    const KWRunnerInterface* table = RunnerInterface_Get();
    EXPECT_EQ(table->Buffer_Create(16, 9, 1), -1) << "an unknown kind";
    const int32_t index = table->Buffer_Create(2, BufferKind_Grow, 1);
    ASSERT_GE(index, 0);
    // Four bytes from position 1 end at 5, past the 2 bytes the buffer was made with, so the copy
    // also shows that this kind grows.
    EXPECT_EQ(table->Buffer_CopyIn(index, 1, "abcd", 4), 5) << "the end of the copy";
    void* data = nullptr;
    uint32_t size = 0;
    ASSERT_TRUE(table->Buffer_CopyOut(index, &data, &size));
    // Byte 0 was not written and stays zero. The length 5 is given because a C string would end at
    // that first byte.
    EXPECT_EQ(std::string(static_cast<char*>(data), size), std::string("\0abcd", 5));
    EXPECT_EQ(table->Buffer_Get(index), Buffer_Get(index));
    EXPECT_FALSE(table->Buffer_CopyOut(index + 1, &data, &size));
    // The fixture does not free buffers, so the test frees its own.
    Buffer_Free(index);
}

TEST_F(RunnerInterfaceTest, Base64EncodingRefusesATooSmallDestination)
{
    const KWRunnerInterface* table = RunnerInterface_Get();
    char out[9] = {};
    EXPECT_FALSE(table->Base64EncodeChecked("abcd", 4, out, 8));  // 8 / 4 - 1 = 1 < 2 groups
    // Two bytes need one group of four characters, and a destination of 3 cannot hold even that.
    EXPECT_FALSE(table->Base64EncodeChecked("ab", 2, out, 3));
    // Three bytes make one group and 8 / 4 - 1 = 1, so this just fits, terminator included.
    EXPECT_TRUE(table->Base64EncodeChecked("abc", 3, out, 8));
    EXPECT_STREQ(out, "YWJj");
}

TEST_F(ExtensionTest, OptionNamesAndTheOptionsStruct)
{
    Load({Tools()});
    RValue names{};
    Extension_GetOptionNames(0, &names);
    ASSERT_EQ(RValueKind(&names), ValueKind_Array);
    ASSERT_EQ(names.array->length, 6);
    EXPECT_STREQ(names.array->elements[0].text->text, "speed");
    // Names come in the order the package lists them: "speed" is the first of six and "half" the
    // last.
    EXPECT_STREQ(names.array->elements[5].text->text, "half");
    RValueFree(&names);
    RValue options{};
    Extension_GetOptions(0, &options);
    ASSERT_EQ(RValueKind(&options), ValueKind_Object);
    EXPECT_EQ(Struct_FindMember(&options, "speed")->real, 3.0);
    EXPECT_STREQ(Struct_FindMember(&options, "title")->text->text, "Zorove");
    // Only index 0 is loaded, so both readers must answer undefined for 1, not an empty array or
    // struct.
    for (auto read : {Extension_GetOptionNames, Extension_GetOptions}) {
        RValue missing{};
        read(1, &missing);
        EXPECT_EQ(RValueKind(&missing), ValueKind_Undefined);
    }
}

TEST_F(ExtensionTest, PreGraphicsInitCallsTheFirstLibraryOfTheListThatIsThere)
{
    std::string output = StdoutOf([] {
        // The absent name and the empty entry are passed over without a message; output appears
        // only if the whole list fails.
        PreGraphicsInit("absent.dll||/tmp/libzorovetestext.so|libzorovetestext.so", "PreGraphicsInitialisation", "early");
    });
    EXPECT_EQ(output, "");
    RValue argument{};
    // The library keeps the argument it was given early, so a second function of the same library
    // can be asked for it afterwards.
    const int32_t read = DLL_Define(TestLibrary, "ext_pre_graphics_argument", true, 0, nullptr, true);
    DLL_Call(nullptr, nullptr, read, 0, nullptr, &argument);
    EXPECT_STREQ(argument.text->text, "early");
    RValueFree(&argument);
    output = StdoutOf([] { PreGraphicsInit("absent.dll|../evil.so", "PreGraphicsInitialisation", "x"); });
    // When no entry can be used there is a single message, and it repeats the list as it was
    // passed in.
    EXPECT_EQ(output, "Failed to initialized extension, tried files: absent.dll|../evil.so.\n");
}

}  // namespace
