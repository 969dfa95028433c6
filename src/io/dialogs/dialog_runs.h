// What the dialogs of io/dialogs share: the back end that shows them, the check whether one may
// be shown at all, the modal wait and the cut of answer texts.
#pragma once

#include "platform/window/dialog_program.h"

#include <string>

DialogBackEnd& Dialogs_BackEnd();

// True when a dialog can reach a person now; otherwise "caption: text" goes to the debug console.
bool Dialogs_MayShow(const std::string& caption, const std::string& text);

// Shows the dialog and waits for it with the window's messages pumped; false when it was not
// shown or not accepted.
bool Dialogs_RunModal(const DialogRequest& request, DialogAnswer* answer);

// Cuts a text to kDialogTextLimit bytes after its last whole UTF-8 character that fits.
void DialogText_Cut(std::string& text);
