// Opening a URL in the desktop's own handler (xdg-open), started with the URL as its one
// argument and never waited for: the frame reaps it later. Only http, https and mailto URLs, and
// the "file:/" URLs url_open builds for the game's own files, are opened; a URL holding a control
// character is refused. Headless nothing is started: the URL goes to the debug console. Main
// thread only.
#pragma once

#include <string>

// The program that opens URLs.
inline constexpr const char* kUrlOpener = "xdg-open";

// 0 when the URL was handed to the opener, 1 when it was refused or could not be handed over
// (with a line on the debug console saying why).
int OpenURL(const char* url);

// '\' becomes '/' and every "//" not right after a ':' loses one '/' ("https://a//b" gives
// "https://a/b", "file:///" gives "file://").
std::string OpenURL_Normalise(const char* url);

// "file:/" and the path, each byte outside the URI's unreserved set and '/' percent-encoded.
std::string FileUrl(const std::string& path);
