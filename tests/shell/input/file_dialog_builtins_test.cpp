/*
 * Runs the file dialog builtins and the buffer builtins together to check that a path picked in a
 * dialog becomes open to the game, and that a cancelled dialog opens nothing. The picked file lies
 * in a folder beside the sandbox's own, so loading it fails until a dialog has returned it. A test
 * queues its answer with dialogs.Answer before it calls the dialog builtin, then uses the returned
 * path for the load or save.
 */
#include "shell/input/interaction_builtins.h"

#include "core/builtins/builtin_function_table.h"
#include "core/runtime/startup_settings.h"
#include "core/streams/buffer_table.h"
#include "core/text/shared_text.h"
#include "core/values/value_copy.h"
#include "io/buffers/buffer_builtins.h"
#include "io/dialogs/scripted_dialogs.h"
#include "io/sandbox/sandbox_folders_fixture.h"
#include "script/code/function_lookup.h"
#include "shell/builtin_by_name.h"

#include <initializer_list>
#include <string>
#include <vector>

namespace {

// A file chosen in a dialog lies outside the sandbox's folders, yet the game may then open it.
class FileDialogBuiltins : public SandboxFolders {
protected:
    void SetUp() override
    {
        SandboxFolders::SetUp();
        Function_FreeTable();
        Interaction_RegisterBuiltins();
        Buffer_RegisterBuiltins();
        savedHeadless = Startup.headless;
        // Startup is global, so the old flag is kept in savedHeadless and TearDown puts it back.
        Startup.headless = false;
        outside = root / "elsewhere";
        WriteFile(outside / "notes.txt", "lab notes");
    }
    void TearDown() override
    {
        Startup.headless = savedHeadless;
        Buffer_FreeAll();
        Function_FreeTable();
        SandboxFolders::TearDown();
    }

    ScriptedDialogs dialogs;
    std::filesystem::path outside;
    bool savedHeadless = false;
};

TEST_F(FileDialogBuiltins, AChosenFileJoinsTheAllowList)
{
    const std::string notes = (outside / "notes.txt").string();
    testing::internal::CaptureStdout();
    EXPECT_EQ(Call("buffer_load", {String(notes)}).real, -1) << "not chosen yet";
    testing::internal::GetCapturedStdout();

    dialogs.Answer(true, notes);
    EXPECT_EQ(Text(Call("get_open_filename", {String("Text|*.txt"), String("notes.txt")})), notes);
    const int32_t buffer = int32_t(Call("buffer_load", {String(notes)}).real);
    ASSERT_GE(buffer, 0);
    // "lab notes" is nine bytes long.
    EXPECT_EQ(Buffer_Get(buffer)->usedSize, 9);

    // The answer has no extension. The builtin adds .txt, as in the first filter pair, so the path
    // it returns, not the one answered, is where the file is saved.
    dialogs.Answer(true, (outside / "copy").string());
    const std::string copy = Text(Call("get_save_filename_ext",
                                       {String("Text|*.txt|All|*.*"), String("copy"), String(outside.string()), String("Save")}));
    EXPECT_EQ(copy, (outside / "copy.txt").string());
    EXPECT_EQ(Call("buffer_save", {RValue_Real(buffer), String(copy)}).real, 0);
    EXPECT_TRUE(std::filesystem::exists(copy));
    EXPECT_EQ(dialogs.started.back().fileName, (outside / "copy").string());
}

TEST_F(FileDialogBuiltins, ACancelledDialogAllowsNothing)
{
    dialogs.Answer(false);
    EXPECT_EQ(Text(Call("get_open_filename", {String("Text|*.txt"), String("")})), "");
    EXPECT_FALSE(FileWhitelist_Allows(FileWhitelist_Read, (outside / "notes.txt").c_str()));
}

}  // namespace
