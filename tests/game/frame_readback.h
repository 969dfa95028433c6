// Frames the runner drew, read back: the runner captures one frame to a file (ZOROVE_CAPTURE_FRAME)
// and a probe compares the window's pixels with a sprite's own texels.
#pragma once

#include "game/game_run.h"
#include "game/lab_probes.h"

#include "core/memory/memory_manager.h"
#include "draw/frame/captured_frame.h"
#include "gfx/textures/render_target_stack.h"
#include "gfx/textures/texture_table.h"
#include "gfx/textures/textured_quads.h"
#include "sprites/table/sprite.h"
#include "sprites/table/sprite_table.h"

#include <cstdlib>
#include <functional>
#include <map>
#include <string>

// Channel `channel` (0 red, 1 green, 2 blue) of a 32-bit pixel.
inline uint32_t Channel(uint32_t pixel, int32_t channel) { return (pixel >> (8 * channel)) & 0xFF; }

// Whether the window shows frame `frame` of the sprite with its top-left at (x, y): every opaque
// texel of the frame is the window's pixel there. With `seen`, only the texels whose window pixel it
// accepts are compared (the rest may lie under the fog), and `compared` counts them.
inline bool ShowsFrame(const CapturedFrame& window, int32_t sprite, int32_t frame, int32_t x, int32_t y,
                       const std::function<bool(int32_t, int32_t)>& seen = nullptr, int32_t* compared = nullptr)
{
    const TexturePageEntry* entry = Sprite_GetByIndex(sprite)->GetFrameTexture(frame).entry;
    if (entry == nullptr) return false;
    uint32_t* texels = GR_Texture_ReadPixels(GR_Texture_GetNative(entry->textureId), entry->sourceX, entry->sourceY,
                                             entry->sourceWidth, entry->sourceHeight);
    if (texels == nullptr) return false;
    bool same = true;
    for (int32_t v = 0; v < entry->sourceHeight && same; ++v) {
        for (int32_t u = 0; u < entry->sourceWidth && same; ++u) {
            const uint32_t texel = texels[v * entry->sourceWidth + u];
            if (texel >> 24 != 0xFF) continue;
            const int32_t wx = x + entry->targetX + u, wy = y + entry->targetY + v;
            if (seen && !seen(wx, wy)) continue;
            if (compared != nullptr) ++*compared;
            same = (window.At(wx, wy) & 0xFFFFFF) == (texel & 0xFFFFFF);
        }
    }
    MemoryManager_Free(texels);
    return same;
}

// The opaque texels of frame `frame` of the sprite, all that ShowsFrame compares without `seen`.
inline int32_t OpaqueTexels(int32_t sprite, int32_t frame)
{
    const TexturePageEntry* entry = Sprite_GetByIndex(sprite)->GetFrameTexture(frame).entry;
    if (entry == nullptr) return 0;
    uint32_t* texels = GR_Texture_ReadPixels(GR_Texture_GetNative(entry->textureId), entry->sourceX, entry->sourceY,
                                             entry->sourceWidth, entry->sourceHeight);
    if (texels == nullptr) return 0;
    int32_t opaque = 0;
    for (int32_t i = 0; i < entry->sourceWidth * entry->sourceHeight; ++i) opaque += texels[i] >> 24 == 0xFF;
    MemoryManager_Free(texels);
    return opaque;
}

inline bool ShowsAFrameOf(const CapturedFrame& window, int32_t sprite, int32_t x, int32_t y)
{
    for (int32_t frame = 0; frame < Sprite_GetByIndex(sprite)->frameCount; ++frame) {
        if (ShowsFrame(window, sprite, frame, x, y)) return true;
    }
    return false;
}

// The frames the runner may take to write its capture after drawing it.
inline constexpr int32_t FramesToWriteTheCapture = 57;

class ReadBack : public GameRun {
protected:
    // Runs the game in the laboratory in play until the runner has written frame `captured` (counted
    // as before the title came first: the title's frame draws and the room change into the lab does
    // not, so the runner's count runs LabEntryFrames - 1 ahead), and probes it: `act` after every frame until then (with the frame's
    // number), `look` once the frame lies in the file.
    std::map<std::string, std::string> RunUntilCaptured(std::function<void(int32_t)> act,
                                                        std::function<void(const CapturedFrame&, std::ostream&)> look,
                                                        int32_t captured = 3)
    {
        const std::filesystem::path capture = folder / "frame.pam";
        std::filesystem::remove(capture);
        setenv("ZOROVE_CAPTURE_FRAME", (std::to_string(captured + LabEntryFrames - 1) + ":" + capture.string()).c_str(), 1);
        auto values = RunGameInTheLab([&](int32_t frame, std::ostream& lines) {
            if (!std::filesystem::exists(capture)) {
                act(frame);
                return frame < captured + FramesToWriteTheCapture;
            }
            look(ReadCapturedFrame(capture), lines);
            return false;
        });
        unsetenv("ZOROVE_CAPTURE_FRAME");
        return values;
    }
};

