/*
 * Drives the error dialog through a scripted box in place of a real window. A test queues button
 * labels in presses, calls ErrorDialog_Show, and checks the answer, the clipboard and what the box
 * was given. The queue and the two records are globals shared by the tests, so the fixture empties
 * them before it installs the box and takes the box out again afterwards. The last test works on
 * the clipboard directly, without the fixture.
 */
#include "core/errors/error_dialog.h"
#include "io/dialogs/dialogs.h"
#include "platform/window/clipboard.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

namespace {

// The buttons the scripted box presses, by label, and what it was shown.
std::deque<std::string> presses;
std::vector<std::string> shownTexts;
std::vector<int> buttonCounts;

int ScriptedBox(const char*, const char* text, const char* const* buttons, int count)
{
    shownTexts.push_back(text);
    buttonCounts.push_back(count);
    // With no press left the box answers -1, the same as for a label it does not offer.
    if (presses.empty()) return -1;
    const std::string press = presses.front();
    presses.pop_front();
    for (int i = 0; i < count; ++i) {
        if (press == buttons[i]) return i;
    }
    return -1;
}

class ErrorDialog : public ::testing::Test {
protected:
    void SetUp() override
    {
        presses.clear();
        shownTexts.clear();
        buttonCounts.clear();
        ErrorDialog_SetBox(ScriptedBox);
    }
    void TearDown() override
    {
        ErrorDialog_SetBox(nullptr);
        Dialogs_BreakOnError = false;
        Clipboard_SetText("");
    }
};

TEST_F(ErrorDialog, CopyPutsTheWholeReportOnTheClipboard)
{
    std::string report;
    for (int line = 0; line < 50; ++line) report += "line " + std::to_string(line) + "\n";
    // Copy leaves the dialog up, so a second press is needed to end it; that is why two texts are
    // recorded below.
    presses = {"Copy", "Abort"};
    EXPECT_EQ(ErrorDialog_Show(report.c_str(), false), 1);
    EXPECT_EQ(Clipboard_GetText(), report);
    ASSERT_EQ(shownTexts.size(), 2u);
    EXPECT_EQ(shownTexts[0].find("line 40"), std::string::npos) << "the box shows the first 40 lines";
    EXPECT_NE(shownTexts[0].find("line 39\n"), std::string::npos);
    EXPECT_EQ(buttonCounts[0], 3) << "no Ignore unless allowed";
}

TEST_F(ErrorDialog, ButtonsAnswerAbortIgnoreOrClear)
{
    presses = {"Clear", "Copy", "Ignore"};
    EXPECT_EQ(ErrorDialog_Show("report", true), 0);
    // Copy runs after Clear, so the single space is what Clear made of the report.
    EXPECT_EQ(Clipboard_GetText(), " ");
    EXPECT_EQ(buttonCounts[0], 4);
    presses = {};
    // The empty queue makes the box return -1, which is answered with 1, like Abort.
    EXPECT_EQ(ErrorDialog_Show("closed otherwise", true), 1);
}

TEST_F(ErrorDialog, BreakOnErrorWithoutADebuggerDoesNotStopTheProcess)
{
    Dialogs_BreakOnError = true;
    presses = {"Abort"};
    EXPECT_EQ(ErrorDialog_Show("report", false), 1);
}

TEST(Clipboard, SetGetAndClear)
{
    Clipboard_SetText("caf\xC3\xA9 \xE2\x9C\x93");
    EXPECT_TRUE(Clipboard_HasText());
    EXPECT_EQ(Clipboard_GetText(), "caf\xC3\xA9 \xE2\x9C\x93");
    Clipboard_SetText("");
    EXPECT_FALSE(Clipboard_HasText());
    EXPECT_EQ(Clipboard_GetText(), "");
}

}  // namespace
