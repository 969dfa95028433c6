// The platform module as scripts meet it: its names in their fixed order with their counts, the
// stub names of other platforms with their fixed results, and the platform builtins that are not
// machine queries (virtual keys, digests, base64, cloud, analytics, release mode, pause flag).
#include "shell/platform/platform_builtins.h"

#include "core/builtins/builtin_function_table.h"
#include "core/memory/memory_manager.h"
#include "core/runtime/startup_settings.h"
#include "core/text/shared_text.h"
#include "core/values/value_copy.h"
#include "io/async/async_requests.h"
#include "io/os/pause_event.h"
#include "io/sandbox/sandbox_folders_fixture.h"
#include "script/code/function_lookup.h"
#include "shell/builtin_by_name.h"
#include "shell/input/virtual_keys.h"
#include "shell/platform/platform_stubs.h"
#include "shell/startup/builtin_modules.h"
#include "stdlib/containers/ds_handles.h"

#include "error_capture.h"

#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

namespace {

// Fills the table through InitVSLFunctions, which puts the platform names among those of other
// modules, such as ds_grid_get, so that tests can check where a name falls in the whole table.
class PlatformModule : public SandboxFolders {
protected:
    void SetUp() override
    {
        SandboxFolders::SetUp();
        Function_FreeTable();
        InitVSLFunctions();
    }
    void TearDown() override
    {
        Function_FreeTable();
        SandboxFolders::TearDown();
    }

