/*
 * Saves the pixels of one chosen frame to an image file, in two steps that share a single request
 * record. The step after a room draw counts draws and arms the request when the count matches; the
 * step at the frame's end does nothing until it finds the request armed, then reads the pixels
 * back and writes them. A request is armed at most once, so a failed capture is reported and not
 * tried again.
 */
#include "gfx/device/frame_capture.h"

#include "core/consoles/console.h"
#include "core/memory/memory_manager.h"
#include "gfx/device/graphics_device.h"
#include "gfx/textures/render_target_stack.h"
#include "io/files/file_open.h"
#include "platform/system/environment.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

struct CaptureRequest {
    bool read = false;
    int64_t frame = -1;  // -1: none
    std::string file;
    int64_t framesDrawn = 0;
    bool armed = false;  // the frame asked for is drawing and awaits its end
};

CaptureRequest Request;

void ReadRequest()
{
    Request.read = true;
    char* text = GetEnvUTF8("ZOROVE_CAPTURE_FRAME");
    if (text == nullptr) return;
    char* end = nullptr;
    const long long frame = std::strtoll(text, &end, 10);
    // "120:a.pam" gives frame 120 and file a.pam. Only the first colon splits, so the name may
    // contain others. "120:", ":a.pam" and "0:a.pam" leave the frame at -1, which turns counting
    // off.
    if (end != text && *end == ':' && end[1] != '\0' && frame > 0) {
        Request.frame = frame;
        Request.file = end + 1;
    }
    MemoryManager_Free(text);
}

bool WritePam(const char* name, const uint32_t* pixels, int32_t width, int32_t height)
{
    std::FILE* file = FOpenUTF8(name, "wb");
    if (file == nullptr) return false;
    std::fprintf(file, "P7\nWIDTH %d\nHEIGHT %d\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n", width, height);
    // 0xAABBGGRR words lie in memory as the bytes R, G, B, A: the tuple order of RGB_ALPHA.
    const size_t count = size_t(width) * size_t(height);
    const bool written = std::fwrite(pixels, sizeof(uint32_t), count, file) == count;
    // The close comes first so that it happens even after a short write; its result matters
    // because buffered bytes may fail to reach the disk only then.
    return std::fclose(file) == 0 && written;
}

}  // namespace

void FrameCapture_AfterRoomDraw()
{
    if (!Request.read) ReadRequest();
    if (Request.frame >= 0 && ++Request.framesDrawn == Request.frame) Request.armed = true;
}

void FrameCapture_AtFrameEnd()
{
    if (!Request.armed) return;
    Request.armed = false;
    const int32_t width = GR_GetRenderTargetWidth(), height = GR_GetRenderTargetHeight();
    uint32_t* pixels = width > 0 && height > 0 ? GR_ReadBackBufferPixels(0, 0, width, height) : nullptr;
    if (pixels == nullptr) {
        DebugConsolePrintf("Frame capture: frame %lld could not be read\n", static_cast<long long>(Request.frame));
        return;
    }
    const bool written = WritePam(Request.file.c_str(), pixels, width, height);
    MemoryManager_Free(pixels);
    DebugConsolePrintf(written ? "Frame capture: frame %lld written to %s\n" : "Frame capture: frame %lld not written to %s\n",
        static_cast<long long>(Request.frame), Request.file.c_str());
}
