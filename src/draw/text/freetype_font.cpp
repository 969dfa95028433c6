/*
 * Turns a font file into a filled CFontVL and hands it to the font table. Font_AddFromFile reads
 * the bytes, Font_LoadFreeTypeFace opens a face over them, BuildGlyphs records the metrics, and
 * the glyph cache gets a page and its cells. No glyph image is rendered here; records start at
 * position -1 and the cache places them later. The face reads from the font's own byte buffer, so
 * fileData must stay unchanged for as long as the face lives.
 */
#include "draw/text/freetype_font.h"

#include "core/consoles/console.h"
#include "core/memory/memory_manager.h"
#include "draw/text/font_table.h"
#include "draw/text/font_texture_page.h"
#include "draw/text/glyph_cache.h"
#include "io/files/whole_file.h"
#include "io/sandbox/sandbox_files.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>

bool FontAddAntialias = true;

namespace {

constexpr uint64_t kLargestFontFile = 64ull << 20;
// Exclusive bound: a glyph record keeps its character in 16 bits, so codes from 0x10000 up would
// wrap onto other characters.
constexpr uint32_t kLastCode = 0x10000;
constexpr int32_t kAntialiasOn = 3;
// 26.6 fixed point holds sizes below 2^25 points.
constexpr float kLargestSize = 33554431.0f;
const char* const kSystemFontFolders[] = {"/usr/share/fonts", "/usr/local/share/fonts"};
// The longest name one entry of a folder has (NAME_MAX of the systems' file systems).
constexpr size_t kLongestFileName = 255;

FT_Library Library = nullptr;

FT_Library TheLibrary()
{
    if (Library == nullptr) {
        if (FT_Error error = FT_Init_FreeType(&Library)) {
            DebugConsolePrintf("Error while initialising FreeType %d\n", error);
            Library = nullptr;
        }
    }
    return Library;
}

// Rounds 26.6 fixed point up to whole pixels: 64 gives 1 and 65 gives 2. Negative values round
// towards zero, so -96 (-1.5 pixels) gives -1.
int32_t Ceil26(FT_Pos value) { return int32_t((value + 63) >> 6); }

// Takes ownership of the buffer and frees it whether or not the size is accepted. When it returns
// false, `out` is left as it was.
bool Take(uint8_t* bytes, uint64_t size, std::vector<uint8_t>& out)
{
    if (bytes == nullptr) return false;
    const bool fits = size <= kLargestFontFile;
    if (fits) out.assign(bytes, bytes + size);
    MemoryManager_Free(bytes);
    return fits;
}

// Only a bare file name is looked for among the system's fonts: as given, or with ".ttf". A name
// longer than a file name can be is no file of theirs, so the folders are not walked for it.
bool SystemFont_Read(const std::string& name, std::vector<uint8_t>& out)
{
    if (name.empty() || name.size() > kLongestFileName || name.find('/') != std::string::npos ||
        name.find("..") != std::string::npos)
        return false;
    const std::string withExtension = name + ".ttf";
    for (const char* folder : kSystemFontFolders) {
        std::error_code error;
        // The error code form keeps a missing or unreadable folder from throwing; the walk of that
        // folder ends and the next one is tried.
        for (auto it = std::filesystem::recursive_directory_iterator(folder, error);
             !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
            const std::string file = it->path().filename().string();
            if (file != name && file != withExtension) continue;
            uint64_t size = 0;
            uint8_t* bytes = File_ReadWhole(it->path().c_str(), kLargestFontFile, &size);
            // A matching file that cannot be read does not end the search, since another folder
            // may hold one of the same name.
            if (Take(bytes, size, out)) return true;
        }
    }
    return false;
}

bool ReadFontFile(const char* name, std::vector<uint8_t>& out)
{
    uint64_t size = 0;
    uint8_t* bytes = nullptr;
    // The save area wins over the bundle. The system's fonts are tried only when neither has the
    // name, not when a file found there fails to read.
    if (File_ExistsInSaveArea(name)) {
        bytes = File_ReadSaveFile(name, &size);
    } else if (File_ExistsInBundle(name)) {
        bytes = File_ReadBundleFile(name, &size);
    } else {
        return SystemFont_Read(name, out);
    }
    return Take(bytes, size, out);
}

// The pairs of the glyph `right` drawn after each character of the range.
std::vector<FontKerning> KerningPairs(FT_Face face, FT_UInt right, uint32_t first, int32_t last)
{
    std::vector<FontKerning> pairs;
    // The 64-bit counter keeps the comparison signed, so a last of -1 yields no pairs instead of
    // becoming a huge unsigned bound.
    for (int64_t other = first; other <= last; ++other) {
        const FT_UInt left = FT_Get_Char_Index(face, FT_ULong(other));
        FT_Vector kerning{};
        // Glyph 0 is the face's missing-glyph image, so a character that maps to it has no pair.
        // The zero test is on the unrounded value: a kerning of -40 still makes a pair, with
        // amount 0.
        if (left == 0 || FT_Get_Kerning(face, left, right, FT_KERNING_DEFAULT, &kerning) != 0 || kerning.x == 0) continue;
        pairs.push_back({int16_t(other), int16_t(Ceil26(kerning.x))});
    }
    return pairs;
}

FontGlyph GlyphOf(FT_Face face, uint32_t character)
{
    const FT_Glyph_Metrics& m = face->glyph->metrics;
    // The height runs from the ascender line down to the bottom of the ink, not just over the ink:
    // ascender 20, ink height 12 and bearing 10 pixels give 22. Position -1 marks a glyph that is
    // not in the cache.
    return {.character = uint16_t(character), .x = -1, .y = -1, .w = int16_t(Ceil26(m.width)),
        .h = int16_t(Ceil26(face->size->metrics.ascender + m.height - m.horiBearingY)),
        .shift = int16_t(Ceil26(m.horiAdvance)), .offset = int16_t(Ceil26(m.horiBearingX)), .kerning = {}};
}

void BuildGlyphs(CFontVL& font, FT_Face face)
{
    // A record for the space exists even when the face has none or fails to load it, so the glyph
    // table is not empty.
    FontGlyph space{.character = 32, .kerning = {}};
    if (FT_Load_Glyph(face, FT_Get_Char_Index(face, 32), FT_LOAD_DEFAULT) == 0) space.shift = int16_t(Ceil26(face->glyph->metrics.horiAdvance));
    space.x = space.y = -1;
    font.glyphs = {space};
    const bool kerning = FT_HAS_KERNING(face);
    FT_UInt index = 0;
    // FreeType reports the end of the character map through a glyph index of 0, not through the
    // code.
    for (FT_ULong code = FT_Get_First_Char(face, &index); index != 0; code = FT_Get_Next_Char(face, code, &index)) {
        if (code >= kLastCode || FT_Load_Glyph(face, index, FT_LOAD_DEFAULT) != 0) continue;
        FontGlyph glyph = GlyphOf(face, uint32_t(code));
        // Pairs cost one lookup per character of the range for every glyph, so they are built only
        // for glyphs that are themselves in the range.
        if (kerning && code >= font.firstChar && int64_t(code) <= font.lastChar) glyph.kerning = KerningPairs(face, index, font.firstChar, font.lastChar);
        font.glyphs.push_back(std::move(glyph));
    }
    // Stable, so when the face maps code 32 as well, the space made above stays ahead of the
    // face's own record.
    std::stable_sort(font.glyphs.begin(), font.glyphs.end(),
        [](const FontGlyph& a, const FontGlyph& b) { return a.character < b.character; });
}

// Returns false in every case, so a caller can report and leave in one statement.
bool Fail(const char* what, FT_Error error, const char* name = nullptr)
{
    if (name != nullptr) {
        DebugConsolePrintf("FreeType :: error = %08x(%d) :: %s %s\n", unsigned(error), error, what, name);
    } else {
        DebugConsolePrintf("FreeType :: error = %08x(%d) :: %s\n", unsigned(error), error, what);
    }
    return false;
}

}  // namespace

