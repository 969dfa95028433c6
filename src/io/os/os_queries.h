// What the game may ask about the machine and its window: the OS version, the network, the
// display's density and the window's focus. Main thread only.
#pragma once

#include <cstdint>

// The kernel's version as major × 65536 + minor (6.1 gives 393217); -1 when it cannot be read.
double OS_GetVersion();
// The same for a release text such as "6.1.0-18-amd64".
double OSVersion_FromRelease(const char* release);

bool Network_IsConnected();
bool Window_HasFocus();

// Dots per inch; 96 when the display cannot tell.
float Display_GetDpiX();
float Display_GetDpiY();
