// audio_debug(true) with a playing sound: the debug overlay, drawn when the frame ends, shows the
// audio view through its outlined text, and the view's row for the playing source names the
// sound's buffer. The rows are read back from the glyphs the recording device was given.
#include "shell/frame/debug_overlay_services.h"

#include "audio/engine/audio_engine.h"
#include "audio/engine/silent_sound_context.h"
#include "gfx/device/debug_overlay.h"
#include "gfx/textures/builtin_font_data.h"

#include "gfx/support/graphics_test_support.h"
#include "sprites/pixel_colours.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

struct TextVertex {
    float u, v;
    uint32_t colour;
    float x, y, z;
};


class AudioDebugOverlay : public RecordingGraphics {
protected:
    void SetUp() override
    {
        ResetGraphicsState();
        RecordingGraphics::SetUp();
        DebugOverlay_Init();
        DebugOverlay_Flags = 0;
        DebugOverlayServices_Install("test");
        sounds_.Open(800, 1.0f, "snd_tone");
        Audio_GetSound(0)->fileName = "tone";
    }

    void TearDown() override
    {
        sounds_.Close();
        DebugOverlay_Shutdown();
        DebugOverlay_SetServices({});
        DebugOverlay_Flags = 0;
        RecordingGraphics::TearDown();
    }

    // One frame of the overlay; the text each row showed in `colour` (outlines left out), the
    // characters in the order of their places, rows keyed by their top.
    std::map<float, std::string> FrameRows(uint32_t colour)
    {
        DebugOverlay_BeginFrame();
        ClearLog();
        DebugOverlay_EndFrame();
        const std::vector<uint8_t> bytes = LastDrawnBytes(sizeof(TextVertex));
        std::vector<TextVertex> vertices(bytes.size() / sizeof(TextVertex));
        if (!vertices.empty()) std::memcpy(vertices.data(), bytes.data(), bytes.size());
        std::map<float, std::map<float, char>> glyphs;
        for (size_t quad = 0; quad + 6 <= vertices.size(); quad += 6) {
            const TextVertex& corner = vertices[quad];
            if (corner.colour != colour) continue;
            for (size_t i = 0; i < BuiltinFont_Debug.glyphCount; ++i) {
                const BuiltinGlyph& glyph = BuiltinFont_Debug.glyphs[i];
                if (std::lround(corner.u * 256) == glyph.x && std::lround(corner.v * 128) == glyph.y && glyph.w > 0) {
                    glyphs[corner.y][corner.x - float(glyph.offset)] = char(glyph.character);
                    break;
                }
            }
        }
        std::map<float, std::string> rows;
        for (const auto& [y, row] : glyphs) {
            for (const auto& [x, character] : row) rows[y] += character;
        }
        return rows;
    }

    SilentSoundContext sounds_;
};

TEST_F(AudioDebugOverlay, APlayingSoundShowsItsSourceRowUnderTheHeadings)
{
    AudioPlayParams params;
    params.InitPlain(0, 1.0, true);
    ASSERT_GE(Audio_PlaySound(params), 0);

    EXPECT_TRUE(FrameRows(White).empty()) << "no audio view without audio_debug";
    Audio_SetDebug(true);
    const std::map<float, std::string> rows = FrameRows(White);
    std::vector<float> tops;
    std::vector<std::string> texts;
    for (const auto& [y, text] : rows) tops.push_back(y), texts.push_back(text);
    ASSERT_EQ(texts.size(), 3u);
    EXPECT_EQ(texts[0], "AudioDebug!");
    EXPECT_EQ(texts[1], "ActiveSources");
    EXPECT_FLOAT_EQ(tops[2] - tops[1], tops[1] - tops[0]) << "the row comes a line under the headings";
    // Source 1, its buffer, no buffers processed or queued, gain 65536 (1.0), the buffer's name
    // and the offset, the spaces between them advancing without glyphs.
    const std::string& row = texts[2];
    ASSERT_GE(row.size(), 8u) << row;
    EXPECT_EQ(row.front(), '1') << row;
    EXPECT_NE(row.find("0065536tone"), std::string::npos) << row;
    EXPECT_EQ(row.substr(row.size() - 8), "00000000") << row;

    Audio_SetDebug(false);
    EXPECT_TRUE(FrameRows(White).empty());
}

}  // namespace
