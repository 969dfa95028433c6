// The error dialog: a finished error report shown to the player with its Abort choice. Called
// by the script error report on the main thread; io's dialogs (io/dialogs/error_dialog.cpp) show
// it. Until the dialogs are built nothing is shown: the report reaches the player on the error
// console, where it is written in every case.
#pragma once

void ErrorDialog_Show(const char* text);
