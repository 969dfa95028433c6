// FONT: font records, each naming the texture-page entry that holds its glyph images and listing
// its glyph records (16 bytes plus 4 per kerning pair) in ascending character order. From header
// format version 17 on the record holds a float size and the two ascender fields.
#include "datafile/chunks.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace datafile {

namespace {

constexpr uint8_t format17 = 17;
// The 8 extra bytes are the two ascender fields ahead of the glyph count. The size takes 4 bytes
// in both layouts, as a float or an integer.
constexpr uint32_t recordSize17 = 52;
constexpr uint32_t recordSizeOlder = 44;
constexpr uint32_t glyphSize = 16;
constexpr uint32_t pairSize = 4;
constexpr uint32_t fontEntrySize = 22;
// The same in both layouts, since the fields that only the newer one has come after it.
constexpr uint32_t entryField = 28;

uint32_t RangeWord(const Font& font)
{
    // Packs the first character into the low 16 bits, the charset from bit 16 and the antialias
    // level plus one from bit 24. First character 32, charset 1 and antialias 3 give 0x04010020.
    // The added one keeps level 0 apart from a negative level, which leaves the top byte 0.
    uint32_t word = font.firstChar | uint32_t(font.charset) << 16;
    if (font.antialias >= 0) word |= uint32_t(font.antialias + 1) << 24;
    return word;
}

void CheckOrder(const Font& font)
{
    // Both orders are strict, so duplicate characters and duplicate pairs are refused too.
    // Starting k at 1 lets glyphs with no pairs or a single one pass.
    for (size_t i = 0; i < font.glyphs.size(); ++i) {
        const Glyph& glyph = font.glyphs[i];
        if (i > 0 && glyph.character <= font.glyphs[i - 1].character) {
            throw std::invalid_argument("font \"" + font.name + "\": glyph " + std::to_string(i) + " is not after its predecessor");
        }
        for (size_t k = 1; k < glyph.kerning.size(); ++k) {
            if (glyph.kerning[k].other <= glyph.kerning[k - 1].other) {
                throw std::invalid_argument("font \"" + font.name + "\": the kerning pairs of character "
                    + std::to_string(glyph.character) + " are not in ascending order");
            }
        }
    }
}

void WriteGlyph(ImageWriter& writer, const Glyph& glyph)
{
    writer.U16(glyph.character);
    for (int16_t value : {glyph.x, glyph.y, glyph.w, glyph.h, glyph.shift, glyph.offset}) writer.I16(value);
    // The character and six 2-byte values put this count at +14, where CheckGlyphs reads it; the
    // pairs start at +16.
    writer.I16(int16_t(glyph.kerning.size()));
    for (const KerningPair& pair : glyph.kerning) {
        // The other character goes first, because the checker compares pairs by the first 2 bytes
        // of each.
        writer.I16(pair.other);
        writer.I16(pair.amount);
    }
}

void WriteFont(ImageWriter& writer, const Font& font, size_t entryCount, bool newer)
{
    // Runs before the font's first byte is written, and ahead of the searches that need the order.
    CheckOrder(font);
    writer.TextRef(font.name);
    writer.TextRef(font.displayName);
    if (newer) {
        writer.F32(font.size);
    } else {
        // Rounds to the nearest integer with halves away from zero, so 11.5 is stored as 12.
        writer.I32(int32_t(std::lround(font.size)));
    }
    writer.Bool(font.bold);
    writer.Bool(font.italic);
    writer.U32(RangeWord(font));
    writer.U32(font.lastChar);
    uint32_t entry = writer.Reserve();
    if (font.texturePageEntry) {
        if (*font.texturePageEntry >= entryCount) {
            throw std::invalid_argument("font \"" + font.name + "\" names texture-page entry "
                + std::to_string(*font.texturePageEntry) + " of " + std::to_string(entryCount));
        }
        writer.texturePageRefs.push_back({entry, *font.texturePageEntry});
    }
    writer.F32(font.scaleX);
    writer.F32(font.scaleY);
    if (newer) {
        writer.I32(font.ascenderOffset);
        writer.I32(font.ascender);
    }
    writer.I32(int32_t(font.glyphs.size()));
    std::vector<uint32_t> slots;
    // All slots are reserved in one run right after the count, since the array must be contiguous
    // while glyph records differ in length with their kerning pairs.
    for (size_t i = 0; i < font.glyphs.size(); ++i) slots.push_back(writer.Reserve());
    for (size_t i = 0; i < font.glyphs.size(); ++i) {
        writer.PointHere(slots[i]);
        WriteGlyph(writer, font.glyphs[i]);
    }
}

void WriteFontChunk(ImageWriter& writer, const Game& game)
{
    size_t entryCount = game.texturePageEntries.size();
    bool newer = game.header.formatVersion >= format17;
    WriteRecordSlots(writer, game.fonts,
        [entryCount, newer](ImageWriter& out, const Font& font) { WriteFont(out, font, entryCount, newer); });
}

// Each glyph record lies in the file with its pairs, after the previous glyph's character, and
// its pairs ascend: the loader's binary searches rely on both orders.
void CheckGlyphs(ImageChecker& checker, uint32_t countAt)
{
    uint32_t count = checker.SignedCount(countAt, 4, "glyph count");
    // Starts below every possible character, so a first glyph for character 0 is accepted. The
    // wider signed type makes that possible.
    int64_t previous = -1;
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t glyph = checker.RecordRef(countAt + 4 + 4 * i, glyphSize, Format("glyph %u", i));
        int64_t character = checker.Read<uint16_t>(glyph, "character");
        if (character <= previous) checker.Fail(glyph, "character", Format("%lld does not follow %lld", static_cast<long long>(character), static_cast<long long>(previous)));
        previous = character;
        int16_t pairs = checker.Read<int16_t>(glyph + 14, "kerning count");
        // Must come before the cast to uint64_t below, where a negative count would turn into an
        // enormous one.
        if (pairs < 0) checker.Fail(glyph + 14, "kerning count", Format("%d is negative", pairs));
        // The record check covered only the 16 fixed bytes. Three pairs need 12 more, and the loop
        // below reads them.
        checker.Need(glyph + glyphSize, uint64_t(pairs) * pairSize, "kerning pairs");
        for (int32_t k = 1; k < pairs; ++k) {
            uint32_t at = glyph + glyphSize + pairSize * uint32_t(k);
            if (checker.Read<int16_t>(at, "kerning pair") <= checker.Read<int16_t>(at - pairSize, "kerning pair")) {
                checker.Fail(at, "kerning pair", "is not after its predecessor");
            }
        }
    }
}

