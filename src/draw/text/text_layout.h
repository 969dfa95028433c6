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
