/*
 * Calls the platform builtins by name, as registered in the function table, and checks their
 * results, the errors they print and what they leave behind. Each test starts from an emptied
 * table refilled by the platform and misc modules. For the URL builtins the fixture puts its own
 * opener program at the front of PATH; it appends its arguments to a log, which tests read once
 * the detached child processes have ended. PATH and the headless setting are shared by the whole
 * process, so TearDown puts them back, and it empties the table again.
 */
#include "shell/platform/platform_builtins.h"

#include "core/builtins/builtin_function_table.h"
#include "core/runtime/startup_settings.h"
#include "core/values/value_copy.h"
#include "io/os/machine_guid.h"
#include "io/os/url_open.h"
#include "io/sandbox/sandbox_folders_fixture.h"
#include "platform/system/child_process.h"
#include "script/code/function_lookup.h"
#include "shell/builtin_by_name.h"
#include "shell/startup/misc_module.h"
#include "stdlib/containers/ds_handles.h"
#include "stdlib/containers/ds_map.h"

#include "error_capture.h"

#include <unistd.h>

#include <initializer_list>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

class PlatformBuiltins : public SandboxFolders {
protected:
    void SetUp() override
    {
        SandboxFolders::SetUp();
        Function_FreeTable();
        PlatformBuiltins_Register();
        MiscModule_Register();
        // A stand-in opener first on the PATH logs what it is given: no test reaches a browser.
        const fs::path program = root / "bin" / kUrlOpener;
        fs::create_directories(program.parent_path());
        // Writes one line per argument and appends, so the log adds up over all the openings of
        // one test. OPENER_LOG is read when the program runs, from the environment it inherits.
        std::ofstream(program) << "#!/bin/sh\nprintf '%s\\n' \"$@\" >> \"$OPENER_LOG\"\n";
        fs::permissions(program, fs::perms::owner_all);
        savedPath = std::getenv("PATH");
        setenv("PATH", (program.parent_path().string() + ":" + savedPath).c_str(), 1);
        setenv("OPENER_LOG", (root / "opened").c_str(), 1);
        savedHeadless = Startup.headless;
        Startup.headless = false;
    }
    void TearDown() override
    {
        Startup.headless = savedHeadless;
        setenv("PATH", savedPath.c_str(), 1);
        unsetenv("OPENER_LOG");
        Function_FreeTable();
        SandboxFolders::TearDown();
    }

    std::string Opened()
    {
        // The opener runs detached, and reading before it is reaped could miss its line. If
        // nothing was opened there is no log file and the text comes out empty.
        while (ChildProcess_DetachedCount() > 0) {
            ChildProcess_ReapDetached();
            usleep(1000);
        }
        std::ifstream in(root / "opened");
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    std::string savedPath;
    bool savedHeadless = false;
};

TEST_F(PlatformBuiltins, UrlOpenOpensSavedFilesAndRefusesOthers)
{
    ErrorsShown shown;
    WriteFile(saveArea / "save.txt", "saved");
    EXPECT_EQ(Call("url_open", {String("save.txt")}).real, 0);
    EXPECT_EQ(Opened(), "file:" + (saveArea / "save.txt").string() + "\n");

    // A refusal with a printed error still answers 0, the same as a success, so only the message
    // and the log tell them apart.
    const std::string fileScheme = ErrorsOf([&] { EXPECT_EQ(Call("url_open", {String("file:///c:/x")}).real, 0); });
    EXPECT_TRUE(Mentions(fileScheme, "file URI protocol not support.")) << fileScheme;
    const std::string missing = ErrorsOf([&] { EXPECT_EQ(Call("url_open_ext", {String("nofile"), String("_blank")}).real, 0); });
    EXPECT_TRUE(Mentions(missing, "Protocol missing from URL.")) << missing;
    const std::string notText = ErrorsOf([&] { Call("url_open", {RValue_Real(3)}); });
    EXPECT_TRUE(Mentions(notText, "Illegal argument type")) << notText;

    EXPECT_EQ(Call("url_open_full", {String("https://lab//x"), String(""), String("")}).real, 0);
    EXPECT_EQ(Call("url_open", {String("javascript:x")}).real, 1);
    // The log still holds the first opening and gains just one line: the doubled slash after the
    // host became single, and neither the file: address, the bare name nor the javascript: address
    // reached the opener.
    EXPECT_EQ(Opened(), "file:" + (saveArea / "save.txt").string() + "\nhttps://lab/x\n");
}

TEST_F(PlatformBuiltins, ClipboardRoundTrips)
{
    Call("clipboard_set_text", {String("")});
    EXPECT_EQ(Text(Call("clipboard_get_text")), "");
    EXPECT_EQ(Call("clipboard_has_text").real, 0);
    // Holds a two-byte and a three-byte UTF-8 character, which must come back byte for byte.
    Call("clipboard_set_text", {String("Laborat\xC3\xB8rium \xE2\x9A\x97")});
    EXPECT_EQ(Call("clipboard_has_text").real, 1);
    EXPECT_EQ(Text(Call("clipboard_get_text")), "Laborat\xC3\xB8rium \xE2\x9A\x97");
    Call("clipboard_set_text", {String("")});
}

TEST_F(PlatformBuiltins, DeviceQueriesOutsideTheDevicesAnswerZero)
{
    for (const char* name : {"device_mouse_raw_x", "device_mouse_raw_y", "device_mouse_x", "device_mouse_x_to_gui",
                             "device_mouse_y_to_gui"}) {
        // A negative index and 10 both count as outside the devices.
        for (double device : {-1.0, 10.0}) EXPECT_EQ(Call(name, {RValue_Real(device)}).real, 0) << name << device;
    }
    for (const char* name : {"device_get_tilt_x", "device_is_keypad_open", "Kiwa_GetTiltZ"}) EXPECT_EQ(Call(name).real, 0);
    EXPECT_EQ(Call("Kiwa_GetDevice").real, -1);
    EXPECT_EQ(Text(Call("url_get_domain", {RValue_Real(0)})), "localhost");
    EXPECT_EQ(Text(Call("os_get_config")), "Default");
}

TEST_F(PlatformBuiltins, NetworkStateIsABoolAndBadAttemptsAreReported)
{
    const RValue connected = Call("os_is_network_connected");
    // The answer depends on the machine, so only its kind is checked.
    EXPECT_EQ(RValueKind(&connected), ValueKind_Bool);
    ErrorsShown shown;
    const std::string printed = ErrorsOf([&] {
        const RValue refused = Call("os_is_network_connected", {RValue_Real(7)});
        EXPECT_EQ(RValueKind(&refused), ValueKind_Bool);
        EXPECT_EQ(refused.real, 0);
    });
    EXPECT_TRUE(Mentions(printed, "os_is_network_connected called with unsupported attempt_connection parameter (7)"))
        << printed;
}

TEST_F(PlatformBuiltins, OsInfoMap)
{
    const int32_t map = int32_t(Call("os_get_info").real);
    // The lookups below return pointers into the map, so the lock is held while they are read.
    DsMutexLock lock;
    const CDS_Map* info = DsMap_FromIndex(map);
    ASSERT_NE(info, nullptr);
    auto find = [&](const char* key) {
        RValue name{};
        RValueInitString(&name, key);
        const DsMapPair* pair = info->Find(&name);
        RValueFree(&name);
        return pair;
    };
    ASSERT_NE(find("is64bit"), nullptr);
    EXPECT_EQ(find("is64bit")->value.real, 1);
    EXPECT_NE(find("video_adapter_vendorid"), nullptr);
    std::string guid;
    // Whether an id can be read depends on the machine, so the test reads it too and accepts
    // either outcome as long as the map agrees.
    if (MachineGuid_Read(&guid)) {
        ASSERT_NE(find("udid"), nullptr);
        EXPECT_EQ(std::string(RValueStringText(&find("udid")->value)), guid);
    } else {
        EXPECT_EQ(find("udid"), nullptr) << "no readable id, no udid";
    }
    DsMap_Destroy(map);
}

}  // namespace
