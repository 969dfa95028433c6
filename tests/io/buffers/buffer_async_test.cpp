/*
 * Saves and loads buffers through the asynchronous builtins and checks the files, the buffer
 * contents and the events that result. A builtin call only queues a request. AsyncEvents_Poll then
 * completes it and hands an event map to RecordBufferEvent, which appends to the shared
 * bufferEvents list that the tests read. Requests hold their buffers until they finish, so
 * teardown ends the requests before it frees the buffers.
 */
#include "core/builtins/builtin_arguments.h"
#include "core/builtins/builtin_function_table.h"
#include "core/streams/buffer_table.h"
#include "core/values/value_copy.h"
#include "core/values/value_test_support.h"
#include "error_capture.h"
#include "io/async/async_requests.h"
#include "io/buffers/buffer_async.h"
#include "io/buffers/buffer_builtins.h"
#include "io/sandbox/sandbox_folders_fixture.h"
#include "stdlib/containers/ds_map.h"
#include "stdlib/containers/ds_teardown.h"

#include <initializer_list>
#include <string>
#include <vector>

namespace {

struct BufferEvent {
    int32_t subtype;
    double id;
    double status;
};
std::vector<BufferEvent> bufferEvents;

// Gives -999 when the key is absent, so a missing field cannot pass for an id or for the status 1
// the tests expect. The temporary key can be freed before the pair is read because the pair
// belongs to the map.
double Field(int32_t map, const char* key)
{
    RValue name = MakeString(key);
    const DsMapPair* pair = DsMap_FromIndex(map)->Find(&name);
    RValueFree(&name);
    return pair ? pair->value.real : -999;
}

void RecordBufferEvent(int32_t subtype, int32_t map) { bufferEvents.push_back({subtype, Field(map, "id"), Field(map, "status")}); }

class BufferAsync : public SandboxFolders {
protected:
    void SetUp() override
    {
        SandboxFolders::SetUp();
        // The function table outlives a single test, so the builtins are registered only if an
        // earlier test has not done it.
        if (Builtin_FindIndex("buffer_create") < 0) Buffer_RegisterBuiltins();
        bufferEvents.clear();
    }
    void TearDown() override
    {
        // The order matters: waiting saves are written here, which needs both their buffers and
        // the sandbox folders, and those go away further down.
        BufferAsync_GameEnd();
        AsyncEvents_Clear();
        Buffer_FreeAll();
        Ds_DestroyAll();
        SandboxFolders::TearDown();
    }

    // Takes over the arguments and frees them after the call, so callers can pass fresh strings in
    // place and must not use them again. A result that is not a number comes back as -999.
    static double Number(const char* name, std::initializer_list<RValue> arguments)
    {
        std::vector<RValue> args(arguments);
        const char* entryName;
        BuiltinFn function;
        int32_t count;
        Function_GetEntry(Builtin_FindIndex(name), &entryName, &function, &count);
        RValue result = MakeValue(ValueKind_Undefined);
        CurrentBuiltinName = name;
        function(result, nullptr, nullptr, int(args.size()), args.data());
        CurrentBuiltinName = nullptr;
        for (RValue& argument : args) RValueFree(&argument);
        const double number = RValueKind(&result) == ValueKind_Number ? result.real : -999;
        RValueFree(&result);
        return number;
    }
    static RValue S(const char* text) { return MakeString(text); }
    static RValue N(double number) { return MakeNumber(number); }

