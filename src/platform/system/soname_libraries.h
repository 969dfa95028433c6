// Libraries opened by soname when their first user needs them (FFmpeg for the first video,
// libcurl for the first HTTP request), so that no process pays at start for loading them and
// everything they pull in. A loader names each function it calls with the soname that exports it,
// and keeps the table it fills in a SonameTable.
// Invariant: a table is handed out only whole, every function in it bound; every library a load
// opened stays loaded for the life of the process.
#pragma once

#include <cstddef>
#include <cstring>
#include <mutex>
#include <span>
#include <string>
#include <utility>
#include <vector>

struct SonameSymbol {
    const std::string& soname;
    const char* name;
};

// The address of every symbol, in the order given; empty when a library or a symbol cannot be
// found, after one line on the platform log: `unavailable` (what the process cannot do without
// them), then the first soname or symbol missing. The libraries this call opened stay loaded.
std::vector<void*> SonameLibraries_Bind(std::span<const SonameSymbol> symbols, const char* unavailable);

// SonameLibraries_Bind into `functions`, a table of nothing but function pointers declared in the
// order of `symbols`; false, the table untouched, when any cannot be found.
template <typename Functions, size_t Count>
bool SonameLibraries_BindTable(const SonameSymbol (&symbols)[Count], const char* unavailable, Functions* functions)
{
    static_assert(sizeof(Functions) == Count * sizeof(void*), "one symbol for each function of the table");
    const std::vector<void*> addresses = SonameLibraries_Bind(symbols, unavailable);
    if (addresses.empty()) return false;
    std::memcpy(static_cast<void*>(functions), addresses.data(), sizeof(Functions));
    return true;
}

// One loader's table of functions, bound at the first load that succeeds; a failed load is tried
// again at the next. `bind` fills the table from the libraries the sonames name, or answers false.
template <typename Functions, typename Sonames>
class SonameTable {
public:
    using Bind = bool (*)(const Sonames& sonames, Functions* functions);

    SonameTable(Sonames sonames, Bind bind) : sonames_(std::move(sonames)), bind_(bind) {}

    // Null while the libraries cannot be loaded. Any thread.
    const Functions* Load()
    {
        const std::lock_guard<std::mutex> hold(mutex_);
        if (!loaded_) loaded_ = bind_(sonames_, &functions_);
        return loaded_ ? &functions_ : nullptr;
    }

    // Tests only, while no table handed out is in use: the next load looks for these sonames.
    void SetSonames(Sonames sonames)
    {
        const std::lock_guard<std::mutex> hold(mutex_);
        sonames_ = std::move(sonames);
        loaded_ = false;
    }

private:
    std::mutex mutex_;
    Sonames sonames_;
    const Bind bind_;
    bool loaded_ = false;
    Functions functions_;
};
