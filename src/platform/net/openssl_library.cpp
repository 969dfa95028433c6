#include "platform/net/openssl_library.h"

#include "platform/net/openssl_functions.h"
#include "platform/system/soname_libraries.h"

namespace {

bool BindOpenSsl(const OpenSslSonames& sonames, OpenSslFunctions* functions)
{
    const SonameSymbol symbols[] = {
#define OPENSSL_SYMBOL(library, function) {sonames.library, #function},
        OPENSSL_FUNCTIONS(OPENSSL_SYMBOL)
#undef OPENSSL_SYMBOL
    };
    // OpenSSL's first initialisation decides whether it frees its state from an exit handler; one
    // that did could free it while a library's exit() runs beside a network thread still in a
    // handshake. The process's end takes everything back anyway.
    return SonameLibraries_BindTable(symbols, "OpenSSL could not be loaded, so secure connections cannot be made",
                                     functions) &&
           functions->OPENSSL_init_crypto(OPENSSL_INIT_NO_ATEXIT, nullptr) == 1;
}

// Never destroyed: a WebSocket client's thread may still call through it while the process exits.
auto& OpenSslTable = *new SonameTable<OpenSslFunctions, OpenSslSonames>(OpenSslLibrary_InstalledSonames(), BindOpenSsl);

}  // namespace

OpenSslSonames OpenSslLibrary_InstalledSonames() { return {"libssl.so.3", "libcrypto.so.3"}; }

const OpenSslFunctions* OpenSslLibrary_Load() { return OpenSslTable.Load(); }

void OpenSslLibrary_SetSonames(const OpenSslSonames& sonames) { OpenSslTable.SetSonames(sonames); }
