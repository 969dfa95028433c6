// libzip, loaded by soname only when the first archive is unpacked, so that no program pays for
// loading it (and libcrypto, which it alone pulls in) at start unless it unpacks one.
// Invariant: a table is handed out only whole, every function in it bound; once loaded, the
// library stays loaded for the life of the process.
#pragma once

#include <string>

struct LibzipFunctions;

// The installed Debian package's soname.
std::string LibzipLibrary_InstalledSoname();

// Loads the library (once) and binds every function; null, with one line on the platform log
// naming what is missing, when the library or a function cannot be found. Any thread.
const LibzipFunctions* LibzipLibrary_Load();

// Tests only, while no archive is open: the next load looks for this soname instead.
void LibzipLibrary_SetSoname(const std::string& soname);
