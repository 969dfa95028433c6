/*
 * Checks how a URL is tidied, filtered and handed to an opener program. The text functions are
 * tested directly, while the FakeOpener tests let OpenURL start a real child process, a script
 * that logs its arguments, and then compare the log. PATH, OPENER_LOG and the headless setting
 * belong to the whole process, so the fixture sets them before each test and puts them back or
 * clears them after it.
 */
#include "io/os/url_open.h"

#include "core/runtime/startup_settings.h"
#include "platform/system/child_process.h"

#include "temp_folder.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>

namespace {

namespace fs = std::filesystem;

TEST(OpenUrl, Normalisation)
{
    const struct {
        const char* url;
        const char* normalised;
    } cases[] = {{"https://a//b", "https://a/b"}, {"file:///", "file://"},     {"a//b", "a/b"},
                 {"//a", "/a"},                  {"http:\\\\a\\b", "http://a/b"}, {"https://a///b//", "https://a/b/"}};
    for (const auto& test : cases) EXPECT_EQ(OpenURL_Normalise(test.url), test.normalised) << test.url;
}

TEST(OpenUrl, FileUrlsEscapeWhatAUriCannotHold)
{
    EXPECT_EQ(FileUrl("/home/lab/save.txt"), "file:/home/lab/save.txt");
    // A literal "%" must become "%25", or a reader of the URL would take it for the start of an
    // escape. Bytes outside ASCII are escaped one by one, so the two UTF-8 bytes of the next case
    // give "%C3%A9".
    EXPECT_EQ(FileUrl("/home/my lab/a#1%.txt"), "file:/home/my%20lab/a%231%25.txt");
    EXPECT_EQ(FileUrl("/caf\xC3\xA9"), "file:/caf%C3%A9");
}

// A stand-in opener first on the PATH, so no test can reach a real browser: it logs its
// arguments, one a line, into $OPENER_LOG.
class FakeOpener : public ::testing::Test {
protected:
    void SetUp() override
    {
        const fs::path program = folder / kUrlOpener;
        // The script logs the argument count first, so a URL split at a space would show as 2
        // instead of 1.
        std::ofstream(program) << "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" >> \"$OPENER_LOG\"\n";
        fs::permissions(program, fs::perms::owner_all);
        savedPath = std::getenv("PATH");
        setenv("PATH", (folder.string() + ":" + savedPath).c_str(), 1);
        setenv("OPENER_LOG", log.c_str(), 1);
        savedHeadless = Startup.headless;
        Startup.headless = false;
    }
    void TearDown() override
    {
        Startup.headless = savedHeadless;
        setenv("PATH", savedPath.c_str(), 1);
        unsetenv("OPENER_LOG");
    }

    // The openers started so far, once they have all ended: argument count, then the arguments.
    std::string Logged()
    {
        // OpenURL leaves its child running detached, so the log is complete only when the count of
        // such children has dropped to zero.
        while (ChildProcess_DetachedCount() > 0) {
            ChildProcess_ReapDetached();
            usleep(1000);
        }
        // If no opener ran there is no log file, the stream fails to open and the result is empty,
        // which is what the refusal tests expect.
        std::ifstream in(log);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    // The folder must be declared before the log path, which is built from it.
    const TempFolder folder{"opener"};
    const fs::path log = folder / "log";
    std::string savedPath;
    bool savedHeadless = false;
};

TEST_F(FakeOpener, AllowedUrlsReachTheOpenerAsOneArgument)
{
    const std::pair<const char*, const char*> cases[] = {{"https://a//b", "https://a/b"},
        {"HTTP://lab/a b\"c' d", "HTTP://lab/a b\"c' d"}, {"mailto:lab@example.org", "mailto:lab@example.org"},
        {"file:/home/lab/save.txt", "file:/home/lab/save.txt"}};
    // The script appends to its log, so the expected text grows with each call rather than
    // starting again.
    std::string expected;
    for (const auto& [url, handedOn] : cases) {
        EXPECT_EQ(OpenURL(url), 0) << url;
        // Each opener has ended before the next starts, so the log keeps the calls' order.
        expected += std::string("1\n") + handedOn + "\n";
        EXPECT_EQ(Logged(), expected);
    }
}

TEST_F(FakeOpener, OtherSchemesAndControlCharactersAreRefused)
{
    // Besides schemes that are not allowed, the list has a newline, the DEL character 0x7F, a name
    // that a program could read as an option, and texts with no scheme.
    for (const char* url : {"javascript:x", "ftp://h/x", "https://a\nb", "https://a\x7F", "-x", "nofile", ""}) {
        testing::internal::CaptureStdout();
        EXPECT_EQ(OpenURL(url), 1) << url;
        EXPECT_NE(testing::internal::GetCapturedStdout().find("OpenURL: URL scheme not allowed."), std::string::npos);
    }
    EXPECT_EQ(Logged(), "");
}

TEST_F(FakeOpener, HeadlessStartsNothing)
{
    Startup.headless = true;
    // This URL has an allowed scheme, so the failure comes from the headless setting alone.
    EXPECT_EQ(OpenURL("https://lab"), 1);
    EXPECT_EQ(Logged(), "");
}

TEST_F(FakeOpener, AMissingOpenerAnswersFailure)
{
    // TearDown puts the real PATH back, so the test need not do it.
    setenv("PATH", "/nonexistent", 1);
    testing::internal::CaptureStdout();
    EXPECT_EQ(OpenURL("https://lab"), 1);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("OpenURL: ShellExecute failed."), std::string::npos);
}

}  // namespace
