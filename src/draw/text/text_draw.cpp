/*
 * Draws and measures text in the current font. Each draw splits its text into lines, shifts the
 * whole block for the vertical alignment, then shifts each line by its own width for the
 * horizontal one and hands it to the font. The font index and alignments are globals that the
 * setters keep in range, and the lines live in one shared list that the next split overwrites.
 * Measuring uses the same font choice as drawing.
 */
#include "draw/text/text_draw.h"

#include "draw/text/builtin_font.h"
#include "draw/text/font_table.h"
#include "draw/text/text_layout.h"
#include "gfx/device/debug_overlay.h"
#include "gfx/state/draw_state.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

constexpr uint32_t kTextMarkerColour = 0xFFFF00;

// The frame timing's "Text" stretch around a draw.
class TextMarker : public FrameMarkerScope {
public:
    TextMarker() : FrameMarkerScope("Text", kTextMarkerColour) {}
};

// The state holds alpha as 0 to 255 and the fonts take 0 to 1: 51 becomes 0.2.
float DrawAlpha() { return float(GR_DrawAlpha) / 255.0f; }

// Keeps the low 24 bits, since alpha travels separately.
uint32_t DrawColour() { return GR_DrawColour & 0xFFFFFFu; }

// The aligned x of a line w wide.
float AlignedX(float x, int32_t w)
{
    if (GR_TextHAlign == 1) return x - float(w / 2);
    if (GR_TextHAlign == 2) return x - float(w);
    return x;
}

// The one list every draw and measure here splits into: it keeps its storage from call to call, so
// a call allocates only for a text longer than any before it. No caller splits again while it
// walks the lines (drawing a line runs no script).
TStringList SplitScratch;

// The lines of a text in the current font; null font when there is none.
const CFontVL* Split(const char* text, int32_t width, TStringList& list)
{
    // The font may be null, so callers test it before they use the list.
    const CFontVL* font = GR_Text_CurrentFont();
    GR_Text_SplitLines(text, width, list, font);
    return font;
}

// With null colours the lines take the draw state's colour and alpha, and the alpha parameter is
// ignored.
void DrawTransformedLines(float x, float y, const char* text, int32_t separation, int32_t width, float xscale,
    float yscale, float angle, const uint32_t* colours, float alpha)
{
    TStringList& list = SplitScratch;
    const CFontVL* font = Split(text, width, list);
    if (font == nullptr) return;
    // Only a negative separation means the line height; 0 is kept and puts the lines on top of
    // each other, whereas GR_Text_Draw replaces 0 as well.
    if (separation < 0) separation = font->LineHeight();
    const float theta = angle * std::numbers::pi_v<float> / 180.0f;
    // The step from one line to the next, at right angles to the text: b in y and d in x. With
    // separation 20 and scale 1, angle 0 steps y by 20 and angle 90 steps x by 20.
    const float b = std::cos(theta) * yscale * float(separation);
    const float d = std::sin(theta) * yscale * float(separation);
    const float n = float(list.Count());
    if (GR_TextVAlign == 1) {
        y -= n * b * 0.5f;
        x -= n * d * 0.5f;
    } else if (GR_TextVAlign == 2) {
        y -= n * b;
        x -= n * d;
    }
    for (const TextLine& line : list.lines) {
        // An empty line draws nothing but still takes its step below.
        if (line.text[0] != 0) {
            float g = 0.0f;
            if (GR_TextHAlign == 1) g = -(float(font->TextWidth(line.text, 0)) * xscale * 0.5f);
            if (GR_TextHAlign == 2) g = -(float(font->TextWidth(line.text, 0)) * xscale);
            const float lx = x + g * std::cos(theta);
            const float ly = y - g * std::sin(theta);
            if (colours == nullptr) {
                font->DrawStringTransformed(lx, ly, line.text, xscale * font->scaleX, yscale * font->scaleY, angle,
                    DrawColour(), DrawAlpha());
            } else {
                font->DrawStringTransformedColour(lx, ly, line.text, xscale * font->scaleX, yscale * font->scaleY,
                    angle, colours, alpha);
            }
        }
        y += b;
        x += d;
    }
}

// The widest of the lines a split at breaks alone gives, measured straight from the UTF-8. A CR LF
// or LF CR pair leaves an empty line between its two breaks, and an empty line measures 0 as the
// split's own empty lines do.
int32_t WidestLine(const char* text)
{
    const CFontVL* font = GR_Text_CurrentFont();
    if (font == nullptr || text == nullptr) return 0;
    int32_t widest = 0;
    // LineWidthUtf8 moves the pointer on past the line it measured; the loop ends only at the
    // terminator and relies on that progress.
    for (const char* at = text; *at != 0;) widest = std::max(widest, font->LineWidthUtf8(&at));
    return widest;
}

}  // namespace

const CFontVL* GR_Text_CurrentFont()
{
    // Looked up on each call, so when the index finds no font the default is used while
    // GR_FontIndex keeps its value.
    const CFontVL* font = Font_Get(GR_FontIndex);
    return font != nullptr ? font : Font_DefaultFont();
}

