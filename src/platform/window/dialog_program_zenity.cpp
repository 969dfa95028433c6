/*
 * Turns a dialog request into a zenity command line, runs it as a child process and reads the
 * answer from its exit status and output. ZenityStart builds the arguments and returns a run that
 * owns the child; the caller polls that run, directly or through DialogRun_Wait, until the child
 * has ended. Each text of the request goes through Option, which repairs its UTF-8 before it
 * becomes an argument.
 */
#include "platform/window/dialog_program.h"

#include "platform/system/child_process.h"
#include "platform/system/platform_log.h"
#include "platform/window/message_box.h"

#include <cstdlib>
#include <ctime>

namespace {

constexpr const char* kZenity = "zenity";
constexpr const char* kReplacement = "\xEF\xBF\xBD";

// The length of the valid UTF-8 sequence at `at`, or 0 when its bytes do not form one.
size_t ValidSequenceLength(const std::string& text, size_t at)
{
    const auto first = static_cast<unsigned char>(text[at]);
    if (first < 0x80) return 1;
    size_t length = 0;
    uint32_t lowest = 0;
    // The lead byte gives the length and the smallest code that needs it. The latter rejects
    // overlong forms: C0 80 decodes to 0, below 0x80, so it counts as invalid.
    if ((first & 0xE0) == 0xC0) length = 2, lowest = 0x80;
    else if ((first & 0xF0) == 0xE0) length = 3, lowest = 0x800;
    else if ((first & 0xF8) == 0xF0) length = 4, lowest = 0x10000;
    else return 0;
    if (at + length > text.size()) return 0;
    // The shift leaves the lead byte's payload bits: for length 3 the mask is 0x0F. E2 82 AC
    // starts as 2, becomes 0x82, then 0x20AC.
    uint32_t code = first & (0x7F >> length);
    for (size_t i = 1; i < length; ++i) {
        const auto next = static_cast<unsigned char>(text[at + i]);
        if ((next & 0xC0) != 0x80) return 0;
        code = (code << 6) | (next & 0x3F);
    }
    const bool surrogate = code >= 0xD800 && code <= 0xDFFF;
    return code < lowest || code > 0x10FFFF || surrogate ? 0 : length;
}

std::string ValidUTF8(const std::string& text)
{
    std::string valid;
    valid.reserve(text.size());
    for (size_t at = 0; at < text.size();) {
        const size_t length = ValidSequenceLength(text, at);
        if (length == 0) {
            valid += kReplacement;
            // One byte is skipped, not the length the lead byte promised, so a good character
            // behind a broken one survives: C3 41 becomes U+FFFD and "A".
            ++at;
        } else {
            valid.append(text, at, length);
            at += length;
        }
    }
    return valid;
}

std::string Option(const char* name, const std::string& value) { return std::string("--") + name + "=" + ValidUTF8(value); }

// "*.png;*.jpg" as the chooser's "*.png *.jpg"; "*.*" means every file.
std::string ChooserPatterns(const std::string& patterns)
{
    std::string joined;
    size_t start = 0;
    // With "*.png; *.jpg" the pieces start at 0 and 6; the next start, 13, is past the size of 12
    // and ends the loop. An empty piece, as after a trailing ';', adds nothing.
    while (start <= patterns.size()) {
        size_t end = patterns.find(';', start);
        if (end == std::string::npos) end = patterns.size();
        std::string pattern = patterns.substr(start, end - start);
        while (!pattern.empty() && pattern.front() == ' ') pattern.erase(0, 1);
        while (!pattern.empty() && pattern.back() == ' ') pattern.pop_back();
        if (pattern == "*.*") pattern = "*";
        if (!pattern.empty()) joined += (joined.empty() ? "" : " ") + pattern;
        start = end + 1;
    }
    return joined;
}

class ZenityRun final : public DialogRun {
public:
    // A dialog dropped unanswered (the game ended or restarted) closes with it.
    ~ZenityRun() override { ChildProcess_Terminate(child); }

