// The audio debug view drawn on a canvas that records what it is given: a row per playing,
// paused or stopped source with its buffer, counts, gain, name and offset.
#include "audio/engine/audio_debug_view.h"

#include "constant_sound_mix.h"

#include <string>
#include <vector>

using namespace zorove_al;

namespace {

struct RecordingCanvas : AudioDebugCanvas {
    struct Drawn {
        float x;
        float y;
        uint32_t colour;
        std::string text;  // empty for a rectangle
    };
    void PrintOutlined(float x, float y, uint32_t, uint32_t colour, const char* text) override { drawn.push_back({x, y, colour, text}); }
    void Print(float x, float y, uint32_t colour, const char* text) override { drawn.push_back({x, y, colour, text}); }
    void FillRect(float x, float y, float, float, uint32_t colour) override { drawn.push_back({x, y, colour, ""}); }
    float TextWidth(const char* text) override { return 8.0f * static_cast<float>(std::string(text).size()); }
    float LineHeight() override { return 15.0f; }

    // The texts of the row at y, left to right.
    std::vector<std::string> Row(float y) const
    {
        std::vector<std::string> texts;
        for (const Drawn& item : drawn) {
            if (item.y == y && !item.text.empty()) {
                texts.push_back(item.text);
            }
        }
        return texts;
    }
    std::vector<Drawn> drawn;
};

using AudioDebugView = ConstantSoundMix;

TEST_F(AudioDebugView, APlayingVoiceHasARowWithItsBufferNameAndOffset)
{
    // A voice names its sound's buffer after the sound's file.
    Audio_GetSound(0)->fileName = "tone";
    AudioPlayParams params;
    params.InitPlain(0, 1.0, true);
    Audio_PlaySound(params);
    MixBlock(240);
    RecordingCanvas canvas;
    Audio_DrawDebug(canvas);
    EXPECT_EQ(canvas.Row(100.0f), std::vector<std::string>{"Audio Debug!"});
    EXPECT_EQ(canvas.Row(115.0f), std::vector<std::string>{"Active Sources"});
    const std::string id = std::to_string(buffer_);
    EXPECT_EQ(canvas.Row(130.0f), (std::vector<std::string>{"1", id, "0", "0", "65536", "tone      ", "000000f0"}));
    EXPECT_TRUE(canvas.Row(145.0f).empty()) << "sources never played have no row";
}

TEST_F(AudioDebugView, WithoutAContextNothingIsDrawn)
{
    alcMakeContextCurrent(nullptr);
    RecordingCanvas canvas;
    Audio_DrawDebug(canvas);
    EXPECT_TRUE(canvas.drawn.empty());
    alcMakeContextCurrent(context_);
}

}  // namespace
