/*
 * Turns each record of the FONT chunk into a new font and puts it into the font table at the
 * record's position in the list. Values that break the format go to the reader's Fail. A font's
 * page entry cannot be confirmed while the chunk is read, so its offset is noted with the field it
 * came from. Font_CheckTextureEntries must run after the load; it looks every note up in the TPAG
 * list and then drops the notes.
 */
#include "draw/text/font_chunk.h"

#include "core/data_image/game_data.h"
#include "core/data_image/game_header.h"
#include "draw/text/font_table.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

DataChunk FontChunk;

namespace {

constexpr uint8_t kFormat17 = 17;
// Both record sizes end with the 4-byte glyph count: it lies at 48 in the newer layout and at 40
// in the older one.
constexpr uint32_t kRecordSize17 = 52;
constexpr uint32_t kRecordSizeOlder = 44;
// Seven 16-bit fields and the 16-bit kerning count; the pairs follow directly.
constexpr uint32_t kGlyphSize = 16;
constexpr uint32_t kPairSize = 4;
constexpr uint32_t kEntryField = 28;

// A page entry waiting for the check: the font's index, where its offset was read (for the failure
// message) and the offset itself.
struct NotedEntry {
    int32_t font;
    uint32_t fieldAt;
    uint32_t entry;
};

std::vector<NotedEntry> NotedEntries;

int16_t I16(const DataImageReader& reader, uint32_t at, const char* field) { return reader.Read<int16_t>(at, field); }

FontGlyph ReadGlyph(const DataImageReader& reader, uint32_t at)
{
    FontGlyph glyph;
    glyph.character = reader.Read<uint16_t>(at, "character");
    glyph.x = I16(reader, at + 2, "x");
    glyph.y = I16(reader, at + 4, "y");
    glyph.w = I16(reader, at + 6, "w");
    glyph.h = I16(reader, at + 8, "h");
    glyph.shift = I16(reader, at + 10, "shift");
    glyph.offset = I16(reader, at + 12, "offset");
    const int16_t pairs = I16(reader, at + 14, "kerning count");
    // Must precede the size check below, where the cast would turn a negative count into an
    // enormous size.
    if (pairs < 0) reader.Fail(at + 14, "kerning count", "%d is negative", pairs);
    reader.NeedInChunk(at + kGlyphSize, uint64_t(pairs) * kPairSize, "kerning pairs");
    for (int32_t k = 0; k < pairs; ++k) {
        const uint32_t pairAt = at + kGlyphSize + kPairSize * uint32_t(k);
        FontKerning pair{I16(reader, pairAt, "kerning pair"), I16(reader, pairAt + 2, "kerning amount")};
        // Equal characters fail too: FindKerning's binary search needs ascending pairs, and a
        // repeated one would be ambiguous.
        if (k > 0 && pair.other <= glyph.kerning.back().other) reader.Fail(pairAt, "kerning pair", "is not after its predecessor");
        glyph.kerning.push_back(pair);
    }
    return glyph;
}

// The glyph list holds records in ascending character order, which the lookups' binary search needs.
void ReadGlyphs(const DataImageReader& reader, CFontVL& font, uint32_t countAt)
{
    const uint32_t count = reader.Count(countAt, 4, "glyph count");
    font.glyphs.reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t at = reader.RecordRef(countAt + 4 + 4 * i, kGlyphSize, "glyph");
        FontGlyph glyph = ReadGlyph(reader, at);
        // The order is strict, so a second record for character 65 fails just as 64 after 65 does.
        if (!font.glyphs.empty() && glyph.character <= font.glyphs.back().character) {
            reader.Fail(at, "character", "%u does not follow %u", glyph.character, font.glyphs.back().character);
        }
        font.glyphs.push_back(std::move(glyph));
    }
}

void ReadFontEntry(const DataImageReader& reader, CFontVL& font, int32_t index, uint32_t record)
{
    const uint32_t entry = reader.U32(record + kEntryField, "texture-page entry");
    // A zero offset means no page entry; the font's pointer stays null and nothing is noted.
    if (entry == 0) return;
    reader.Need(entry, sizeof(TexturePageEntry), "texture-page entry");
    // The image is about to be accessed through a TexturePageEntry pointer, so the offset must
    // suit that type's alignment.
    if (entry % alignof(TexturePageEntry) != 0) reader.Fail(record + kEntryField, "texture-page entry", "0x%x is odd", entry);
    NotedEntries.push_back({index, record + kEntryField, entry});
    // The font points into the image instead of copying the entry, so it sees the texture id
    // written there later, and the image must outlive the font's use.
    font.texturePageEntry = reinterpret_cast<TexturePageEntry*>(reader.Image() + entry);
    font.textureWidth = LittleEndian_Read<int16_t>(reader.Image() + entry + 4);
    font.textureHeight = LittleEndian_Read<int16_t>(reader.Image() + entry + 6);
}