bool Font_LoadFreeTypeFace(CFontVL& font)
{
    FT_Library library = TheLibrary();
    if (library == nullptr) return false;
    FT_Face face = nullptr;
    if (FT_Error error = FT_New_Memory_Face(library, font.fileData.data(), FT_Long(font.fileData.size()), 0, &face)) {
        return Fail("Unable to open font file", error, font.name.c_str());
    }
    // The cache owns the face from here on, before any other step can fail, so the early returns
    // below need not release it.
    font.glyphCache = std::make_unique<FontGlyphCache>(face);
    // Written as a negated range so that a NaN size, which fails both comparisons, is refused too.
    if (!(font.size > 0.0f && font.size <= kLargestSize)) return Fail("Unable to set font pixel size", FT_Err_Invalid_Pixel_Size);
    // The size is in points at 96 dpi, so 12 points make 16 pixels per em. Fractions are cut to
    // 1/64 point: 12.3 becomes 787 units.
    if (FT_Error error = FT_Set_Char_Size(face, 0, FT_F26Dot6(std::trunc(font.size * 64)), 96, 96)) return Fail("Unable to set font pixel size", error);
    if (FT_Error error = FT_Select_Charmap(face, FT_ENCODING_UNICODE)) return Fail("Unable to select unicode font character map", error);
    BuildGlyphs(font, face);
    font.lineHeight = Ceil26(face->size->metrics.height);
    const int32_t side = GlyphCachePageSize(FontTexturePageSize, Ceil26(face->size->metrics.max_advance) + 4,
        Ceil26(face->size->metrics.height) + 4, int64_t(font.glyphs.size()));
    // Runs parallel to the glyphs, with -1 for a glyph that has no cell, so it is sized only once
    // the glyph table is complete.
    font.cacheSlots.assign(font.glyphs.size(), -1);
    font.quadPadding = 0.0f;
    if (!font.glyphCache->CreatePage(side)) {
        DebugConsolePrintf("Couldn't initialise glyph cache due to missing texture\n");
        // The font still counts as loaded: its metrics are usable, and with no cells laid out
        // FontGlyphCache::Insert returns without drawing.
        return true;
    }
    font.textureId = font.glyphCache->TextureId();
    return font.glyphCache->Rebuild(font.glyphs, font.cacheSlots);
}

int32_t Font_AddFromFile(const char* fileName, float size, bool bold, bool italic, int32_t first, int32_t last)
{
    auto* font = new CFontVL();
    font->name = fileName == nullptr ? "" : fileName;
    font->size = size;
    font->bold = bold;
    font->italic = italic;
    // Only the low end of first and the high end of last are limited. A first above last is kept
    // and simply gives an empty kerning range.
    font->firstChar = uint32_t(std::max(first, 0));
    font->lastChar = std::min(last, 255);
    font->antialias = FontAddAntialias ? kAntialiasOn : 0;
    if (!ReadFontFile(font->name.c_str(), font->fileData)) {
        DebugConsolePrintf("FreeType :: unable to find font file %s\n", font->name.c_str());
    } else {
        font->valid = Font_LoadFreeTypeFace(*font);
    }
    // Ownership passes here on success and failure alike, so the font must not be touched
    // afterwards; Font_Append deletes it when it is not valid.
    return Font_Append(font);
}

void Font_ReleaseFreeType()
{
    if (Library != nullptr) FT_Done_FreeType(Library);
    Library = nullptr;
}
