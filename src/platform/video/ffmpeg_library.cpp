#include "platform/video/ffmpeg_library.h"

#include "platform/system/soname_libraries.h"
#include "platform/video/ffmpeg_functions.h"

#include <dlfcn.h>

namespace {

// FFmpeg's https is GnuTLS's, loaded with it, whose library destructor frees its state at exit()
// unless an initialisation is still open: one opened here and never closed lets a decoding thread
// in a handshake run on while a library's exit() runs beside it. The process's end takes
// everything back anyway.
void HoldGnuTlsOpen()
{
    void* gnutls = dlopen("libgnutls.so.30", RTLD_NOW | RTLD_NOLOAD);
    if (gnutls == nullptr) return;
    using Init = int (*)();
    if (const auto init = reinterpret_cast<Init>(dlsym(gnutls, "gnutls_global_init"))) init();
}

bool BindFFmpeg(const FFmpegSonames& sonames, FFmpegFunctions* functions)
{
    const SonameSymbol symbols[] = {
#define FFMPEG_SYMBOL(library, function) {sonames.library, #function},
        FFMPEG_FUNCTIONS(FFMPEG_SYMBOL)
#undef FFMPEG_SYMBOL
    };
    if (!SonameLibraries_BindTable(symbols, "FFmpeg could not be loaded, so videos cannot be played", functions))
        return false;
    HoldGnuTlsOpen();
    return true;
}

// Never destroyed: the video's decoding thread may still call through it while the process exits.
auto& FFmpegTable = *new SonameTable<FFmpegFunctions, FFmpegSonames>(FFmpegLibrary_InstalledSonames(), BindFFmpeg);

}  // namespace

FFmpegSonames FFmpegLibrary_InstalledSonames()
{
    return {"libavformat.so.59", "libavcodec.so.59", "libswscale.so.6", "libswresample.so.4", "libavutil.so.57"};
}

const FFmpegFunctions* FFmpegLibrary_Load() { return FFmpegTable.Load(); }

void FFmpegLibrary_SetSonames(const FFmpegSonames& sonames) { FFmpegTable.SetSonames(sonames); }
