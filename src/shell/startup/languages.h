// The languages chunk LANG: entry ids and, per language, its name, region and one text per entry.
// Read in the second loader pass; kept for the game, though nothing in the runner reads it.
// Invariant: every text points into the game data image; the tables are emptied with it.
#pragma once

#include "core/data_image/data_image_reader.h"

#include <cstdint>
#include <vector>

struct Language {
    const char* name = nullptr;
    const char* region = nullptr;
    std::vector<const char*> texts;  // one per entry id
};

struct LanguageTables {
    std::vector<const char*> entryIds;
    std::vector<Language> languages;
    int32_t current = -1;  // 0 after a chunk with languages and entries, else -1
};

extern LanguageTables Languages;

// {u32 unused, u32 language count L, u32 entry count E, E entry-id refs, L x {name, region, E
// text refs}}. With no language or no entry the tables stay empty.
void LANG_Load(DataImageReader& reader);

void Languages_Reset();