void CheckFontChunk(ImageChecker& checker, const ChunkView& chunk)
{
    bool newer = checker.facts.formatVersion >= format17;
    uint32_t count = checker.Count(chunk.data, 4, "count");
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t record = checker.OptionalRecordRef(chunk.data + 4 + 4 * i, newer ? recordSize17 : recordSizeOlder, Format("font %u", i));
        if (record == 0) continue;
        ImageChecker::Record scope(checker, "font", i);
        checker.TextRef(record, "name");
        checker.TextRef(record + 4, "display name");
        if (uint32_t entry = checker.OptionalRecordRef(record + entryField, fontEntrySize, "texture-page entry")) {
            // TPAG follows FONT in the order the builder uses, so its entries may not be known
            // yet. The entry is kept with its site, so that CheckFontLinks can still report this
            // field once the walk has moved on.
            checker.facts.fontEntries.push_back({entry, checker.Here(record + entryField, "texture-page entry")});
        }
        // The glyph count is the last word of the fixed record, 4 bytes before its end: 52 - 4 =
        // 48, or 44 - 4 = 40.
        CheckGlyphs(checker, record + (newer ? 48 : 40));
    }
}

// CheckChunks calls this after the checks of all chunks, when both the TPAG offsets and the font
// entries have been collected. With no TPAG entries the list is empty, and any font that names an
// entry fails.
void CheckFontLinks(ImageChecker& checker)
{
    // Sorted as a copy, which leaves the shared list in its own order for other users of the
    // facts.
    std::vector<uint32_t> entries = checker.facts.texturePageEntryOffsets;
    std::sort(entries.begin(), entries.end());
    for (const IndexedSite& entry : checker.facts.fontEntries) {
        if (!std::binary_search(entries.begin(), entries.end(), uint32_t(entry.value))) {
            ImageChecker::FailAt(entry.site, Format("0x%x is not an entry of TPAG", uint32_t(entry.value)));
        }
    }
}

}  // namespace

const ChunkKind chunkFont = {
    "FONT",
    4,
    [](const Game& game) { return !game.fonts.empty(); },
    WriteFontChunk,
    CheckFontChunk,
    CheckFontLinks,
};

}  // namespace datafile
