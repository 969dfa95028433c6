// The player's dialogs beyond the plain message box: the yes/no question, text input, login and
// file choosers, modal or answered later by an async dialog event. Every one shows the dialog
// caption (the window caption) as its title. Main thread only.
// Only the modal question is built; the others are not, and answer like a dialog the player
// cancelled: no text, no file name, and a request id of -1 with no event to follow.
#pragma once

#include <cstdint>

// Without a box a person can see (headless, or a video driver that shows none) the question
// goes to the debug console as "caption: text" and the answer is No.
bool Question_ShowModal(const char* caption, const char* text);

// On OK `*result` becomes a new memory-manager text (the old one freed) and the answer is true.
bool InputQuery_ShowModal(const char* caption, const char* prompt, const char* defaultText, char** result);

int32_t InputQuery_ShowAsync(const char* caption, const char* prompt, const char* defaultText);
int32_t Question_ShowAsync(const char* caption, const char* text);
int32_t Message_ShowAsync(const char* caption, const char* text);
int32_t Login_ShowAsync(const char* userName, const char* password);

// The chosen path, valid until the next file dialog; null when none was chosen.
const char* ShowOpenFileDialog(const char* filter, const char* defaultName, const char* folder, const char* title);
const char* ShowSaveFileDialog(const char* filter, const char* defaultName, const char* folder, const char* title);
