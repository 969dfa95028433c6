/*
 * Checks how a dialog request becomes the command line of the dialog program, and how that
 * program's exit status and output become an answer. A shell script in a temporary folder takes
 * the program's place: FAKE_ variables tell it what to print and how to exit, and it logs its
 * arguments and open descriptors for the tests to read back. The script inherits these variables,
 * so a test sets them before it starts the dialog, and TearDown unsets them so that none reaches
 * the next test.
 */
#include "platform/system/child_process.h"
#include "platform/window/dialog_program.h"

#include "temp_folder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

namespace fs = std::filesystem;

// A stand-in for the dialog program: logs its arguments (one a line) and its open descriptors,
// then prints $FAKE_ANSWER (or $FAKE_BYTES bytes) and exits with $FAKE_EXIT.
constexpr const char* kFakeProgram = R"(#!/bin/sh
printf '%s\n' "$@" > "$FAKE_LOG"
ls /proc/$$/fd > "$FAKE_LOG.fd"
if [ -n "$FAKE_BYTES" ]; then head -c "$FAKE_BYTES" /dev/zero | tr '\0' a; else printf '%s\n' "$FAKE_ANSWER"; fi
exit "${FAKE_EXIT:-0}"
)";

std::string ReadAll(const fs::path& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class ZenityProgram : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The unnamed stream closes at the end of this statement, so the script is complete before
        // it runs; Linux refuses to execute a file that is still open for writing.
        std::ofstream(program) << kFakeProgram;
        fs::permissions(program, fs::perms::owner_all);
        setenv("FAKE_LOG", log.c_str(), 1);
    }
    void TearDown() override
    {
        for (const char* name : {"FAKE_LOG", "FAKE_ANSWER", "FAKE_EXIT", "FAKE_BYTES"}) unsetenv(name);
    }

    DialogAnswer Run(const DialogRequest& request)
    {
        std::unique_ptr<DialogRun> run = ZenityStart(request, program.c_str());
        EXPECT_NE(run, nullptr);
        // EXPECT_NE records a failure but does not leave the function, so a null run has to be
        // kept from being dereferenced here.
        return run != nullptr ? DialogRun_Wait(*run, nullptr) : DialogAnswer{};
    }

    std::vector<std::string> LoggedArguments()
    {
        std::vector<std::string> arguments;
        std::istringstream lines(ReadAll(log));
        for (std::string line; std::getline(lines, line);) arguments.push_back(line);
        return arguments;
    }

    // Declared first because log and program are built from it, and members are initialised in the
    // order of their declaration.
    const TempFolder folder{"zenity"};
    const fs::path log = folder / "log";
    const std::string program = (folder / "fake-zenity").string();
};

TEST_F(ZenityProgram, ArgumentFormsKeepTextsAsValues)
{
    // Each value is joined to its option with "=", so texts that begin with dashes cannot be taken
    // for options of their own.
    DialogRequest entry{DialogKind::Entry, "-title", "--text=x", "-x", {}, {}};
    EXPECT_EQ(ZenityArguments(entry),
              (std::vector<std::string>{"zenity", "--entry", "--entry-text=-x", "--title=-title", "--text=--text=x"}));

    // The request carries "secret" as its text, yet the expected list has no --entry-text: a
    // password preset stays off the command line.
    DialogRequest password{DialogKind::Password, "Login", "Password", "secret", {}, {}};
    const auto passwordArguments = ZenityArguments(password);
    EXPECT_EQ(passwordArguments, (std::vector<std::string>{"zenity", "--entry", "--hide-text", "--title=Login",
                                                           "--text=Password"}));

    // With --no-markup the tags are shown as typed instead of being read as formatting.
    DialogRequest question{DialogKind::Question, "Lab", "<b>Sure?</b>", {}, {}, {}};
    EXPECT_EQ(ZenityArguments(question),
              (std::vector<std::string>{"zenity", "--question", "--no-markup", "--ok-label=Yes", "--cancel-label=No",
                                        "--title=Lab", "--text=<b>Sure?</b>"}));

    // Patterns split by ";" come out split by spaces, and "*.*" becomes "*", since as a shell
    // pattern "*.*" would miss names without a dot. The empty text adds no --text.
    DialogRequest save{DialogKind::SaveFile, "Save", {}, {}, "/lab/notes",
                       {{"Images", "*.png;*.jpg"}, {"All", "*.*"}}};
    EXPECT_EQ(ZenityArguments(save),
              (std::vector<std::string>{"zenity", "--file-selection", "--save", "--confirm-overwrite",
                                        "--filename=/lab/notes", "--file-filter=Images | *.png *.jpg",
                                        "--file-filter=All | *", "--title=Save"}));

    // The byte 0xFF never occurs in UTF-8, so it is replaced by U+FFFD, the bytes EF BF BD.
    DialogRequest message{DialogKind::Message, "Lab", "bad \xFF byte", {}, {}, {}};
    EXPECT_EQ(ZenityArguments(message).back(), "--text=bad \xEF\xBF\xBD byte");
}

