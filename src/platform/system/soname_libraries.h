// Libraries opened by soname when their first user needs them (FFmpeg for the first video,
// libcurl for the first HTTP request), so that no process pays at start for loading them and
// everything they pull in. A loader names each function it calls with the soname that exports it.
// Invariant: the addresses come back all found or not at all; the libraries of a load that found
// them all stay loaded for the life of the process.
#pragma once

#include <span>
#include <string>
#include <vector>

struct SonameSymbol {
    const std::string& soname;
    const char* name;
};

// The address of every symbol, in the order given; empty when a library or a symbol cannot be
// found, after one line on the platform log: `unavailable` (what the process cannot do without
// them), then the first soname or symbol missing. The libraries this call opened are then closed.
std::vector<void*> SonameLibraries_Bind(std::span<const SonameSymbol> symbols, const char* unavailable);
