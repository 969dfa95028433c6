// Splitting a UTF-8 text into the lines text drawing and measuring work on: at line breaks and,
// given a width, by word wrap with the current text font's unscaled advances. Main thread only.
#pragma once

#include "draw/text/font.h"

#include <cstdint>
#include <vector>

// A line inside its list's text; the position, spacing, width and word count are kept for
// callers that lay lines out themselves.
struct TextLine {
    uint32_t* text = nullptr;
    float x = 0.0f;
    float y = 0.0f;
    float spaceExtra = 0.0f;
    float width = 0.0f;
    bool lastLine = false;
    int32_t wordCount = 0;
};

// The whole text decoded to NUL-terminated UTF-32, each line ended by a 0 written into it.
struct TStringList {
    std::vector<uint32_t> text;
    std::vector<TextLine> lines;

    void Clear()
    {
        text.clear();
        lines.clear();
    }
    int32_t Count() const { return int32_t(lines.size()); }
};

// The whitespace of line breaking; U+00A0 and U+2007 are not among it.
bool Text_IsWhitespace(uint32_t c);
uint32_t UTF32_Length(const uint32_t* text);
// The text as UTF-32 ending in a 0; a decoded 0 before the text's end becomes U+FFFD.
void Text_DecodeUtf8(const char* text, std::vector<uint32_t>& out);

// Decodes the text whole (a decoded 0 before its end becomes U+FFFD) and splits it. A width below
// 0 means no wrapping; `font` gives the advances of wrapping and may be null (all advances 0).
// A first character wider than the width prints a console line and ends the split there.
void GR_Text_SplitLines(const char* text, int32_t width, TStringList& list, const CFontVL* font);

// A block of paragraphs laid out into a frame box for a sequence's text track, with the current
// text font's unscaled line height. Every run of CR and LF ends a paragraph; with `wrap` the words
// wrap at boxWidth, runs of spaces between them become one space and a word wider than the box
// stays whole on its own line. `alignment`: bits 0-7 horizontal (0 left, 1 centre, 2 right,
// 3 justify), the rest vertical (0 top, 1 middle, 2 bottom; with wrap only). Each node gets its
// offset from the block origin, width, word count, justification spacing and whether it ends a
// paragraph. The outputs (either may be null) receive the widest line and the block height.
void GR_Text_LayoutBlock(const char* text, TStringList& list, int32_t boxWidth, int32_t boxHeight, int32_t alignment,
    bool wrap, float charSpacing, float lineSpacing, float paragraphSpacing, float* width, float* height);
// Draws each non-empty node of a laid-out block at (x, y) plus its offset with the current text
// font, the draw colour and alpha.
void GR_Text_DrawLayout(float x, float y, const TStringList& list, float charSpacing);
