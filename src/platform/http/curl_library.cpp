#include "platform/http/curl_library.h"

#include "platform/http/curl_functions.h"
#include "platform/system/soname_libraries.h"

#include <mutex>

namespace {

std::mutex LoadMutex;
std::string Soname = CurlLibrary_InstalledSoname();
bool Loaded = false;
CurlFunctions Functions;

bool BindAll(CurlFunctions* functions)
{
    const SonameSymbol symbols[] = {
#define CURL_SYMBOL(function) {Soname, #function},
        CURL_FUNCTIONS(CURL_SYMBOL)
#undef CURL_SYMBOL
    };
    const std::vector<void*> addresses =
        SonameLibraries_Bind(symbols, "libcurl could not be loaded, so HTTP requests cannot be made");
    if (addresses.empty()) return false;
    auto address = addresses.begin();
#define CURL_ADDRESS(function) functions->function = reinterpret_cast<decltype(functions->function)>(*address++);
    CURL_FUNCTIONS(CURL_ADDRESS)
#undef CURL_ADDRESS
    return true;
}

}  // namespace

std::string CurlLibrary_InstalledSoname() { return "libcurl.so.4"; }

const CurlFunctions* CurlLibrary_Load()
{
    const std::lock_guard<std::mutex> hold(LoadMutex);
    if (!Loaded) Loaded = BindAll(&Functions);
    return Loaded ? &Functions : nullptr;
}

void CurlLibrary_SetSoname(const std::string& soname)
{
    const std::lock_guard<std::mutex> hold(LoadMutex);
    Soname = soname;
    Loaded = false;
}
