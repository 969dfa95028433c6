// Input for a run of the game as a short script of keys held over frame ranges, written as the
// frame file "-playback" reads: one record per frame.
#pragma once

#include "shell/input/input_recording.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <vector>

// A key held from frame `first` to frame `last`, both included, frames counted from 1.
struct HeldKey {
    int key;
    int32_t first;
    int32_t last;
};

// Each key is down while held, pressed on its first frame and released on the frame after its last.
inline void WritePlayback(const std::filesystem::path& path, const std::vector<HeldKey>& keys, int32_t frames)
{
    std::FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    for (int32_t frame = 1; frame <= frames; ++frame) {
        InputState state{};
        for (const HeldKey& held : keys) {
            if (frame >= held.first && frame <= held.last) state.keyDown[held.key] = 1;
            if (frame == held.first) state.keyPressed[held.key] = 1;
            if (frame == held.last + 1) state.keyReleased[held.key] = 1;
        }
        EXPECT_TRUE(InputFrame_Write(file, state));
    }
    std::fclose(file);
}
