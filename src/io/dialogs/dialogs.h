// The player's dialogs beyond the plain message box: the yes/no question, text input, login and
// file choosers, modal or answered later by an async dialog event (subtype 63). Every one shows
// the dialog caption (the window caption) as its title. Main thread only.
// Asynchronous dialogs queue and show one at a time, oldest first, while the game keeps running.
// Each dialog keeps its own texts: a modal dialog opened while another waits never mixes them up.
// When no dialog can reach a person (headless, a video driver that shows no windows, no display,
// or no dialog program) nothing is started or waited for: the debug console gets "caption: text"
// and the dialog answers as cancelled at once. A modal input answers false, a question No, a
// file dialog null; an asynchronous dialog finishes with its cancel answer in the same call, and
// its event comes in the next frame (for the message, whose only button is OK, "status" 1).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

class DialogBackEnd;

// The longest answer text (the entered text, or the login's name, '#' and password) in bytes;
// longer answers are cut after their last whole UTF-8 character that fits.
inline constexpr size_t kDialogTextLimit = 8193;

// The back end that shows the dialogs; null puts the desktop's dialog program back.
void Dialogs_SetBackEnd(DialogBackEnd* backEnd);

bool Question_ShowModal(const char* caption, const char* text);

// On OK `*result` becomes a new memory-manager text (the old one freed) and the answer is true.
bool InputQuery_ShowModal(const char* caption, const char* prompt, const char* defaultText, char** result);

// Each answers the new request's id.
int32_t InputQuery_ShowAsync(const char* caption, const char* prompt, const char* defaultText);
int32_t Question_ShowAsync(const char* caption, const char* text);
int32_t Message_ShowAsync(const char* caption, const char* text);
// The password field starts empty whatever `password` holds: a starting text would have to pass
// through the dialog program's arguments, which every local user can read.
int32_t Login_ShowAsync(const char* userName, const char* password);

// Report a shown dialog's answer to its request; an id no longer listed changes nothing.
void Dialog_Finish(int32_t requestId, int32_t status, const char* text);
void Dialog_FinishLogin(int32_t requestId, size_t userNameLength, const char* text);

// The chosen path, valid until the next file dialog; null when none was chosen. A save dialog
// appends the filter's first extension to a name without one.
const char* ShowOpenFileDialog(const char* filter, const char* defaultName, const char* folder, const char* title);
const char* ShowSaveFileDialog(const char* filter, const char* defaultName, const char* folder, const char* title);

// The extension a save dialog proposes: the text after the first '.' that follows the first '|'
// of the filter, up to the next ';' or '|'; empty when there is none.
std::string SaveDialog_DefaultExtension(const char* filter);

// The error dialog's box: the buttons in order, the index pressed or -1 when closed otherwise.
// Null puts the desktop's message box back.
using ErrorBox = int (*)(const char* caption, const char* text, const char* const* buttons, int count);
void ErrorDialog_SetBox(ErrorBox box);

// Set by debug_event("BreakOnError"): the error dialog first breaks into an attached debugger.
extern bool Dialogs_BreakOnError;
