// FFmpeg's shared libraries, loaded by soname only when the first source is opened, so that no
// program pays for loading them (and the libraries they pull in) at start unless it plays a video.
// Invariant: a table is handed out only whole, every function in it bound; once loaded, the
// libraries stay loaded for the life of the process.
#pragma once

#include <string>

struct FFmpegFunctions;

// The sonames of the five libraries, in the order the table's entries name them.
struct FFmpegSonames {
    std::string format, codec, scale, resample, util;
};

// The installed Debian packages' sonames.
FFmpegSonames FFmpegLibrary_InstalledSonames();

// Loads the libraries (once) and binds every function; null, with one line on the platform log
// naming what is missing, when a library or a function cannot be found. The TLS library they
// bring is kept from freeing its state at exit. Any thread.
const FFmpegFunctions* FFmpegLibrary_Load();

// Tests only, while no source is open: the next load looks for these sonames instead.
void FFmpegLibrary_SetSonames(const FFmpegSonames& sonames);
