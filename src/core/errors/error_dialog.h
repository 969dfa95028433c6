// The error dialog: a finished error report shown to the player with Copy, Clear, Abort and,
// when the caller allows continuing, Ignore. Called by the script error report on the main
// thread; io's dialogs (io/dialogs/error_dialog.cpp) show it. The report is on the error console
// in every case.
#pragma once

// 1 when the player chose Abort (or the dialog could not be shown), 0 for Ignore.
int ErrorDialog_Show(const char* text, bool allowIgnore);
