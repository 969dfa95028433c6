/*
 * Shows an error report in a box and turns the button pressed into the caller's answer: 0 to go
 * on, 1 to stop. Copy and Clear act on the report and bring the box up again, so the loop ends
 * only with Ignore, Abort or a closed box.
 */
#include "core/errors/error_dialog.h"

#include "core/runtime/message_pump.h"
#include "io/dialogs/dialogs.h"
#include "platform/system/clock.h"
#include "platform/system/process.h"
#include "platform/window/clipboard.h"
#include "platform/window/message_box.h"

#include <string>

namespace {

constexpr const char* kCaption = "Code Error";
// Message boxes neither wrap nor scroll; Copy still takes the whole report.
constexpr int kShownLines = 40;
constexpr int64_t kSettleMicroseconds = 100'000;

// The values are indexes into kButtons, so both lists must keep the same order.
enum ErrorButton { Copy, Clear, Abort, Ignore };
constexpr const char* kButtons[] = {"Copy", "Clear", "Abort", "Ignore"};

// Lets the window settle before a modal box takes over the main thread.
int ShowBox(const char* caption, const char* text, const char* const* buttons, int count)
{
    if (!PlatformMessageBox_CanShow()) return -1;
    for (int round = 0; round < 2; ++round) {
        SleepMicroseconds(kSettleMicroseconds, false);
        PumpMessages();
    }
    return PlatformMessageBox_Choose(caption, text, buttons, count);
}

ErrorBox box = ShowBox;

// Each round moves `end` just past one newline: one line of "a\nb" gives "a\n". A text with fewer
// newlines than `lines` comes back whole.
std::string FirstLines(const std::string& text, int lines)
{
    size_t end = 0;
    for (int line = 0; line < lines && end != std::string::npos; ++line) {
        end = text.find('\n', end);
        if (end != std::string::npos) ++end;
    }
    return end == std::string::npos ? text : text.substr(0, end);
}

}  // namespace

void ErrorDialog_SetBox(ErrorBox chosen) { box = chosen != nullptr ? chosen : ShowBox; }

int ErrorDialog_Show(const char* text, bool allowIgnore)
{
    if (Dialogs_BreakOnError) Process_BreakIntoDebugger();
    std::string report = text != nullptr ? text : "";
    // Ignore is last, so a count of 3 hides it without shifting the other indexes.
    const int buttonCount = allowIgnore ? 4 : 3;
    for (;;) {
        switch (box(kCaption, FirstLines(report, kShownLines).c_str(), kButtons, buttonCount)) {
        case Copy:
            Clipboard_SetText(report.c_str());
            break;
        case Clear:
            report.assign(1, ' ');
            break;
        case Ignore:
            return 0;
        // Abort lands here, and so does the -1 of a box that was closed or could not show.
        default:
            return 1;
        }
    }
}
