#include "platform/system/soname_libraries.h"

#include "platform/system/dynamic_library.h"
#include "platform/system/platform_log.h"

#include <algorithm>
#include <utility>

namespace {

// The libraries one bind has opened, each once however many symbols it exports.
using OpenedLibraries = std::vector<std::pair<std::string, DynamicLibrary*>>;

DynamicLibrary* OpenSoname(OpenedLibraries* opened, const std::string& soname, std::string* failure)
{
    const auto found = std::find_if(opened->begin(), opened->end(), [&](const auto& open) { return open.first == soname; });
    if (found != opened->end()) return found->second;
    DynamicLibrary* library = DynamicLibrary_Open(soname, failure);
    if (library != nullptr) opened->emplace_back(soname, library);
    return library;
}

}  // namespace

std::vector<void*> SonameLibraries_Bind(std::span<const SonameSymbol> symbols, const char* unavailable)
{
    OpenedLibraries opened;
    std::vector<void*> addresses;
    for (const SonameSymbol& symbol : symbols) {
        std::string failure;
        DynamicLibrary* library = OpenSoname(&opened, symbol.soname, &failure);
        void* address = library != nullptr ? DynamicLibrary_Symbol(library, symbol.name) : nullptr;
        if (address == nullptr) {
            if (library != nullptr) failure = symbol.soname + " has no " + symbol.name;
            PlatformLog_Printf("%s: %s\n", unavailable, failure.c_str());
            // The libraries opened stay loaded: unloading one would orphan what its own start-up
            // allocated, once for every failed bind, and a later bind opens them again anyway.
            return {};
        }
        addresses.push_back(address);
    }
    return addresses;
}
