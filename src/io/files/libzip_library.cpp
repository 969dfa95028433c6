/*
 * Binds the libzip functions by name at run time and hands out the filled table, loading through
 * BindLibzip.
 */
#include "io/files/libzip_library.h"

#include "io/files/libzip_functions.h"
#include "platform/system/soname_libraries.h"

namespace {

bool BindLibzip(const std::string& soname, LibzipFunctions* functions)
{
    // One macro list makes both these names and the table's fields, so a function added there
    // appears in both.
    const SonameSymbol symbols[] = {
#define LIBZIP_SYMBOL(function) {soname, #function},
        LIBZIP_FUNCTIONS(LIBZIP_SYMBOL)
#undef LIBZIP_SYMBOL
    };
    return SonameLibraries_BindTable(symbols, "libzip could not be loaded, so archives cannot be unpacked", functions);
}

SonameTable<LibzipFunctions, std::string> LibzipTable(LibzipLibrary_InstalledSoname(), BindLibzip);

}  // namespace

std::string LibzipLibrary_InstalledSoname() { return "libzip.so.4"; }

const LibzipFunctions* LibzipLibrary_Load() { return LibzipTable.Load(); }

void LibzipLibrary_SetSoname(const std::string& soname) { LibzipTable.SetSonames(soname); }
