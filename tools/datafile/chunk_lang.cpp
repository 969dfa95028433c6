// LANG: languages, {u32 unused; u32 L; u32 E; str entryId[E]; L x {str name; str region; str text[E]}}.
#include "datafile/chunks.h"

#include <stdexcept>

namespace datafile {

namespace {

// Stores every text of every language in one table whose shape is set by the entry ids: the ids
// come once, then each language holds its name, its region and its texts in the order of the ids.
// WriteLang takes both counts from the vectors, and CheckLang finds the same positions by
// arithmetic from those counts, so a change to the layout must be made in both.
void WriteLang(ImageWriter& writer, const Game& game)
{
    const Languages& languages = *game.languages;
    writer.U32(0);  // the leading word is not read: zero
    writer.U32(static_cast<uint32_t>(languages.languages.size()));
    writer.U32(static_cast<uint32_t>(languages.entryIds.size()));
    for (const std::string& id : languages.entryIds) writer.TextRef(id);
    for (const Language& language : languages.languages) {
        // The image holds no text count per language, so a wrong number here would shift all that
        // follows. With 3 entry ids, a language of 2 texts throws.
        if (language.texts.size() != languages.entryIds.size()) {
            throw std::invalid_argument("language \"" + language.name + "\" has " + std::to_string(language.texts.size())
                + " texts for " + std::to_string(languages.entryIds.size()) + " entry ids");
        }
        writer.TextRef(language.name);
        writer.TextRef(language.region);
        for (const std::string& text : language.texts) writer.TextRef(text);
    }
}

void CheckLang(ImageChecker& checker, const ChunkView& chunk)
{
    checker.Need(chunk.data, 12, "header");
    uint32_t languageCount = checker.U32(chunk.data + 4, "language count");
    uint32_t entryCount = checker.Count(chunk.data + 8, 4, "entry count");
    // With no language or no entry the loader reads nothing more.
    if (languageCount == 0 || entryCount == 0) return;
    for (uint32_t i = 0; i < entryCount; ++i) checker.TextRef(chunk.data + 12 + 4 * i, Format("entry id %u", i));
    uint32_t languages = chunk.data + 12 + 4 * entryCount;
    // Name and region take 8 bytes and each text 4, so 3 entry ids make 20 bytes per language.
    uint64_t languageSize = 8 + 4 * uint64_t{entryCount};
    // Dividing the space left avoids a product that could overflow: 50 bytes at 20 per language
    // admit 2, and a count of 3 fails.
    if (languageCount > (chunk.End() - languages) / languageSize) {
        checker.Fail(chunk.data + 4, "language count", Format("%u languages of %llu bytes do not fit in the %u bytes left in the chunk",
            languageCount, static_cast<unsigned long long>(languageSize), chunk.End() - languages));
    }
    for (uint32_t i = 0; i < languageCount; ++i) {
        ImageChecker::Record record(checker, "language", i);
        uint32_t at = languages + static_cast<uint32_t>(i * languageSize);
        checker.TextRef(at, "name");
        checker.TextRef(at + 4, "region");
        for (uint32_t j = 0; j < entryCount; ++j) checker.TextRef(at + 8 + 4 * j, Format("text %u", j));
    }
}

}  // namespace

const ChunkKind chunkLang = {
    "LANG",
    4,
    [](const Game& game) { return game.languages.has_value(); },
    WriteLang,
    CheckLang,
    nullptr,
};

}  // namespace datafile