void GR_Text_Draw(float x, float y, const char* text, int32_t separation, int32_t width)
{
    const TextMarker marker;
    TStringList& list = SplitScratch;
    const CFontVL* font = Split(text, width, list);
    if (font == nullptr) return;
    const int32_t lineHeight = font->LineHeight();
    if (separation <= 0) separation = lineHeight;
    const int32_t n = list.Count();
    // The last line counts with its own height, not the separation, and both halves round down:
    // three lines of height 21 with separation 20 move up by 10 + 20 when centred, and by 21 + 40
    // at the bottom.
    if (GR_TextVAlign == 1) {
        y -= float(lineHeight / 2);
        y -= float(separation * (n - 1) / 2);
    } else if (GR_TextVAlign == 2) {
        y -= float(lineHeight);
        y -= float(separation * (n - 1));
    }
    for (const TextLine& line : list.lines) {
        if (line.text[0] != 0) font->DrawString(AlignedX(x, font->TextWidth(line.text, 0)), y, line.text, DrawColour(), DrawAlpha());
        y += float(separation);
    }
}

void GR_Text_DrawColor(float x, float y, const char* text, int32_t separation, int32_t width, int32_t c1, int32_t c2,
    int32_t c3, int32_t c4, float alpha)
{
    TStringList& list = SplitScratch;
    const CFontVL* font = Split(text, width, list);
    if (font == nullptr) return;
    if (separation < 0) separation = font->LineHeight();
    const int32_t n = list.Count();
    if (GR_TextVAlign == 1) y -= float(n * separation / 2);
    if (GR_TextVAlign == 2) y -= float(n * separation);
    const uint32_t colours[4] = {uint32_t(c1), uint32_t(c2), uint32_t(c3), uint32_t(c4)};
    for (const TextLine& line : list.lines) {
        if (line.text[0] != 0) font->DrawStringColour(AlignedX(x, font->TextWidth(line.text, 0)), y, line.text, colours, alpha);
        y += float(separation);
    }
}

void GR_Text_DrawTransformed(float x, float y, const char* text, int32_t separation, int32_t width, float xscale,
    float yscale, float angle)
{
    const TextMarker marker;
    DrawTransformedLines(x, y, text, separation, width, xscale, yscale, angle, nullptr, 0.0f);
}

void GR_Text_DrawTransformedColor(float x, float y, const char* text, int32_t separation, int32_t width, float xscale,
    float yscale, float angle, int32_t c1, int32_t c2, int32_t c3, int32_t c4, float alpha)
{
    const uint32_t colours[4] = {uint32_t(c1), uint32_t(c2), uint32_t(c3), uint32_t(c4)};
    DrawTransformedLines(x, y, text, separation, width, xscale, yscale, angle, colours, alpha);
}

int32_t GR_Text_Width(const char* text, int32_t, int32_t width)
{
    // The separation has no bearing on width, so it is unnamed. A width of 0 or more may wrap the
    // text and needs the real split.
    if (width < 0) return WidestLine(text);
    TStringList& list = SplitScratch;
    const CFontVL* font = Split(text, width, list);
    if (font == nullptr) return 0;
    int32_t widest = 0;
    for (const TextLine& line : list.lines) widest = std::max(widest, font->TextWidth(line.text, 0));
    return widest;
}

int32_t GR_Text_Height(const char* text, int32_t separation, int32_t width)
{
    TStringList& list = SplitScratch;
    const CFontVL* font = Split(text, width, list);
    if (font == nullptr || list.Count() == 0) return 0;
    const int32_t lineHeight = font->LineHeight();
    if (separation < 0) separation = lineHeight;
    // The separation lies between line tops, so the last line adds its full height: three lines of
    // height 20 with separation 30 measure 80.
    return lineHeight + separation * (list.Count() - 1);
}

void GR_Text_SetFont(int32_t index)
{
    if (!Font_IndexValid(index)) {
        Font_DefaultFont();
        // Stored as -1, so the getter reports -1 and not the rejected index.
        index = -1;
    }
    GR_FontIndex = index;
}

void GR_Text_SetHalign(int32_t value) { GR_TextHAlign = value == 1 || value == 2 ? value : 0; }

void GR_Text_SetValign(int32_t value) { GR_TextVAlign = value == 1 || value == 2 ? value : 0; }

int32_t GR_Text_GetFont() { return GR_FontIndex; }

int32_t GR_Text_GetHalign() { return GR_TextHAlign; }

int32_t GR_Text_GetValign() { return GR_TextVAlign; }

void GR_Text_Reset()
{
    // Written directly, because GR_Text_SetFont(-1) would ask for the default font, which
    // GR_Text_Shutdown has just freed when it calls this.
    GR_FontIndex = -1;
    GR_TextHAlign = 0;
    GR_TextVAlign = 0;
    GR_Draw_ResetColour();
}

void GR_Text_Shutdown()
{
    Font_FreeDefaultFont();
    GR_Text_Reset();
}
