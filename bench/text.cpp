// Text on OpenGL under the offscreen driver: a screen of 80 x 40 characters redrawn per frame with
// a data-file font (made by the builder's rasteriser from DejaVu Sans at 12 points) and with the
// same face read through FreeType. Each iteration also draws the same 3,200 quads of a glyph
// cell's size through the textured-quad primitive and through a bare loop over the device layer,
// so the ratios to both baselines (medians over the iterations, with quartiles) hold whatever else
// the machine does; a frame ends with a flush and a one-pixel read-back. Then the cost of one new glyph in a FreeType font's cache, with the
// cache texture idle and right after a submitted draw that reads it. "glyphs_per_16.7ms" is the
// frame budget's worth of glyphs; "of_quads" and "of_bare" are the text's glyph rate over each
// baseline's.
#include "bench_device.h"
#include "support/bare_quads.h"
#include "support/paired_counters.h"

#include "datafile/font_rasteriser.h"
#include "draw/text/font_table.h"
#include "draw/text/font_texture_page.h"
#include "draw/text/freetype_font.h"
#include "draw/text/glyph_cache.h"
#include "draw/text/text_draw.h"
#include "gfx/state/draw_state.h"
#include "gfx/textures/textured_quads.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace {

constexpr uint32_t kTargetSize = 800;
constexpr int kColumns = 80;
constexpr int kRows = 40;
constexpr int kGlyphs = kColumns * kRows;
constexpr double kFrameSeconds = 0.0167;
const char* const kDejaVuSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

std::vector<std::string> Screen()
{
    std::vector<std::string> lines;
    for (int row = 0; row < kRows; ++row) {
        std::string line;
        for (int column = 0; column < kColumns; ++column) line += char(33 + (row * kColumns + column) % 94);
        lines.push_back(line);
    }
    return lines;
}

// The rasterised font as a data-file font: its page a texture with an entry covering it.
struct DataFileFont {
    datafile::RasterisedFont made = datafile::RasteriseFont({.path = kDejaVuSans, .size = 12, .firstChar = 32, .lastChar = 126});
    TexturePageEntry entry{};

    int32_t Add()
    {
        const std::vector<uint8_t>& png = made.page.data;
        const int32_t texture = GR_Texture_CreateFromData(made.page.width, made.page.height, png.data(), uint32_t(png.size()));
        const int16_t w = int16_t(made.page.width), h = int16_t(made.page.height);
        entry = {0, 0, w, h, 0, 0, w, h, w, h, int16_t(texture)};
        auto* font = new CFontVL();
        font->texturePageEntry = &entry;
        for (const datafile::Glyph& g : made.font.glyphs) font->glyphs.push_back({g.character, g.x, g.y, g.w, g.h, g.shift, g.offset, {}});
        font->MeasureLineHeight();
        font->valid = true;
        return Font_Append(font);
    }
};

void DrawScreen(const std::vector<std::string>& lines)
{
    for (int row = 0; row < kRows; ++row) GR_Text_Draw(0, float(row * 15), lines[size_t(row)].c_str(), -1, -1);
}

constexpr int kCellWidth = 9, kCellHeight = 15;

struct Cell {
    float x, y;
};

void Frame(BenchDevice& device, const std::function<void()>& draw)
{
    draw();
    VertexBuilder_Flush();
    device.Finish();
    VertexBuilder_EndFrame();
}