    static int32_t WithBytes(const std::string& bytes)
    {
        // Starts at size 0 and grows with the write, so the used size equals the length of the
        // bytes. An empty string gives an empty buffer, ready to be a load target.
        const auto index = int32_t(Number("buffer_create", {N(0), N(BufferKind_Grow), N(1)}));
        Buffer_Get(index)->WriteBytes(bytes.data(), 1, int32_t(bytes.size()));
        return index;
    }
    static std::string Used(int32_t index)
    {
        const IBuffer* buffer = Buffer_Get(index);
        return std::string(reinterpret_cast<char*>(buffer->data), size_t(buffer->usedSize));
    }
};

TEST_F(BufferAsync, SavesAndLoadsReportInTheNextPoll)
{
    const int32_t buffer = WithBytes("saved bytes");
    // Offset 0 with size -1 saves everything in use. Outside a group the file goes to the folder
    // "default".
    const double id = Number("buffer_save_async", {N(buffer), S("save.dat"), N(0), N(-1)});
    EXPECT_FALSE(std::filesystem::exists(saveArea / "default/save.dat")) << "nothing before the poll";
    AsyncEvents_Poll(RecordBufferEvent);
    ASSERT_EQ(bufferEvents.size(), 1u);
    EXPECT_EQ(bufferEvents[0].subtype, 72);
    EXPECT_EQ(bufferEvents[0].id, id);
    EXPECT_EQ(bufferEvents[0].status, 1);
    EXPECT_EQ(ReadFile(saveArea / "default/save.dat"), "saved bytes");

    const int32_t target = WithBytes("");
    Number("buffer_load_async", {N(target), S("save.dat"), N(0), N(-1)});
    ErrorsShown shown;
    // The waiting load counts as one user of the target, so deleting it is refused until the poll
    // has delivered the event.
    EXPECT_TRUE(Mentions(ErrorsOf([&] { Number("buffer_delete", {N(target)}); }), "Cannot delete buffer, it's in use by 1 others"));
    AsyncEvents_Poll(RecordBufferEvent);
    EXPECT_EQ(Used(target), "saved bytes");
    Number("buffer_delete", {N(target)});
    EXPECT_EQ(Buffer_Get(target), nullptr) << "deletable after the event";

    // This file exists only in the game folder, so the load has to fall back from the save area.
    WriteFile(game / "shipped.dat", "shipped");
    const int32_t shipped = WithBytes("");
    Number("buffer_load_async", {N(shipped), S("shipped.dat"), N(0), N(-1)});
    AsyncEvents_Poll(RecordBufferEvent);
    EXPECT_EQ(Used(shipped), "shipped") << "the bare name is tried beside the game";
}

TEST_F(BufferAsync, AGroupIsOneRequestInItsOwnFolder)
{
    ErrorsShown shown;
    const int32_t buffer = WithBytes("abc");
    Number("buffer_async_group_begin", {S("levels")});
    // Inside a group a save returns -1 instead of an id. Five bytes from offset 1 reach past the
    // three in the buffer, so the save is cut to "bc".
    EXPECT_EQ(Number("buffer_save_async", {N(buffer), S("one.dat"), N(1), N(5)}), -1);
    Number("buffer_save_async", {N(buffer), S("two.dat"), N(0), N(1)});
    // The refused load does not spoil the group: both saves are still written and share one event.
    EXPECT_TRUE(Mentions(ErrorsOf([&] { Number("buffer_load_async", {N(buffer), S("x"), N(0), N(-1)}); }),
                         "mixing async save and loads in the same group"));
    Number("buffer_async_group_end", {});
    AsyncEvents_Poll(RecordBufferEvent);
    EXPECT_EQ(bufferEvents.size(), 1u);
    EXPECT_EQ(ReadFile(saveArea / "levels/one.dat"), "bc");
    EXPECT_EQ(ReadFile(saveArea / "levels/two.dat"), "a");

    // A group name becomes a folder under the save area, so "." and ".." are refused with the same
    // message as names with a space or slash.
    for (const char* name : {"..", ".", "a b", "a/b"}) {
        EXPECT_TRUE(Mentions(ErrorsOf([&] { Number("buffer_async_group_begin", {S(name)}); }),
                             "Group name should not contain whitespace or slash characters."))
            << name;
    }
    WriteFile(game / "bundle.dat", "b");
    WriteFile(saveArea / "saved.dat", "s");
    // One file lies beside the game and the other in the save area. Each load is accepted alone,
    // and the mix is only refused when the group ends.
    Number("buffer_async_group_begin", {S("mixed")});
    Number("buffer_load_async", {N(buffer), S("bundle.dat"), N(0), N(-1)});
    Number("buffer_load_async", {N(buffer), S("saved.dat"), N(0), N(-1)});
    double refused = 0;
    const std::string printed = ErrorsOf([&] { refused = Number("buffer_async_group_end", {}); });
    EXPECT_EQ(refused, -1);
    EXPECT_TRUE(Mentions(printed, "Do not mix buffer loads from bundle and savedata in one group."));
    Number("buffer_delete", {N(buffer)});
    EXPECT_EQ(Buffer_Get(buffer), nullptr) << "a refused load gives its buffer back";
}

TEST_F(BufferAsync, TemporaryFoldersStayInsideTheSaveAreaAndGameEndWritesWaitingSaves)
{
    // This notice goes to standard output, not to the error output that ErrorsOf collects, hence
    // the different capture.
    testing::internal::CaptureStdout();
    EXPECT_EQ(Number("buffer_async_group_option", {S("temprloc"), S("/etc")}), 0);
    EXPECT_TRUE(Mentions(testing::internal::GetCapturedStdout(), "temprloc ignored: /etc"));
    EXPECT_FALSE(FileWhitelist_Allows(FileWhitelist_Write, "/etc/passwd"));
    EXPECT_EQ(Number("buffer_async_group_option", {S("subtitle"), S("x")}), 1);

    const int32_t buffer = WithBytes("last frame");
    Number("buffer_save_async", {N(buffer), S("late.dat"), N(0), N(-1)});
    // No poll runs in this test, so the file can only come from the call at game end.
    BufferAsync_GameEnd();
    AsyncEvents_Clear();
    EXPECT_EQ(ReadFile(saveArea / "default/late.dat"), "last frame");
    EXPECT_TRUE(bufferEvents.empty()) << "no event at game end";
}

}  // namespace
