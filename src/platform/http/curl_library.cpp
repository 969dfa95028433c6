/*
 * Keeps one process-wide table of libcurl functions, built from the default soname and a binding
 * function, and passes load requests and soname changes on to it.
 */
#include "platform/http/curl_library.h"

#include "platform/http/curl_functions.h"
#include "platform/system/soname_libraries.h"

namespace {

bool BindCurl(const std::string& soname, CurlFunctions* functions)
{
    // The names here and the pointers in CurlFunctions expand from one list, so both keep the same
    // order.
    const SonameSymbol symbols[] = {
#define CURL_SYMBOL(function) {soname, #function},
        CURL_FUNCTIONS(CURL_SYMBOL)
#undef CURL_SYMBOL
    };
    return SonameLibraries_BindTable(symbols, "libcurl could not be loaded, so HTTP requests cannot be made", functions);
}

// Never destroyed: an HTTP request's thread may still call through it while the process exits.
auto& CurlTable = *new SonameTable<CurlFunctions, std::string>(CurlLibrary_InstalledSoname(), BindCurl);

}  // namespace

std::string CurlLibrary_InstalledSoname() { return "libcurl.so.4"; }

const CurlFunctions* CurlLibrary_Load() { return CurlTable.Load(); }

void CurlLibrary_SetSoname(const std::string& soname) { CurlTable.SetSonames(soname); }
