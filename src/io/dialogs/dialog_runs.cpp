/*
 * Stands between the dialogs and the back end that shows them. A modal run first asks whether a
 * dialog may show, then starts it and pumps messages until the answer arrives.
 */
#include "io/dialogs/dialog_runs.h"

#include "core/consoles/console.h"
#include "core/runtime/message_pump.h"
#include "core/runtime/startup_settings.h"
#include "io/dialogs/dialogs.h"

bool Dialogs_BreakOnError = false;

namespace {

DialogBackEnd* chosenBackEnd = nullptr;

}  // namespace

void Dialogs_SetBackEnd(DialogBackEnd* backEnd) { chosenBackEnd = backEnd; }

DialogBackEnd& Dialogs_BackEnd() { return chosenBackEnd != nullptr ? *chosenBackEnd : ZenityDialogs(); }

bool Dialogs_MayShow(const std::string& caption, const std::string& text)
{
    if (!Startup.headless && Dialogs_BackEnd().CanShow()) return true;
    DebugConsolePrintf("%s: %s\n", caption.c_str(), text.c_str());
    return false;
}

bool Dialogs_RunModal(const DialogRequest& request, DialogAnswer* answer)
{
    if (!Dialogs_MayShow(request.title, request.text)) return false;
    std::unique_ptr<DialogRun> run = Dialogs_BackEnd().Start(request);
    // The back end can still fail to start a dialog after the check; `*answer` then stays
    // untouched.
    if (run == nullptr) return false;
    *answer = DialogRun_Wait(*run, PumpMessages);
    return answer->accepted;
}

void DialogText_Cut(std::string& text)
{
    if (text.size() <= kDialogTextLimit) return;
    // text[end] is the first byte dropped. With a two-byte character at 8192 and 8193, text[8193]
    // is a continuation byte, so the cut moves back to 8192.
    size_t end = kDialogTextLimit;
    // A continuation byte at the cut means the character before it does not fit whole.
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    text.resize(end);
}
