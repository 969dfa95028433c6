#include "platform/video/ffmpeg_library.h"

#include "platform/system/soname_libraries.h"
#include "platform/video/ffmpeg_functions.h"

namespace {

bool BindFFmpeg(const FFmpegSonames& sonames, FFmpegFunctions* functions)
{
    const SonameSymbol symbols[] = {
#define FFMPEG_SYMBOL(library, function) {sonames.library, #function},
        FFMPEG_FUNCTIONS(FFMPEG_SYMBOL)
#undef FFMPEG_SYMBOL
    };
    return SonameLibraries_BindTable(symbols, "FFmpeg could not be loaded, so videos cannot be played", functions);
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