std::unique_ptr<CFontVL> ReadFont(const DataImageReader& reader, int32_t index, uint32_t record, bool newer)
{
    auto font = std::make_unique<CFontVL>();
    font->name = reader.Text(record + 4, "display name");
    // Newer formats store a float whose sign is dropped, so -12.0 becomes 12; older ones store an
    // integer.
    font->size = newer ? std::fabs(reader.Read<float>(record + 8, "size")) : float(reader.I32(record + 8, "size"));
    font->bold = reader.U32(record + 12, "bold") != 0;
    font->italic = reader.U32(record + 16, "italic") != 0;
    // Three values share this word: 0x03010020 gives first character 32, charset 1 and antialias 3
    // - 1 = 2. A top byte of 0 leaves antialias at its default 0.
    const uint32_t range = reader.U32(record + 20, "range");
    font->firstChar = range & 0xFFFF;
    font->charset = int32_t(range >> 16 & 0xFF);
    if (range > 0xFFFFFF) font->antialias = int32_t(range >> 24) - 1;
    font->lastChar = reader.I32(record + 24, "last character");
    ReadFontEntry(reader, *font, index, record);
    font->scaleX = reader.Read<float>(record + 32, "scale x");
    font->scaleY = reader.Read<float>(record + 36, "scale y");
    if (newer) {
        font->ascenderOffset = reader.I32(record + 40, "ascender offset");
        font->ascender = reader.I32(record + 44, "ascender");
    }
    // The two ascender fields of the newer layout push the glyph list back by 8 bytes; older fonts
    // keep 0 for both.
    ReadGlyphs(reader, *font, record + (newer ? 48 : 40));
    font->MeasureLineHeight();
    font->valid = true;
    return font;
}

}  // namespace

void Font_LoadChunk(DataImageReader& reader)
{
    NotedEntries.clear();
    const bool newer = LoadedGameHeader.formatVersion >= kFormat17;
    const uint32_t data = reader.Chunk().data;
    const uint32_t count = reader.Count(data, 4, "count");
    for (uint32_t i = 0; i < count; ++i) {
        // Clears the previous font's label, so that a failure in the offset list is not reported
        // against that font.
        reader.SetRecord(nullptr, 0);
        const uint32_t record = reader.U32(data + 4 + 4 * i, "offset");
        // An empty record still takes its slot, which keeps the later fonts at their own indices.
        if (record == 0) {
            Font_SetSlot(int32_t(i), nullptr, nullptr);
            continue;
        }
        reader.RecordRef(data + 4 + 4 * i, newer ? kRecordSize17 : kRecordSizeOlder, "offset");
        reader.SetRecord("font", i);
        std::unique_ptr<CFontVL> font = ReadFont(reader, int32_t(i), record, newer);
        const char* name = reader.Text(record, "name");
        // The font leaves the unique_ptr here; from now on the table owns it.
        Font_SetSlot(int32_t(i), font.release(), name);
    }
}

void Font_CheckTextureEntries(uint8_t* image, uint32_t size)
{
    // A chunk whose reading failed was never kept, and its notes belong to no loaded font.
    if (FontChunk.tag == 0) {
        NotedEntries.clear();
        return;
    }
    // Sorted in a copy for the binary search, so the game data's own list keeps its order.
    std::vector<uint32_t> known = GameData.texturePageEntries;
    std::sort(known.begin(), known.end());
    DataImageReader reader(image, size, FontChunk);
    for (const NotedEntry& noted : NotedEntries) {
        if (std::binary_search(known.begin(), known.end(), noted.entry)) continue;
        reader.SetRecord("font", uint32_t(noted.font));
        reader.Fail(noted.fieldAt, "texture-page entry", "0x%x is not an entry of TPAG", noted.entry);
    }
    NotedEntries.clear();
}
