/*
 * Writes and checks chains of bytecode words in which a masked field of each word holds the signed
 * byte distance to the next occurrence. Writing patches words already in the image, so the code
 * blocks and their positions must be there first. Checking follows the distances and collects the
 * visited words, which CheckWordsInCode later compares with the code ranges in the checker's
 * facts.
 */
#include "datafile/chunks.h"

#include <stdexcept>

namespace datafile {

namespace {

// Sign-extends the masked field, which must be a run of low bits. With mask 0xFF the sign bit is
// 0x80, so 0xFC gives 252 - 255 - 1 = -4.
int64_t SignedField(uint32_t word, uint32_t mask)
{
    uint32_t value = word & mask;
    uint32_t signBit = (mask >> 1) + 1;
    return (value & signBit) ? int64_t{value} - int64_t{mask} - 1 : int64_t{value};
}

uint32_t OccurrencePosition(const ImageWriter& writer, const Game& game, const Occurrence& occurrence, uint32_t wordOffset)
{
    if (occurrence.block >= writer.codeBlockPositions.size()) {
        throw std::invalid_argument("an occurrence names bytecode block " + std::to_string(occurrence.block) + ", which CODE does not hold");
    }
    // The sum is taken in 64 bits so that a large offset cannot wrap past the check. All four
    // bytes must fit: offset 8 plus word offset 4 needs a block of 16 bytes.
    if (uint64_t{occurrence.offset} + wordOffset + 4 > game.code.blocks[occurrence.block].size()) {
        throw std::invalid_argument("the patched word of the occurrence at +" + std::to_string(occurrence.offset) + " lies past the end of bytecode block "
            + std::to_string(occurrence.block));
    }
    // This is the start of the occurrence; the caller adds the word offset to reach the patched
    // word.
    return writer.codeBlockPositions[occurrence.block] + occurrence.offset;
}

}  // namespace

uint32_t WriteOccurrenceChain(ImageWriter& writer, const Game& game, const std::vector<Occurrence>& occurrences, ChainLayout layout)
{
    std::vector<uint32_t> positions;
    for (const Occurrence& occurrence : occurrences) positions.push_back(OccurrencePosition(writer, game, occurrence, layout.wordOffset));
    for (size_t i = 0; i < positions.size(); ++i) {
        // The loader stops after the last occurrence without following its delta: zero.
        int64_t delta = i + 1 < positions.size() ? int64_t{positions[i + 1]} - positions[i] : 0;
        // Decoding the field again shows whether the distance fits: under mask 0xFF, 200 would
        // come back as -56 and is refused.
        if (SignedField(static_cast<uint32_t>(delta), layout.deltaMask) != delta) {
            throw std::invalid_argument("occurrences " + std::to_string(delta) + " bytes apart do not fit the chain's delta field");
        }
        uint32_t at = positions[i] + layout.wordOffset;
        // Bits outside the mask belong to the instruction stream and are kept.
        uint32_t word = (writer.ReadU32(at) & ~layout.deltaMask) | (static_cast<uint32_t>(delta) & layout.deltaMask);
        writer.Patch(at, word);
    }
    return positions.empty() ? 0 : positions.front();
}

void CheckOccurrenceChain(ImageChecker& checker, uint32_t countAt, uint32_t firstAt, ChainLayout layout, std::vector<IndexedSite>& words)
{
    uint32_t count = checker.U32(countAt, "occurrence count");
    // Held in 64 bits so that a distance leading before the file's start shows as negative instead
    // of wrapping.
    int64_t occurrence = checker.U32(firstAt, "first occurrence");
    uint32_t leadingField = firstAt;  // the field whose value led to `occurrence`
    for (uint32_t i = 0; i < count; ++i) {
        std::string field = Format("occurrence %u", i);
        if (occurrence < 0 || occurrence + layout.wordOffset + 4 > checker.Size()) {
            checker.Fail(leadingField, field, Format("lies at %lld, outside the file", static_cast<long long>(occurrence)));
        }
        uint32_t at = static_cast<uint32_t>(occurrence) + layout.wordOffset;
        uint32_t word = checker.U32(at, field);
        // A chain that loops back reaches a claimed word and faults here, so a huge count cannot
        // keep it circling.
        checker.Claim(at, 4, field);
        words.push_back({at, checker.Here(at, field)});
        // The last word's distance is added too but never followed, because the count ends the
        // loop.
        occurrence += SignedField(word, layout.deltaMask);
        leadingField = at;
    }
}

void CheckWordsInCode(const ImageChecker& checker, const std::vector<IndexedSite>& words)
{
    for (const IndexedSite& word : words) {
        bool inside = false;
        for (auto [start, end] : checker.facts.codeBlocks) inside = inside || (word.value >= start && word.value + 4 <= end);
        if (!inside) ImageChecker::FailAt(word.site, "the patched word lies outside every bytecode block of CODE");
    }
}

}  // namespace datafile
