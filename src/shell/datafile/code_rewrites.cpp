/*
 * Patches bytecode words in place and records which bytes of the CODE chunk have been changed. A
 * chain claims each word before writing it, and the record lives in GameData, so claims from both
 * loader passes are checked against each other until the process pass ends.
 */
#include "shell/datafile/code_rewrites.h"

#include "core/data_image/game_data.h"

#include <cstdio>

namespace {

// The mask must be an unbroken run of low bits. With mask 0xFFFFFFFF, the word 0xFFFFFFF8 has the
// sign bit set and gives 4294967288 - 4294967295 - 1 = -8.
int64_t SignedField(uint32_t word, uint32_t mask)
{
    const uint32_t value = word & mask;
    const uint32_t signBit = (mask >> 1) + 1;
    return (value & signBit) ? int64_t{value} - int64_t{mask} - 1 : int64_t{value};
}

}  // namespace

void CodeRewrites_Claim(const DataImageReader& reader, uint32_t at, const char* field)
{
    const DataChunk& code = GameData.code;
    if (!GameData.hasCode) reader.Fail(at, field, "the word at 0x%x is to be rewritten, but the file has no CODE chunk", at);
    reader.NeedIn(code, at, 4, field);
    std::vector<bool>& rewritten = GameData.rewrittenCode;
    if (rewritten.size() != code.length) rewritten.assign(code.length, false);
    const uint32_t first = at - code.data;
    // Flags are per byte, so a partial overlap is caught too: after a claim at chunk offset 8, one
    // at offset 10 fails.
    for (uint32_t i = first; i < first + 4; ++i) {
        if (rewritten[i]) reader.Fail(at, field, "the word at 0x%x overlaps a word rewritten before", at);
    }
    for (uint32_t i = first; i < first + 4; ++i) rewritten[i] = true;
}

void CodeRewrites_PatchChain(const DataImageReader& reader, const OccurrenceChain& chain, uint32_t count,
                             uint32_t first, int32_t id)
{
    int64_t occurrence = first;
    for (uint32_t i = 0; i < count; ++i) {
        char field[32];
        std::snprintf(field, sizeof field, "occurrence %u", i);
        const int64_t at = occurrence + chain.wordOffset;
        if (at < 0 || at > int64_t{reader.Size()}) {
            reader.Fail(uint32_t(occurrence), field, "the chain leads to %lld, outside the file", (long long)at);
        }
        CodeRewrites_Claim(reader, uint32_t(at), field);
        uint8_t* word = reader.Image() + at;
        // Read before the write, because the patch may overwrite the step to the next occurrence.
        const uint32_t old = LittleEndian_Read<uint32_t>(word);
        LittleEndian_Write<uint32_t>(word, chain.patch(old, id));
        occurrence += SignedField(old, chain.deltaMask);
    }
}
