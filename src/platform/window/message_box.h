// Modal message boxes over the main window, when there is one. Main thread only.
#pragma once

// False when the current video driver cannot show a box to a person: none started, or the
// offscreen or dummy driver, under which SDL would run an outside dialog program and wait for it.
bool PlatformMessageBox_CanShow();

// Whether windows of an outside program reach a person: the running video driver shows windows,
// or, before the video system is up, the driver it will start with (SDL_VIDEODRIVER) would.
bool PlatformVideo_ShowsWindows();

// One OK button. The text is shown as it stands.
void PlatformMessageBox_Show(const char* caption, const char* text);

// Yes and No; true only when the box ended with Yes (a box closed otherwise is No).
bool PlatformMessageBox_Ask(const char* caption, const char* text);

// The buttons in order, the first answering the return key; the index of the one pressed, or -1
// when the box was closed otherwise or could not be shown.
int PlatformMessageBox_Choose(const char* caption, const char* text, const char* const* buttons, int count);
