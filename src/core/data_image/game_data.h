// The loaded game data file: its image, read whole into one private writable block that stays
// resident until shutdown, and what the loader's two passes keep of the chunks they read
// themselves. The shell's loader fills it; code, rooms and graphics read it. Main thread only.
// Invariant: every offset and list kept here was checked against the image by the bounded reader,
// so later users read it in place without further checks while the image lives.
#pragma once

#include "core/data_image/data_image_reader.h"

#include <cstdint>
#include <vector>

struct GameDataState {
    uint8_t* image = nullptr;  // a memory-manager block the loader owns
    uint32_t size = 0;

    DataChunk strings;  // STRG: {u32 count, count entry offsets}
    uint32_t stringCount = 0;

    DataChunk variables;  // VARI as the first pass bound it
    uint32_t variableEntryCount = 0;  // chunk length / 4
    // From the newer VARI header; capacity hints bounded by the chunk's record count.
    int32_t variableGlobalCount = 0;
    int32_t variableInstanceCount = 0;
    int32_t variableMaxLocals = 0;

    DataChunk code;  // CODE, kept for the code table
    bool hasCode = false;
    std::vector<uint32_t> codeEntries;  // offsets of the checked CODE entries, by code index

    std::vector<int32_t> globalInitCodes;      // GLOB, for the scripts' preparation
    std::vector<int32_t> gameEndCodes;         // VLEN, run by game_end
    std::vector<const char*> features;         // FEAT texts, in the image
    std::vector<uint32_t> texturePageEntries;  // TPAG: offsets of the 22-byte entries

    // One flag per byte of CODE that the loader has rewritten: every word is rewritten once at most.
    std::vector<bool> rewrittenCode;
};

extern GameDataState& GameData;

// Text number `index` of the string table, or null when there is none.
const char* GameData_String(uint32_t index);