    bool Poll(DialogAnswer* answer) override
    {
        if (!ChildProcess_Poll(child)) return false;
        // Any exit status but 0 counts as cancelled, and the output is then dropped.
        answer->accepted = child.exitStatus == 0;
        answer->text = answer->accepted ? child.output : std::string();
        // A single line feed goes, so further ones stay part of the text.
        if (!answer->text.empty() && answer->text.back() == '\n') answer->text.pop_back();
        return true;
    }

    // The destructor passes it to ChildProcess_Terminate in every case, so that call must accept a
    // child that failed to start or has already ended.
    ChildProcess child;
};

class ZenityBackEnd final : public DialogBackEnd {
public:
    bool CanShow() override
    {
        const bool display = std::getenv("DISPLAY") != nullptr || std::getenv("WAYLAND_DISPLAY") != nullptr;
        if (!display || !PlatformVideo_ShowsWindows()) return false;
        if (ChildProcess_ProgramExists(kZenity)) return true;
        // Logged once per back end, since callers may ask before each dialog; the program is still
        // looked for on every call.
        if (!missingReported_) PlatformLog_Printf("Dialogs: %s is not on the PATH; dialogs answer as cancelled\n", kZenity);
        missingReported_ = true;
        return false;
    }
    std::unique_ptr<DialogRun> Start(const DialogRequest& request) override { return ZenityStart(request, kZenity); }

private:
    bool missingReported_ = false;
};

}  // namespace

std::vector<std::string> ZenityArguments(const DialogRequest& request, const char* program)
{
    std::vector<std::string> arguments{program};
    auto add = [&](std::string argument) { arguments.push_back(std::move(argument)); };
    switch (request.kind) {
    case DialogKind::Entry:
        add("--entry");
        add(Option("entry-text", request.entryText));
        break;
    case DialogKind::Password:
        // The starting text stays out: every local user can read a child's arguments.
        add("--entry");
        add("--hide-text");
        break;
    case DialogKind::Question:
        add("--question");
        add("--no-markup");
        add("--ok-label=Yes");
        add("--cancel-label=No");
        break;
    case DialogKind::Message:
        add("--info");
        add("--no-markup");
        break;
    case DialogKind::OpenFile:
    case DialogKind::SaveFile:
        add("--file-selection");
        if (request.kind == DialogKind::SaveFile) {
            add("--save");
            add("--confirm-overwrite");
        }
        if (!request.fileName.empty()) add(Option("filename", request.fileName));
        // The description "Images" with "*.png;*.jpg" becomes "--file-filter=Images | *.png
        // *.jpg".
        for (const DialogFilter& filter : request.filters)
            add(Option("file-filter", filter.description + " | " + ChooserPatterns(filter.patterns)));
        break;
    }
    add(Option("title", request.title));
    // zenity's file chooser has no text option, so a chooser request's text is left out.
    if (request.kind != DialogKind::OpenFile && request.kind != DialogKind::SaveFile) add(Option("text", request.text));
    return arguments;
}

std::unique_ptr<DialogRun> ZenityStart(const DialogRequest& request, const char* program)
{
    auto run = std::make_unique<ZenityRun>();
    if (!ChildProcess_Start(run->child, ZenityArguments(request, program), true)) return nullptr;
    return run;
}

DialogAnswer DialogRun_Wait(DialogRun& run, void (*pump)())
{
    constexpr long kPumpIntervalNanoseconds = 16'000'000;
    DialogAnswer answer;
    // Polling comes before the sleep, so a dialog already answered returns at once. A signal that
    // cuts the sleep short merely brings the next poll forward.
    while (!run.Poll(&answer)) {
        if (pump != nullptr) pump();
        timespec interval{0, kPumpIntervalNanoseconds};
        nanosleep(&interval, nullptr);
    }
    return answer;
}

DialogBackEnd& ZenityDialogs()
{
    // One instance for the whole run, so the missing program stays marked as reported between
    // calls.
    static ZenityBackEnd backEnd;
    return backEnd;
}