TEST_F(ZenityProgram, ExitStatusAndOutputMakeTheAnswer)
{
    setenv("FAKE_ANSWER", "-entered text", 1);
    DialogAnswer answer = Run({DialogKind::Entry, "Lab", "Name?", "-x", {}, {}});
    EXPECT_TRUE(answer.accepted);
    EXPECT_EQ(answer.text, "-entered text");
    // The script logs "$@", which leaves out the program's own name, so this list starts at
    // --entry.
    EXPECT_EQ(LoggedArguments(),
              (std::vector<std::string>{"--entry", "--entry-text=-x", "--title=Lab", "--text=Name?"}));

    setenv("FAKE_EXIT", "1", 1);
    // FAKE_ANSWER is still set and printed; the exit status of 1 alone makes the answer refused
    // and its text empty.
    answer = Run({DialogKind::Entry, "Lab", "Name?", "", {}, {}});
    EXPECT_FALSE(answer.accepted);
    EXPECT_EQ(answer.text, "");
}

TEST_F(ZenityProgram, OutputBeyondTheCapIsDropped)
{
    // 70 * 1024 is 71680 bytes. The text is cut to kChildOutputCap, while the exit status of 0
    // still counts as accepted.
    setenv("FAKE_BYTES", std::to_string(70 * 1024).c_str(), 1);
    const DialogAnswer answer = Run({DialogKind::Entry, "Lab", "Name?", "", {}, {}});
    EXPECT_TRUE(answer.accepted);
    EXPECT_EQ(answer.text.size(), kChildOutputCap);
}

TEST_F(ZenityProgram, TheChildSeesOnlyTheStandardDescriptors)
{
    // A descriptor the runner holds open without close-on-exec.
    const int open = ::open("/dev/null", O_RDONLY);
    // Numbers 0 to 2 belong to the standard streams, which the child has anyway, so a lower number
    // would make the search below meaningless.
    ASSERT_GE(open, 3);
    Run({DialogKind::Message, "Lab", "Hi", {}, {}, {}});
    ::close(open);
    std::istringstream listed(ReadAll(log.string() + ".fd"));
    std::vector<int> descriptors;
    for (int fd; listed >> fd;) descriptors.push_back(fd);
    EXPECT_TRUE(std::find(descriptors.begin(), descriptors.end(), open) == descriptors.end());
    // Finding 0 shows that the list was really read; an empty list would pass the check before it.
    EXPECT_TRUE(std::find(descriptors.begin(), descriptors.end(), 0) != descriptors.end());
}

TEST_F(ZenityProgram, AMissingProgramStartsNothing)
{
    EXPECT_EQ(ZenityStart({DialogKind::Entry, "Lab", "Name?", "", {}, {}}, (folder / "absent").c_str()), nullptr);
    ChildProcess child;
    int error = 0;
    // A program that cannot be run is reported by the start itself, through the false result and
    // the error code, and leaves no process id behind.
    EXPECT_FALSE(ChildProcess_Start(child, {(folder / "absent").string()}, true, &error));
    EXPECT_EQ(error, ENOENT);
    EXPECT_EQ(child.pid, -1);
}

TEST_F(ZenityProgram, ADialogDroppedUnansweredEnds)
{
    const fs::path waiting = folder / "waiting";
    // With exec, sleep takes over the shell's process, so ending that one process leaves no
    // sleeper behind.
    std::ofstream(waiting) << "#!/bin/sh\nexec sleep 600\n";
    fs::permissions(waiting, fs::perms::owner_all);
    std::unique_ptr<DialogRun> run = ZenityStart({DialogKind::Message, "Lab", "Hi", {}, {}, {}}, waiting.c_str());
    ASSERT_NE(run, nullptr);
    DialogAnswer answer;
    // The program is still sleeping, so Poll has to return false at once instead of waiting for
    // it.
    EXPECT_FALSE(run->Poll(&answer));
    run.reset();
    // The dropped child still has to be reaped, and the loop ends when no detached child is left.
    // A child that was not stopped would hold the test here until its sleep ran out.
    while (ChildProcess_DetachedCount() > 0) {
        ChildProcess_ReapDetached();
        usleep(1000);
    }
}

TEST_F(ZenityProgram, TheDesktopBackEndDoesNotShowUnderTheOffscreenDriver)
{
    const char* display = std::getenv("DISPLAY");
    // Copied because the setenv below may invalidate the pointer that getenv returned.
    const std::string saved = display != nullptr ? display : "";
    // A display is named so that the refusal cannot come from DISPLAY being unset.
    setenv("DISPLAY", ":99", 1);
    EXPECT_FALSE(ZenityDialogs().CanShow());
    if (display != nullptr) setenv("DISPLAY", saved.c_str(), 1);
    else unsetenv("DISPLAY");
}

}  // namespace
