/*
 * Reads the language chunk into one global set of tables, checking the counts against the chunk
 * before sizing anything by them.
 */
#include "shell/startup/languages.h"

LanguageTables Languages;

void LANG_Load(DataImageReader& reader)
{
    // Clears the last game's tables first, so the early return below leaves them empty with
    // current at -1.
    Languages_Reset();
    const uint32_t data = reader.Chunk().data;
    const uint32_t languageCount = reader.U32(data + 4, "language count");
    const uint32_t entryCount = reader.Count(data + 8, 4, "entry count");
    if (languageCount == 0 || entryCount == 0) return;
    const uint32_t records = data + 12 + 4 * entryCount;
    const uint64_t recordSize = 8 + 4 * uint64_t{entryCount};
    // Dividing the space left avoids a product that could overflow. With 3 entries a record takes
    // 8 + 4 * 3 = 20 bytes, so 100 bytes left allow 5 languages.
    if (languageCount > (reader.Chunk().End() - records) / recordSize) {
        reader.Fail(data + 4, "language count", "%u languages of %llu bytes do not fit in the chunk", languageCount,
                    (unsigned long long)recordSize);
    }
    Languages.entryIds.resize(entryCount);
    for (uint32_t i = 0; i < entryCount; ++i) Languages.entryIds[i] = reader.Text(data + 12 + 4 * i, "entry id");
    Languages.languages.resize(languageCount);
    for (uint32_t i = 0; i < languageCount; ++i) {
        reader.SetRecord("language", i);
        const uint32_t at = records + uint32_t(i * recordSize);
        Language& language = Languages.languages[i];
        language.name = reader.Text(at, "name");
        language.region = reader.Text(at + 4, "region");
        language.texts.resize(entryCount);
        for (uint32_t j = 0; j < entryCount; ++j) language.texts[j] = reader.Text(at + 8 + 4 * j, "text");
    }
    // Set last, once the texts of every language are read.
    Languages.current = 0;
}

void Languages_Reset() { Languages = LanguageTables{}; }
