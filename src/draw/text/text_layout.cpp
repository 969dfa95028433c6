#include "draw/text/text_layout.h"

#include "core/consoles/console.h"
#include "platform/text/utf8_decode.h"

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
