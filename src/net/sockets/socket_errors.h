// The console texts of the socket errors the runner reports, by their Winsock numbers (the network
// layer maps the system's errors to them).
#pragma once

#include <cstdint>

// The text for the code, or null for a code that prints nothing.
const char* SocketErrorText(int32_t code);
// Prints the text of the calling thread's last socket error, if it has one.
void Winsock_ReportLastError();