double TimedFrame(BenchDevice& device, const std::function<void()>& draw)
{
    const auto start = std::chrono::steady_clock::now();
    Frame(device, draw);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The screen's glyphs as quads of a glyph cell, through the textured-quad primitive on a cell of
// the data-file font's page and through the bare device loop on a white cell.
class Baselines {
public:
    Baselines() : bare_(kGlyphs, kCellWidth, kCellHeight, std::vector<uint8_t>(kCellWidth * kCellHeight * 4, 0xFF), false,
                      kTargetSize, kTargetSize)
    {
        font_.Add();
        cell_ = font_.entry;
        cell_.sourceWidth = cell_.targetWidth = cell_.boundingWidth = kCellWidth;
        cell_.sourceHeight = cell_.targetHeight = cell_.boundingHeight = kCellHeight;
        for (int i = 0; i < kGlyphs; ++i) cells_.push_back({float(i % kColumns * kCellWidth), float(i / kColumns * kCellHeight)});
    }

    void DrawQuads()
    {
        for (const Cell& cell : cells_) GR_TPE_DrawSimple(&cell_, cell.x, cell.y);
    }

    void DrawBare() const { bare_.Draw(cells_); }

private:
    DataFileFont font_;
    TexturePageEntry cell_{};
    std::vector<Cell> cells_;
    BareQuads bare_;
};

// The screen in the current font, timed as the benchmark, with both baselines drawn in the same
// iterations: text first in even ones and last in odd ones, so that load in either half falls on
// all three alike. The ratios are medians of the per-iteration ratios.
void TextScreen(benchmark::State& state, BenchDevice& device)
{
    Baselines baselines;
    const std::vector<std::string> lines = Screen();
    Frame(device, [&] { DrawScreen(lines); });  // warm-up: a FreeType font renders every glyph into its cache
    std::vector<double> text, quads, bare;
    for (auto _ : state) {
        const bool textFirst = text.size() % 2 == 0;
        if (textFirst) text.push_back(TimedFrame(device, [&] { DrawScreen(lines); }));
        quads.push_back(TimedFrame(device, [&] { baselines.DrawQuads(); }));
        bare.push_back(TimedFrame(device, [&] { baselines.DrawBare(); }));
        if (!textFirst) text.push_back(TimedFrame(device, [&] { DrawScreen(lines); }));
        state.SetIterationTime(text.back());
    }
    state.SetItemsProcessed(state.iterations() * kGlyphs);
    state.counters["glyphs_per_16.7ms"] = kGlyphs * kFrameSeconds / SpreadOf(text).median;
    ReportSpread(state, "of_quads", RatioSpread(quads, text));
    ReportSpread(state, "of_bare", RatioSpread(bare, text));
    Font_Shutdown();
    GR_Text_Shutdown();
}

void BM_TextScreen_DataFileFont(benchmark::State& state)
{
    BenchDevice device(true, kTargetSize);
    if (!device.Ready()) return state.SkipWithError("no OpenGL device");
    GR_Draw_SetColor(0xFFFFFF);
    DataFileFont font;
    GR_Text_SetFont(font.Add());
    TextScreen(state, device);
}
BENCHMARK(BM_TextScreen_DataFileFont)->Unit(benchmark::kMillisecond)->UseManualTime();

void BM_TextScreen_FreeTypeFont(benchmark::State& state)
{
    BenchDevice device(true, kTargetSize);
    if (!device.Ready()) return state.SkipWithError("no OpenGL device");
    GR_Draw_SetColor(0xFFFFFF);
    GR_Text_SetFont(Font_AddFromFile("DejaVuSans.ttf", 12, false, false, 32, 127));
    TextScreen(state, device);
}
BENCHMARK(BM_TextScreen_FreeTypeFont)->Unit(benchmark::kMillisecond)->UseManualTime();

// string_width_ext's measure of a dialogue-length text wrapped at 540 px in the data file's font:
// the split into lines and their widths, without drawing.
void BM_MeasureWrapped(benchmark::State& state)
{
    BenchDevice device(true, kTargetSize);
    if (!device.Ready()) return state.SkipWithError("no OpenGL device");
    DataFileFont font;
    GR_Text_SetFont(font.Add());
    const std::string text = "The reactor hall is sealed until the relay panel shows all eight lamps green, and the "
                             "switches only work from the floor in front of them. Flip one and watch which lamps change.";
    int64_t widths = 0;
    for (auto _ : state) widths += GR_Text_Width(text.c_str(), -1, 540);
    benchmark::DoNotOptimize(widths);
    state.SetItemsProcessed(state.iterations());
    Font_Shutdown();
    GR_Text_Shutdown();
}
BENCHMARK(BM_MeasureWrapped);

// One new glyph rendered by FreeType into the cache and uploaded; with `drawnBefore`, after a
// submitted draw that reads the cache texture.
void GlyphInsert(benchmark::State& state, bool drawnBefore)
{
    BenchDevice device(true, kTargetSize);
    if (!device.Ready()) return state.SkipWithError("no OpenGL device");
    FontTexturePageSize = 128;  // few cells, so every glyph of the cycle is new
    const int32_t index = Font_AddFromFile("DejaVuSans.ttf", 12, false, false, 32, 127);
    CFontVL* font = Font_Get(index);
    if (font == nullptr) return state.SkipWithError("no font");
    GR_Text_SetFont(index);
    uint32_t character = 0x100;
    for (auto _ : state) {
        if (drawnBefore) {
            state.PauseTiming();
            GR_Text_Draw(0, 0, "A", -1, -1);
            VertexBuilder_Flush();
            state.ResumeTiming();
        }
        font->GetGlyph(character);
        font->glyphCache->Upload();
        character = character >= 0x24F ? 0x100 : character + 1;  // Latin Extended, all in the face
    }
    device.Finish();
    state.SetItemsProcessed(state.iterations());
    FontTexturePageSize = 1024;
    Font_Shutdown();
    GR_Text_Shutdown();
}

void BM_GlyphInsert_TextureIdle(benchmark::State& state) { GlyphInsert(state, false); }
BENCHMARK(BM_GlyphInsert_TextureIdle)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_GlyphInsert_AfterADraw(benchmark::State& state) { GlyphInsert(state, true); }
BENCHMARK(BM_GlyphInsert_AfterADraw)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace
