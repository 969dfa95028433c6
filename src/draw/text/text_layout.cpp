#include "draw/text/text_layout.h"

#include "core/consoles/console.h"
#include "draw/text/text_draw.h"
#include "gfx/state/draw_state.h"
#include "platform/text/utf8_decode.h"

#include <algorithm>

#include <cstring>

namespace {

constexpr uint32_t kCR = 13;
constexpr uint32_t kLF = 10;
constexpr uint32_t kSpace = 0x20;

bool IsBreak(uint32_t c) { return c == kCR || c == kLF; }

// A break that pairs with the one before it (CR LF or LF CR) ends no line of its own.
bool PairsWith(uint32_t previous, uint32_t c) { return IsBreak(previous) && IsBreak(c) && previous != c; }

void AddLine(TStringList& list, size_t start, size_t end)
{
    list.text[end] = 0;
    list.lines.push_back({.text = list.text.data() + start});
}

void SplitAtBreaks(TStringList& list)
{
    std::vector<uint32_t>& t = list.text;
    const size_t n = t.size() - 1;
    size_t start = 0;
    for (size_t i = 0; i < n; ++i) {
        const uint32_t c = t[i];
        if (!IsBreak(c)) continue;
        AddLine(list, start, i);
        if (i + 1 < n && PairsWith(c, t[i + 1])) ++i;
        start = i + 1;
    }
    if (start < n) AddLine(list, start, n);
}

// Where a wrapped line that does not end at a break ends: back to the last space of the line, or
// on to the end of a word wider than the width.
size_t WordEnd(const std::vector<uint32_t>& t, size_t start, size_t e, size_t n)
{
    if (e == n || Text_IsWhitespace(t[e])) return e;
    for (size_t k = e; k > start + 1; --k) {
        if (t[k - 1] == kSpace) return k - 1;
    }
    while (e < n && !Text_IsWhitespace(t[e])) ++e;
    return e;
}

void SplitWrapped(TStringList& list, int32_t width, const CFontVL* font, const char* source)
{
    std::vector<uint32_t>& t = list.text;
    const std::vector<uint32_t> original = t;
    const size_t n = t.size() - 1;
    for (size_t s = 0; s < n;) {
        while (s < n && t[s] == kSpace) ++s;
        if (s >= n) break;
        size_t e = s;
        int64_t sum = 0;
        // Without a font every character is 0 wide, and the line still moves on past it.
        while (e < n && !IsBreak(t[e]) && sum < width) {
            if (font != nullptr) sum += font->GlyphAdvance(t[e]);
            ++e;
        }
        if (e == s && e > 0 && IsBreak(t[e]) && PairsWith(original[e - 1], t[e])) {
            s = e + 1;
            continue;
        }
        if (sum > width) --e;
        if (IsBreak(t[e])) {
            AddLine(list, s, e);
            s = e + 1;
            continue;
        }
        if (e == s) {
            DebugConsolePrintf("string \"%s\" with width %d - unable to fit\ncallstack - %s\n", source, width, "");
            return;
        }
        e = WordEnd(t, s, e, n);
        size_t end = e;
        while (end > s && Text_IsWhitespace(t[end - 1])) --end;
        if (end > s) AddLine(list, s, end);
        s = e + 1;
    }
}

// What a block's paragraphs share while they are laid out one by one.
struct BlockLayout {
    TStringList& list;
    const CFontVL& font;
    int32_t boxWidth;
    float charSpacing;
    float lineAdvance;  // line height plus line spacing
    float paragraphSpacing;
    float y = 0.0f;
    float maxWidth = 0.0f;

    void AddNode(size_t start, float width, int32_t wordCount)
    {
        list.lines.push_back({.text = list.text.data() + start, .y = y, .width = width, .wordCount = wordCount});
        maxWidth = std::max(maxWidth, width);
        y += lineAdvance;
    }
};

// Leading spaces are skipped and every run of spaces becomes one, in one pass: the words and
// their gaps are those of the text, and the paragraph's tail is zeroed. A trailing space is
// dropped too, so that the last line ends at its last word. Answers the compacted end.
size_t CompactSpaces(std::vector<uint32_t>& t, size_t start, size_t end)
{
    size_t w = start;
    for (size_t r = start; r < end; ++r) {
        if (t[r] == kSpace && (w == start || t[w - 1] == kSpace)) continue;
        t[w++] = t[r];
    }
    if (w > start && t[w - 1] == kSpace) --w;
    std::fill(t.begin() + ptrdiff_t(w), t.begin() + ptrdiff_t(end), 0u);
    return w;
}

void LayOutWrappedParagraph(BlockLayout& block, size_t start, size_t end)
{
    std::vector<uint32_t>& t = block.list.text;
    const size_t firstNode = block.list.lines.size();
    const size_t paragraphEnd = CompactSpaces(t, start, end);
    const float gap = float(block.font.GlyphAdvance(kSpace)) + block.charSpacing;
    const float box = float(block.boxWidth);
    size_t lineStart = start;
    float lineWidth = 0.0f;
    int32_t words = 0;
    for (size_t p = start; p < paragraphEnd;) {
        const size_t wordStart = p;
        while (p < paragraphEnd && t[p] != kSpace) ++p;
        const float d = block.font.TextWidthSpaced(t.data() + wordStart, int32_t(p - wordStart), block.charSpacing);
        if (box < d + lineWidth && words > 0) {
            t[wordStart - 1] = 0;
            block.AddNode(lineStart, lineWidth, words);
            lineStart = wordStart;
            lineWidth = d;
            words = 1;
        } else if (box < d + lineWidth) {
            t[p] = 0;
            block.AddNode(wordStart, d, 1);
            lineStart = p + 1;
        } else {
            lineWidth = words == 0 ? d : lineWidth + gap + d;
            ++words;
        }
        if (p < paragraphEnd) ++p;
    }
    if (words > 0) {
        const float width = block.font.TextWidthSpaced(t.data() + lineStart, int32_t(paragraphEnd - lineStart), block.charSpacing);
        block.AddNode(lineStart, width, words);
    }
    if (block.list.lines.size() == firstNode) {
        block.y += block.lineAdvance + block.paragraphSpacing;
        return;
    }
    block.list.lines.back().lastLine = true;
    block.y += block.paragraphSpacing;
}

// Without wrap a paragraph is one node, and only the block's last one is spaced after.
void LayOutParagraph(BlockLayout& block, size_t start, bool last)
{
    const uint32_t* text = block.list.text.data() + start;
    block.AddNode(start, float(block.font.TextWidth(text, block.charSpacing)), 0);
    if (!last) return;
    block.list.lines.back().lastLine = true;
    block.y += block.paragraphSpacing;
}

void AlignBlock(TStringList& list, int32_t alignment, bool wrap, float boxWidth, float boxHeight, float maxWidth,
    float height)
{
    const int32_t vertical = alignment >> 8;
    if (wrap && (vertical == 1 || vertical == 2)) {
        const float free = vertical == 1 ? (boxHeight - height) * 0.5f : boxHeight - height;
        if (free != 0.0f) {
            for (TextLine& line : list.lines) line.y += free;
        }
    }
    const int32_t horizontal = alignment & 0xFF;
    if (horizontal == 0) return;
    const float box = wrap ? boxWidth : maxWidth;
    for (TextLine& line : list.lines) {
        const float slack = box - line.width;
        if (horizontal == 2) {
            line.x = slack;
        } else if (horizontal == 1) {
            line.x = slack * 0.5f;
        } else if (horizontal == 3 && !line.lastLine && line.wordCount > 1) {
            line.spaceExtra = slack / float(line.wordCount - 1);
        }
    }
}

}  // namespace

bool Text_IsWhitespace(uint32_t c)
{
    return c == 0 || (c >= 9 && c <= 13) || c == 0x20 || c == 0x85 || c == 0x1680 || c == 0x180E ||
           (c >= 0x2000 && c <= 0x2006) || (c >= 0x2008 && c <= 0x200D) || c == 0x2028 || c == 0x2029 ||
           c == 0x205F || c == 0x3000;
}

void Text_DecodeUtf8(const char* text, std::vector<uint32_t>& out)
{
    // A code point takes at least one byte, so the bytes bound the count.
    out.assign(std::strlen(text) + 1, 0);
    size_t n = 0;
    for (const char* cursor = text; *cursor != 0;) {
        const uint32_t c = UTF8_DecodeNext(&cursor);
        out[n++] = c == 0 ? kUTF8ReplacementCharacter : c;
    }
    out.resize(n + 1);
}

uint32_t UTF32_Length(const uint32_t* text)
{
    uint32_t n = 0;
    while (text[n] != 0) ++n;
    return n;
}

void GR_Text_SplitLines(const char* text, int32_t width, TStringList& list, const CFontVL* font)
{
    list.Clear();
    if (text == nullptr) return;
    Text_DecodeUtf8(text, list.text);
    if (list.text.size() == 1) return;
    if (width < 0) {
        SplitAtBreaks(list);
    } else {
        SplitWrapped(list, width, font, text);
    }
}

void GR_Text_LayoutBlock(const char* text, TStringList& list, int32_t boxWidth, int32_t boxHeight, int32_t alignment,
    bool wrap, float charSpacing, float lineSpacing, float paragraphSpacing, float* width, float* height)
{
    list.Clear();
    if (width != nullptr) *width = 0.0f;
    if (height != nullptr) *height = 0.0f;
    const CFontVL* font = GR_Text_CurrentFont();
    if (text == nullptr || font == nullptr) return;
    Text_DecodeUtf8(text, list.text);
    // The nodes point into the text, which never grows from here on.
    std::vector<uint32_t>& t = list.text;
    const size_t n = t.size() - 1;
    BlockLayout block{.list = list, .font = *font, .boxWidth = boxWidth, .charSpacing = charSpacing,
        .lineAdvance = float(font->lineHeight) + lineSpacing, .paragraphSpacing = paragraphSpacing};
    for (size_t i = 0; i < n;) {
        const size_t start = i;
        while (i < n && !IsBreak(t[i])) ++i;
        const size_t end = i;
        // A run of breaks is one paragraph break, so no paragraph in the middle is empty.
        while (i < n && IsBreak(t[i])) t[i++] = 0;
        if (wrap) {
            LayOutWrappedParagraph(block, start, end);
        } else {
            LayOutParagraph(block, start, i >= n);
        }
    }
    const float blockHeight = block.y - lineSpacing - paragraphSpacing;
    AlignBlock(list, alignment, wrap, float(boxWidth), float(boxHeight), block.maxWidth, blockHeight);
    if (width != nullptr) *width = block.maxWidth;
    if (height != nullptr) *height = blockHeight;
}

void GR_Text_DrawLayout(float x, float y, const TStringList& list, float charSpacing)
{
    const CFontVL* font = GR_Text_CurrentFont();
    if (font == nullptr) return;
    const uint32_t colour = GR_DrawColour & 0xFFFFFFu;
    const float alpha = float(GR_DrawAlpha) / 255.0f;
    for (const TextLine& line : list.lines) {
        if (line.text[0] != 0) font->DrawStringExt(x + line.x, y + line.y, line.text, colour, alpha, charSpacing, line.spaceExtra);
    }
}