    // A name's id is its position in the table. Scanning every entry finds repeated names, which
    // Function_Find cannot show since it gives one id. The ids come out in ascending order, so
    // front() is the first registration.
    static std::vector<int32_t> IdsOf(const char* name)
    {
        std::vector<int32_t> ids;
        for (int32_t i = 0; i < BuiltinFunctions.count; ++i)
            if (std::string(BuiltinFunctions.entries[i].name) == name) ids.push_back(i);
        return ids;
    }
};

TEST_F(PlatformModule, TheRealBuiltinsKeepTheirOrderAndCounts)
{
    int32_t previous = -1;
    for (const PlatformBuiltinName& entry : PlatformBuiltins_Names()) {
        int32_t id = -1;
        ASSERT_TRUE(Function_Find(entry.name, &id)) << entry.name;
        EXPECT_EQ(BuiltinFunctions.entries[id].argumentCount, entry.argumentCount) << entry.name;
        // The first name may sit anywhere, so it is compared with itself; every later one must
        // directly follow its predecessor. With the first at 400, the second must be 401.
        EXPECT_EQ(id, previous < 0 ? id : previous + 1) << entry.name;
        previous = id;
    }
    // The loop sees only names that are in the list; the count and the two ends catch one that was
    // dropped from it.
    EXPECT_EQ(PlatformBuiltins_Names().size(), 95u);
    EXPECT_STREQ(PlatformBuiltins_Names().front().name, "Kiwa_AddVirtualKey");
    EXPECT_STREQ(PlatformBuiltins_Names().back().name, "video_get_volume");
    // Names joined by one function share it.
    int32_t add = -1, kiwaAdd = -1, url = -1, kiwaUrl = -1;
    ASSERT_TRUE(Function_Find("virtual_key_add", &add) && Function_Find("Kiwa_AddVirtualKey", &kiwaAdd));
    ASSERT_TRUE(Function_Find("url_open", &url) && Function_Find("Kiwa_OpenURL", &kiwaUrl));
    EXPECT_EQ(BuiltinFunctions.entries[add].function, BuiltinFunctions.entries[kiwaAdd].function);
    EXPECT_EQ(BuiltinFunctions.entries[url].function, BuiltinFunctions.entries[kiwaUrl].function);
}

TEST_F(PlatformModule, EveryStubNameIsRegisteredAfterTheRealBuiltins)
{
    struct Case {
        PlatformStubKind kind;
        size_t entries;
    };
    // psn_account_id_for_pad stands twice among the names answering -1.
    const Case cases[] = {{PlatformStub_MinusOne, 362}, {PlatformStub_Zero, 54}, {PlatformStub_Windows8, 33},
                          {PlatformStub_Uwp, 21}};
    int32_t lastReal = -1;
    ASSERT_TRUE(Function_Find("video_get_volume", &lastReal));
    for (const Case& c : cases) {
        size_t entries = 0;
        for (const PlatformStubList& list : PlatformStubs_Lists(c.kind)) {
            for (const char* name : list.names) {
                // Counts list entries, not distinct names, so a name listed twice adds two to the
                // total.
                ++entries;
                const std::vector<int32_t> ids = IdsOf(name);
                ASSERT_FALSE(ids.empty()) << name;
                // Checking the first id means that no registration of the name comes before the
                // last real builtin, so a stub cannot stand in front of a real one of the same
                // name.
                EXPECT_GT(ids.front(), lastReal) << name;
                EXPECT_EQ(BuiltinFunctions.entries[ids.front()].argumentCount, list.argumentCount) << name;
                EXPECT_EQ(BuiltinFunctions.entries[ids.front()].function, PlatformStubs_Function(c.kind)) << name;
            }
        }
        EXPECT_EQ(entries, c.entries) << c.kind;
    }
    EXPECT_EQ(IdsOf("psn_account_id_for_pad").size(), 2u);
    // The space belongs to the name: this is one entry, not two.
    EXPECT_EQ(IdsOf("switch_controller_get_default joycon_assignment").size(), 1u);
    // The Windows 8 and UWP names come after the runtime's internal builtins.
    int32_t win8 = -1, stubEnd = -1;
    ASSERT_TRUE(Function_Find("win8_livetile_tile_clear", &win8) && Function_Find("clickable_add_ext", &stubEnd));
    // Strictly past the next slot: with `stubEnd` at 900 an id of 901 would fail, because at least
    // one other builtin must lie between.
    EXPECT_GT(win8, stubEnd + 1);
}

TEST_F(PlatformModule, EachStubAnswersItsFixedResult)
{
    struct Case {
        const char* name;
        std::vector<const char*> args;
        double result;
        const char* printed;
    };
    const Case cases[] = {
        {"xboxone_get_user_count", {}, -1, ""},
        {"achievement_available", {}, 0, ""},
        {"Kiwa_GetCPUDetails", {}, 0, ""},
        {"win8_share_text", {"a", "b", "c"}, 0, "Windows8 functionality not supported\n"},
        {"uwp_livetile_tile_clear", {}, 0, "Windows UWP functionality not supported\n"},
    };
    for (const Case& c : cases) {
        // The second call must answer and print the same as the first, so a message shown only
        // once would fail.
        for (int call = 0; call < 2; ++call) {
            RValue result{};
            const std::string printed = ErrorsOf([&] {
                std::vector<RValue> args;
                for (const char* text : c.args) args.push_back(String(text));
                int32_t id = -1;
                ASSERT_TRUE(Function_Find(c.name, &id)) << c.name;
                BuiltinFunctions.entries[id].function(result, nullptr, nullptr, int(args.size()), args.data());
                for (RValue& value : args) RValueFree(&value);
            });
            EXPECT_EQ(result.real, c.result) << c.name;
            EXPECT_EQ(printed, c.printed) << c.name;
        }
    }
}

// The utf8 builtins hash the text's own bytes, the unicode ones the text widened to 16-bit units,
// low byte first. No closing zero is hashed: the empty text gives the digest of empty input.
TEST_F(PlatformModule, DigestsAreTheStandardOnesInLowerCaseHex)
{
    struct Case {
        const char* builtin;
        const char* text;
        const char* digest;
    };
    const Case cases[] = {
        {"md5_string_utf8", "abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"md5_string_utf8", "", "d41d8cd98f00b204e9800998ecf8427e"},
        {"sha1_string_utf8", "abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
        {"sha1_string_utf8", "", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
        // "a" as the units 61 00.
        {"md5_string_unicode", "a", "4144e195f46de78a3623da7364d04f11"},
        // U+1F63D as its low then its high 16 bits, 3D F6 01 00: no surrogate pair.
        {"md5_string_unicode", "\xF0\x9F\x98\xBD", "d2cf26a3c8a3b980a1cae915adf9f3b3"},
        {"sha1_string_unicode", "a", "0a04b971b03da607ce6c455184037b660ca89f78"},
    };
    for (const Case& c : cases) EXPECT_EQ(Text(Call(c.builtin, {String(c.text)})), c.digest) << c.builtin << " " << c.text;
}

TEST_F(PlatformModule, FileDigestsReadTheSaveAreaThenTheGameFolder)
{
    WriteFile(saveArea / "saved.txt", "abc");
    // An empty file still has a digest, which tells it from a missing file, whose answer is the
    // empty text.
    WriteFile(game / "shipped.txt", "");
    EXPECT_EQ(Text(Call("md5_file", {String("saved.txt")})), "900150983cd24fb0d6963f7d28e17f72");
    EXPECT_EQ(Text(Call("sha1_file", {String("shipped.txt")})), "da39a3ee5e6b4b0d3255bfef95601890afd80709");
    EXPECT_EQ(Text(Call("md5_file", {String("missing.txt")})), "");
    // A path that climbs out of the folders gives the same empty text as a missing file.
    EXPECT_EQ(Text(Call("sha1_file", {String("../../outside.txt")})), "");
}

TEST_F(PlatformModule, Base64RoundTripsAndDecodingEndsAtAZeroByte)
{
    // Ten bytes are three groups of three and one byte over: 16 characters, the last two of them
    // padding.
    EXPECT_EQ(Text(Call("base64_encode", {String("Laboratory")})), "TGFib3JhdG9yeQ==");
    EXPECT_EQ(Text(Call("base64_encode", {String("")})), "");
    EXPECT_EQ(Text(Call("base64_decode", {String("TGFib3JhdG9yeQ==")})), "Laboratory");
    // "ab", a zero byte, "cd".
    EXPECT_EQ(Text(Call("base64_decode", {String("YWIAY2Q=")})), "ab");
}

// The shortest text whose encoding would pass the longest script string (2^31 - 2 bytes) is
// refused with the empty text before anything is allocated for it. Only the sanitizer build runs
// it, where a block sized in 32 bits would be overrun; elsewhere the text would only take memory.
TEST_F(PlatformModule, Base64OfATextPastTheLongestStringIsEmpty)
{
#if !defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "a 1.5 GiB text is made only where the sanitizer watches the writes";
#else
    // 2^29 - 1 full groups of three encode to 2^31 - 4 bytes, which still fits; the one byte more
    // starts another group of four and gives 2^31.
    constexpr size_t length = size_t(3) * ((size_t(1) << 29) - 1) + 1;  // encodes to 2^31 bytes
    // Comes from the memory manager and is not freed here, because the value takes the block over
    // below. The extra byte holds the closing zero.
    auto* text = static_cast<char*>(MemoryManager_AllocNoClear(length + 1));
    ASSERT_NE(text, nullptr);
    std::memset(text, 'a', length);
    text[length] = '\0';
    RValue huge{};
    RValueSetStringOwned(&huge, text, length);
    EXPECT_EQ(Text(Call("base64_encode", {huge})), "");
#endif
}

TEST_F(PlatformModule, CloudAnswersTheRequestCounterAndAnalyticsChecksItsPairs)
{
    const double first = Call("cloud_synchronise").real;
    // Repeated calls answer the same number: the counter is read, not advanced.
    EXPECT_EQ(Call("cloud_synchronise").real, first);
    EXPECT_EQ(first, AsyncRequestNextId);
    EXPECT_EQ(Call("cloud_string_save", {String("data"), String("d")}).real, first);
    // A file that cannot be opened answers 0 in place of the counter and prints its name.
    const std::string missing = ErrorsOf([&] { EXPECT_EQ(Call("cloud_file_save", {String("nofile"), String("d")}).real, 0); });
    EXPECT_TRUE(Mentions(missing, "ERROR!!! :: Failed to open file: nofile")) << missing;
    ErrorsShown shown;
    const std::string count = ErrorsOf([&] { Call("cloud_string_save", {String("data")}); });
    EXPECT_TRUE(Mentions(count, "Illegal argument count")) << count;
    const std::string type = ErrorsOf([&] { Call("cloud_string_save", {RValue_Real(1), RValue_Real(2)}); });
    EXPECT_TRUE(Mentions(type, "Illegal argument type")) << type;
    // After the event name the parameters come in pairs, string then number: 1, "k" is refused,
    // while "k", 1 below passes without a message.
    const std::string pair = ErrorsOf([&] { Call("analytics_event_ext", {String("e"), RValue_Real(1), String("k")}); });
    EXPECT_TRUE(Mentions(pair, "malformed analytics parameter must be string, number pair")) << pair;
    const std::string fine = ErrorsOf([&] { Call("analytics_event_ext", {String("e"), String("k"), RValue_Real(1)}); });
    EXPECT_EQ(fine, "");
}

TEST_F(PlatformModule, VirtualKeysFillTheTableAndCheckTheirHandles)
{
    VirtualKeys_Create();
    const double first = Call("virtual_key_add", {RValue_Real(10), RValue_Real(20), RValue_Real(30), RValue_Real(40),
                                                  RValue_Real(65)}).real;
    // Handles count from 1: handle 1 is record 0 of the table, and 0 is never a good handle.
    EXPECT_EQ(first, 1);
    const VirtualKey* key = VirtualKeys_At(0);
    // The edges are worked out from position and size: 10 + 30 = 40 and 20 + 40 = 60.
    EXPECT_EQ(key->right, 40);
    EXPECT_EQ(key->bottom, 60);
    EXPECT_EQ(key->flags, VirtualKey_InUse);
    Call("virtual_key_show", {RValue_Real(first)});
    // Showing adds one bit and hiding takes only that bit away, so the record stays in use. `key`
    // points into the table and therefore sees each change.
    EXPECT_EQ(key->flags, VirtualKey_InUse | VirtualKey_Shown);
    Call("Kiwa_HideVirtualKey", {RValue_Real(first)});
    EXPECT_EQ(key->flags, VirtualKey_InUse);
    // Starts at 1 because the key above holds the first record. Once the rest are filled, the next
    // add finds none free and answers -1.
    for (int i = 1; i < kVirtualKeyRecords; ++i)
        Call("virtual_key_add", {RValue_Real(0), RValue_Real(0), RValue_Real(1), RValue_Real(1), RValue_Real(66)});
    EXPECT_EQ(Call("virtual_key_add", {RValue_Real(0), RValue_Real(0), RValue_Real(1), RValue_Real(1), RValue_Real(66)}).real,
              -1);
    ErrorsShown shown;
    // The nearest handles outside the table at each end; 1 to kVirtualKeyRecords are the ones
    // inside.
    for (double handle : {0.0, double(kVirtualKeyRecords + 1)}) {
        const std::string printed = ErrorsOf([&] { Call("virtual_key_delete", {RValue_Real(handle)}); });
        EXPECT_TRUE(Mentions(printed, "Illegal virtual key handle")) << handle;
    }
    Call("virtual_key_delete", {RValue_Real(first)});
    EXPECT_EQ(key->flags, 0);
    VirtualKeys_Free();
}

// Handles whose index would pass the 32-bit range below are refused like any other outside the
// table, for every one of the three builtins and their older names.
TEST_F(PlatformModule, VirtualKeyHandlesAtTheEdgesOfThe32BitRangeAreRefused)
{
    VirtualKeys_Create();
    ErrorsShown shown;
    for (const char* name : {"virtual_key_show", "virtual_key_hide", "virtual_key_delete", "Kiwa_ShowVirtualKey",
                             "Kiwa_HideVirtualKey", "Kiwa_DeleteVirtualKey"}) {
        // The index is the handle less 1. 2147483648 does not fit 32 signed bits although its
        // index would; -2147483648 fits but its index does not. The other two stay in range and
        // are merely outside the table.
        for (double handle : {2147483648.0, -2147483648.0, 2147483647.0, -1.0}) {
            const std::string printed = ErrorsOf([&] { Call(name, {RValue_Real(handle)}); });
            EXPECT_TRUE(Mentions(printed, "Illegal virtual key handle")) << name << " " << handle;
        }
    }
    VirtualKeys_Free();
}

TEST_F(PlatformModule, ReleaseModeSwitchesTheGridAccessors)
{
    int32_t get = -1;
    ASSERT_TRUE(Function_Find("ds_grid_get", &get));
    // Release mode swaps the function inside the table entry, so the id found above stays good and
    // a call through it reaches whichever version is current.
    const BuiltinFn checked = BuiltinFunctions.entries[get].function;
    Call("vsl_release_mode", {RValue_Real(1)});
    EXPECT_FALSE(DsChecksEnabled);
    EXPECT_NE(BuiltinFunctions.entries[get].function, checked);
    // Switching back proves that the checked function returns, and leaves the global checks on for
    // later tests.
    Call("vsl_release_mode", {RValue_Real(0)});
    EXPECT_TRUE(DsChecksEnabled);
    EXPECT_EQ(BuiltinFunctions.entries[get].function, checked);
}

TEST_F(PlatformModule, OsIsPausedHoldsForExactlyOneFrame)
{
    EXPECT_EQ(Call("os_is_paused").real, 0);
    const std::string printed = ErrorsOf([&] {
        RegisterPauseEvent();
        // The first update turns the registered event into this frame's flag; the second ends it,
        // as no new event came in between.
        UpdatePauseEventFlag();
        EXPECT_EQ(Call("os_is_paused").real, 1);
        UpdatePauseEventFlag();
        EXPECT_EQ(Call("os_is_paused").real, 0);
    });
    EXPECT_EQ(printed, "Pause event has been registered for this frame\nPause event has been unregistered\n");
}

TEST_F(PlatformModule, InertSwitchesAnswerTheirFixedResults)
{
    EXPECT_EQ(Call("code_is_compiled").real, 1);
    EXPECT_EQ(Call("os_lock_orientation", {RValue_Real(1)}).real, 0);
    EXPECT_EQ(Call("os_set_orientation_lock", {RValue_Real(1), RValue_Real(1)}).real, 0);
    // The cast to a const reference lets the address of the temporary be taken. The temporary
    // lives to the end of the full expression, so its kind is read in time.
    EXPECT_EQ(RValueKind(&(const RValue&)Call("os_powersave_enable", {RValue_Real(1)})), ValueKind_Undefined);
    EXPECT_EQ(Text(Call("extension_stubfunc_string")), "");
}

}  // namespace
