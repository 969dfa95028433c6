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
    const std::vector<void*> addresses =
        SonameLibraries_Bind(symbols, "FFmpeg could not be loaded, so videos cannot be played");
    if (addresses.empty()) return false;
    auto address = addresses.begin();
#define FFMPEG_ADDRESS(library, function) functions->function = reinterpret_cast<decltype(functions->function)>(*address++);
    FFMPEG_FUNCTIONS(FFMPEG_ADDRESS)
#undef FFMPEG_ADDRESS
    return true;
}

SonameTable<FFmpegFunctions, FFmpegSonames> FFmpegTable(FFmpegLibrary_InstalledSonames(), BindFFmpeg);

}  // namespace

FFmpegSonames FFmpegLibrary_InstalledSonames()
{
    return {"libavformat.so.59", "libavcodec.so.59", "libswscale.so.6", "libswresample.so.4", "libavutil.so.57"};
}

const FFmpegFunctions* FFmpegLibrary_Load() { return FFmpegTable.Load(); }

void FFmpegLibrary_SetSonames(const FFmpegSonames& sonames) { FFmpegTable.SetSonames(sonames); }
