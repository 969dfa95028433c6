/*
 * Loads the splash image on the first draw and keeps its texture and size in one static record
 * that later frames reuse. Splash_Show drives the sequence: it saves the samplers' filters, runs
 * the frames, puts the filters back and finally calls Splash_Draw with -1 to release the texture.
 * If the image is missing or cannot be decoded, the frames still run, but black and without the
 * pauses.
 */
#include "shell/startup/splash.h"

#include "core/memory/memory_manager.h"
#include "core/runtime/message_pump.h"
#include "gfx/batch/render_target_clear.h"
#include "gfx/batch/vertex_builder.h"
#include "gfx/device/graphics_device.h"
#include "gfx/device/graphics_frame.h"
#include "gfx/state/render_state_manager.h"
#include "gfx/state/transforms.h"
#include "gfx/textures/image_decode.h"
#include "gfx/textures/texture_table.h"
#include "gfx/textures/textured_quads.h"
#include "io/sandbox/sandbox_files.h"
#include "platform/system/clock.h"

#include <cstdint>

namespace {

constexpr const char* kSplashFile = "splash.png";
constexpr int kSplashFrames = 5;
constexpr int64_t kSplashPause = 500000;
constexpr uint32_t kOpaqueBlack = 0xFF000000;
constexpr uint32_t kWhite = 0xFFFFFF;
constexpr int32_t kLinearFilter = 1;

struct SplashImage {
    int32_t texture = -1;
    int32_t width = 0;
    int32_t height = 0;
    // Set before the first attempt, so a failed load is not repeated on every frame.
    bool tried = false;
};

SplashImage Splash;

bool Load()
{
    if (Splash.tried) return Splash.texture >= 0;
    Splash.tried = true;
    uint64_t size = 0;
    uint8_t* bytes = File_ReadBundleFile(kSplashFile, &size);
    if (bytes == nullptr) return false;
    const uint8_t* pixels = GR_Image_DecodeToRGBA(bytes, uint32_t(size), &Splash.width, &Splash.height, false);
    if (pixels != nullptr)
        Splash.texture = GR_Texture_CreateFromData(Splash.width, Splash.height, pixels, uint32_t(Splash.width) * uint32_t(Splash.height) * 4);
    // Released only after the texture has been created from the decoded pixels.
    GR_Image_FreeReader();
    MemoryManager_Free(bytes);
    return Splash.texture >= 0;
}

}  // namespace

bool Splash_IsAvailable() { return File_ExistsInBundle(kSplashFile); }

void Splash_Draw(int frame)
{
    if (frame == -1) {
        if (Splash.texture >= 0) GR_Texture_Free(Splash.texture);
        // Also clears the tried mark, so a later splash loads the file again.
        Splash = SplashImage{};
        return;
    }
    // The size checks here and below keep zero out of the aspect divisions.
    if (!Load() || Splash.width <= 0 || Splash.height <= 0) return;
    const float width = float(GR_GetRenderTargetWidth()), height = float(GR_GetRenderTargetHeight());
    if (width <= 0.0f || height <= 0.0f) return;
    // Fitted keeping its aspect: full height with side margins, or full width with top and bottom.
    const float window = width / height, image = float(Splash.width) / float(Splash.height);
    // A square image in a 1920 by 1080 window is drawn 1080 wide with left at 420; in an 800 by
    // 1000 window it is drawn 800 high with top at 100. Equal aspects fill the window.
    float left = 0.0f, top = 0.0f, drawnWidth = width, drawnHeight = height;
    if (window > image) {
        drawnWidth = width * image / window;
        left = (width - drawnWidth) / 2.0f;
    } else if (window < image) {
        drawnHeight = height * window / image;
        top = (height - drawnHeight) / 2.0f;
    }
    GR_SetView2D(0.0f, 0.0f, width, height, 0.0f);
    GR_Texture_Draw(Splash.texture, 0.0f, 0.0f, left, top, drawnWidth / float(Splash.width),
                    drawnHeight / float(Splash.height), 0.0f, kWhite, 1.0f);
    // Frame 0 is presented at once; frames 1 to 4 each wait 500000 microseconds, about two seconds
    // in all. The wait comes before the caller's GR_EndFrame, so the previously presented frame
    // stays up meanwhile.
    if (frame > 0) SleepMicroseconds(kSplashPause, false);
}

void Splash_Show()
{
    // The splash is scaled to the window, so it is shown filtered; the game's filters come back.
    int32_t kept[kTextureStages][2];
    for (int stage = 0; stage < kTextureStages; ++stage) {
        kept[stage][0] = RenderStates.GetSamplerState(stage, SamplerState_MagFilter);
        kept[stage][1] = RenderStates.GetSamplerState(stage, SamplerState_MinFilter);
        RenderStates.SetSamplerState(stage, SamplerState_MagFilter, kLinearFilter);
        RenderStates.SetSamplerState(stage, SamplerState_MinFilter, kLinearFilter);
    }
    for (int frame = 0; frame < kSplashFrames; ++frame) {
        GR_BeginFrame();
        GR_Clear(kOpaqueBlack, 1.0f, 0, ClearFlag_Colour | ClearFlag_DepthStencil);
        Splash_Draw(frame);
        GR_EndFrame(true);
        PumpMessages();
        VertexBuilder_Flush();
    }
    for (int stage = 0; stage < kTextureStages; ++stage) {
        RenderStates.SetSamplerState(stage, SamplerState_MagFilter, kept[stage][0]);
        RenderStates.SetSamplerState(stage, SamplerState_MinFilter, kept[stage][1]);
    }
    Splash_Draw(-1);
}
