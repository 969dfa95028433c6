#include "io/files/libzip_library.h"

#include "io/files/libzip_functions.h"
#include "platform/system/soname_libraries.h"

namespace {

bool BindLibzip(const std::string& soname, LibzipFunctions* functions)
{
    const SonameSymbol symbols[] = {
#define LIBZIP_SYMBOL(function) {soname, #function},
        LIBZIP_FUNCTIONS(LIBZIP_SYMBOL)
#undef LIBZIP_SYMBOL
    };
    const std::vector<void*> addresses =
        SonameLibraries_Bind(symbols, "libzip could not be loaded, so archives cannot be unpacked");
    if (addresses.empty()) return false;
    auto address = addresses.begin();
#define LIBZIP_ADDRESS(function) functions->function = reinterpret_cast<decltype(functions->function)>(*address++);
    LIBZIP_FUNCTIONS(LIBZIP_ADDRESS)
#undef LIBZIP_ADDRESS
    return true;
}

SonameTable<LibzipFunctions, std::string> LibzipTable(LibzipLibrary_InstalledSoname(), BindLibzip);

}  // namespace

std::string LibzipLibrary_InstalledSoname() { return "libzip.so.4"; }

const LibzipFunctions* LibzipLibrary_Load() { return LibzipTable.Load(); }

void LibzipLibrary_SetSoname(const std::string& soname) { LibzipTable.SetSonames(soname); }
