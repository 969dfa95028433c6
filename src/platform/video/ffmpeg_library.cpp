#include "platform/video/ffmpeg_library.h"

#include "platform/system/dynamic_library.h"
#include "platform/system/platform_log.h"
#include "platform/video/ffmpeg_functions.h"

#include <mutex>

namespace {

std::mutex LoadMutex;
FFmpegSonames Sonames = FFmpegLibrary_InstalledSonames();
bool Loaded = false;
FFmpegFunctions Functions;

// The five libraries, named as the sonames' members are.
struct OpenLibraries {
    DynamicLibrary *format = nullptr, *codec = nullptr, *scale = nullptr, *resample = nullptr, *util = nullptr;

    // Closing drops only this load's references: libraries a table already uses stay loaded.
    void CloseAll()
    {
        for (DynamicLibrary* library : {format, codec, scale, resample, util}) {
            if (library != nullptr) DynamicLibrary_Close(library);
        }
    }
};

bool OpenLibrary(DynamicLibrary** library, const std::string& soname, std::string* failure)
{
    *library = DynamicLibrary_Open(soname, failure);
    return *library != nullptr;
}

bool OpenAll(OpenLibraries* libraries, std::string* failure)
{
    return OpenLibrary(&libraries->format, Sonames.format, failure) && OpenLibrary(&libraries->codec, Sonames.codec, failure) &&
           OpenLibrary(&libraries->scale, Sonames.scale, failure) && OpenLibrary(&libraries->resample, Sonames.resample, failure) &&
           OpenLibrary(&libraries->util, Sonames.util, failure);
}

template <typename Function>
bool Bind(Function*& slot, DynamicLibrary* library, const std::string& soname, const char* name, std::string* failure)
{
    slot = reinterpret_cast<Function*>(DynamicLibrary_Symbol(library, name));
    if (slot == nullptr) *failure = soname + " has no " + name;
    return slot != nullptr;
}

bool BindAll(const OpenLibraries& libraries, FFmpegFunctions* functions, std::string* failure)
{
#define FFMPEG_BIND(library, function) \
    if (!Bind(functions->function, libraries.library, Sonames.library, #function, failure)) return false;
    FFMPEG_FUNCTIONS(FFMPEG_BIND)
#undef FFMPEG_BIND
    return true;
}

}  // namespace

FFmpegSonames FFmpegLibrary_InstalledSonames()
{
    return {"libavformat.so.59", "libavcodec.so.59", "libswscale.so.6", "libswresample.so.4", "libavutil.so.57"};
}

const FFmpegFunctions* FFmpegLibrary_Load()
{
    const std::lock_guard<std::mutex> hold(LoadMutex);
    if (Loaded) return &Functions;
    OpenLibraries libraries;
    FFmpegFunctions bound;
    std::string failure;
    if (!OpenAll(&libraries, &failure) || !BindAll(libraries, &bound, &failure)) {
        libraries.CloseAll();
        PlatformLog_Printf("FFmpeg could not be loaded, so videos cannot be played: %s\n", failure.c_str());
        return nullptr;
    }
    Functions = bound;
    Loaded = true;
    return &Functions;
}

void FFmpegLibrary_SetSonames(const FFmpegSonames& sonames)
{
    const std::lock_guard<std::mutex> hold(LoadMutex);
    Sonames = sonames;
    Loaded = false;
}
