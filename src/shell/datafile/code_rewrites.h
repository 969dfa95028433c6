// The bytecode words the loader rewrites in place: variable and function ids patched along the
// occurrence chains of VARI and FUNC, and older-format instructions translated by CODE. Every
// rewritten word must lie inside the CODE chunk, and no word is rewritten twice, so a chain that
// loops or two records that share a word fail the load instead of corrupting the bytecode.
#pragma once

#include "core/data_image/data_image_reader.h"

#include <cstdint>

// Checks the 4-byte word at `at` and marks it rewritten.
void CodeRewrites_Claim(const DataImageReader& reader, uint32_t at, const char* field);

// How an occurrence chain is laid out: at each occurrence the patched word lies `wordOffset`
// bytes after it, and the bits of its old value under `deltaMask`, taken as a signed number, lead
// to the next occurrence.
struct OccurrenceChain {
    uint32_t wordOffset;
    uint32_t deltaMask;
    uint32_t (*patch)(uint32_t oldWord, int32_t id);
};

// Follows `count` occurrences from `first`, replacing each word by patch(old word, id).
void CodeRewrites_PatchChain(const DataImageReader& reader, const OccurrenceChain& chain, uint32_t count,
                             uint32_t first, int32_t id);
