// Modal messages to the player, declared here so that every layer can show one; io's dialogs
// (io/dialogs/message_box.cpp) show them in a box captioned with the window caption, over the main
// window when it exists. Headless, or without a video driver that shows boxes to a person, the
// message is printed on the error console instead. Main thread only.
#pragma once

void ShowMessageUTF8(const char* text);
// The same under a caption of its own, for the reports that name their cause in the caption.
void ShowMessageCaptioned(const char* caption, const char* text);
