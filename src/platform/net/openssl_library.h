// OpenSSL's two libraries, loaded by soname only when the first TLS stream is made, so that no
// program pays for loading them (and relocating the many symbols they export) at start unless it
// opens a secure connection.
// Invariant: a table is handed out only whole, every function in it bound; once loaded, the
// libraries stay loaded for the life of the process.
#pragma once

#include <string>

struct OpenSslFunctions;

// The sonames of the two libraries, in the order the table's entries name them.
struct OpenSslSonames {
    std::string ssl, crypto;
};

// The installed Debian package's sonames.
OpenSslSonames OpenSslLibrary_InstalledSonames();

// Loads the libraries (once), binds every function and initialises OpenSSL without its clean-up at
// exit; null, with one line on the platform log naming what is missing, when a library or a
// function cannot be found. Any thread; before anything else in the process starts OpenSSL (libcurl
// does at its set-up), since the first initialisation decides.
const OpenSslFunctions* OpenSslLibrary_Load();

// Tests only, while no stream exists: the next load looks for these sonames instead.
void OpenSslLibrary_SetSonames(const OpenSslSonames& sonames);
