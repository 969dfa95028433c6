// CODE: bytecode entries. Newer-format entries (20 bytes) point at a bytecode block relative to
// their own +12 field, and several may share one block; older-format entries hold their bytecode
// at +8, which the loader translates instruction by instruction in place.
#include "datafile/chunks.h"

#include "script/code/bytecode_words.h"

#include <map>
#include <stdexcept>

namespace datafile {

namespace {

// Name, length, locals and argument word (2 bytes each), bytecode offset at +12 and start offset
// at +16.
constexpr uint32_t codeEntrySize = 20;
constexpr uint32_t oldEntrySize = 12;  // name, length and the word at +10 read for its flags

void CheckBlockIndex(const Game& game, const CodeEntry& entry)
{
    if (entry.block >= game.code.blocks.size()) {
        throw std::invalid_argument("code entry \"" + entry.name + "\" names bytecode block " + std::to_string(entry.block)
            + " of " + std::to_string(game.code.blocks.size()));
    }
}

// Writes all entries first, then all blocks, then goes back to fill in the bytecode offsets. An
// entry can't know where its block lies until every entry has been written.
void WriteNewEntries(ImageWriter& writer, const Game& game)
{
    const Code& code = game.code;
    uint32_t slots = writer.List(static_cast<uint32_t>(code.entries.size()));
    std::vector<uint32_t> bytecodeFields;
    for (uint32_t i = 0; i < code.entries.size(); ++i) {
        const CodeEntry& entry = code.entries[i];
        // Must come before the block's size is looked up below, which indexes the vector without a
        // check of its own.
        CheckBlockIndex(game, entry);
        writer.PointHere(slots + 4 * i);
        writer.TextRef(entry.name);
        writer.U32(static_cast<uint32_t>(code.blocks[entry.block].size()));
        writer.U16(entry.locals);
        writer.U16(entry.argumentWord);
        bytecodeFields.push_back(writer.Reserve());
        writer.U32(entry.startOffset);
    }
    for (const std::vector<uint8_t>& block : code.blocks) {
        // Positions are pushed in block order, so the block number in an entry is also the index
        // into codeBlockPositions.
        writer.codeBlockPositions.push_back(writer.Position());
        writer.Bytes(block);
        // Padding goes after the block and isn't counted in the entry's length, which stays the
        // block's exact size.
        writer.Align(4);
    }
    for (uint32_t i = 0; i < code.entries.size(); ++i) {
        // The offset counts from the field itself: with the field at 0x10c and the block at 0x200,
        // 0xf4 is stored. For a shared block each entry stores a different offset to the same
        // place.
        writer.Patch(bytecodeFields[i], writer.codeBlockPositions[code.entries[i].block] - bytecodeFields[i]);
    }
}

// The loader rewrites older bytecode in place, so each block belongs to exactly one entry; the
// entry's locals, argument word and start offset have no field in this layout.
void WriteOldEntries(ImageWriter& writer, const Game& game)
{
    const Code& code = game.code;
    // Holds the entry that owns each block, -1 while none does. The first loop refuses a second
    // owner, the next one a block left at -1.
    std::vector<int> owner(code.blocks.size(), -1);
    for (uint32_t i = 0; i < code.entries.size(); ++i) {
        CheckBlockIndex(game, code.entries[i]);
        if (owner[code.entries[i].block] >= 0) {
            throw std::invalid_argument("older-format code entries cannot share bytecode block " + std::to_string(code.entries[i].block));
        }
        owner[code.entries[i].block] = static_cast<int>(i);
    }
    for (uint32_t block = 0; block < code.blocks.size(); ++block) {
        // Blocks are written only through their entries here, so one without an entry would drop
        // out of the file with no position recorded.
        if (owner[block] < 0) throw std::invalid_argument("older-format bytecode block " + std::to_string(block) + " has no entry");
    }
    // Entries may name the blocks in any order, so the positions are stored by block number and
    // not appended. The vector needs its full size first.
    writer.codeBlockPositions.resize(code.blocks.size());
    uint32_t slots = writer.List(static_cast<uint32_t>(code.entries.size()));
    for (uint32_t i = 0; i < code.entries.size(); ++i) {
        const CodeEntry& entry = code.entries[i];
        writer.PointHere(slots + 4 * i);
        writer.TextRef(entry.name);
        writer.U32(static_cast<uint32_t>(code.blocks[entry.block].size()));
        writer.codeBlockPositions[entry.block] = writer.Position();
        writer.Bytes(code.blocks[entry.block]);
        writer.Align(4);
    }
}

void WriteCode(ImageWriter& writer, const Game& game)
{
    // CheckCode picks the layout with the same version test. Both must change together, or the
    // checker would read entries in the wrong layout.
    if (game.header.formatVersion >= format15) WriteNewEntries(writer, game);
    else WriteOldEntries(writer, game);
}


// Every instruction, its operand included, must end inside the block; older bytecode sizes its
// operands by the table of its own format. Calls `onWord` with the offset of each instruction word.
template <typename OnWord>
void WalkInstructions(ImageChecker& checker, uint32_t bytecode, uint32_t length, bool older, OnWord onWord)
{
    // Kept in 64 bits so that adding a word and its operand can't wrap around; it is narrowed only
    // while below the length.
    uint64_t offset = 0;
    while (offset < length) {
        uint32_t at = bytecode + static_cast<uint32_t>(offset);
        // Catches a length that cuts a word short: with 10 bytes and two words without operands,
        // the walk reaches +8 and would need 12.
        if (offset + 4 > length) checker.Fail(at, "instruction", Format("word at +%llu runs past the bytecode's %u bytes", static_cast<unsigned long long>(offset), length));
        uint32_t word = checker.U32(at, "instruction");
        // The operand's size comes from the instruction word, so the next instruction can be found
        // only after this one is decoded.
        uint64_t end = offset + 4 + (older ? Bytecode_OldOperandSize(word) : Bytecode_OperandSize(word));
        if (end > length) checker.Fail(at, "instruction", Format("operand of the word at +%llu runs past the bytecode's %u bytes", static_cast<unsigned long long>(offset), length));
        // Called only once the instruction is known to end inside the block, so the callback may
        // rely on the whole word being there.
        onWord(at);
        offset = end;
    }
}

// Resolves the entry's relative offset, checks the block's extent and the start offset, then walks
// the instructions unless an earlier entry already led to the same block. `blockLengths` maps a
// block's start to its length and must be shared by all entries of the chunk.
void CheckNewEntry(ImageChecker& checker, uint32_t entry, std::map<uint32_t, uint32_t>& blockLengths)
{
    uint32_t length = checker.U32(entry + 4, "length");
    // The stored offset is signed, so a block may lie before its entry: an entry at 0x100 with
    // offset -0x50 leads to 0xbc. The 64-bit sum keeps results below zero or past 4 GiB visible to
    // the range test, which has to run before the value is narrowed.
    int64_t bytecode = int64_t{entry} + 12 + checker.I32(entry + 12, "bytecode offset");
    if (bytecode <= 0 || bytecode >= checker.Size()) {
        checker.Fail(entry + 12, "bytecode offset", Format("leads to %lld, outside the file", static_cast<long long>(bytecode)));
    }
    uint32_t start = static_cast<uint32_t>(bytecode);
    checker.NeedAt(start, length, entry + 12, "bytecode offset");
    uint32_t startOffset = checker.U32(entry + 16, "start offset");
    // A start offset equal to the length passes, which lets an empty block have a start offset of
    // 0.
    if (startOffset > length || startOffset % 4 != 0) {
        checker.Fail(entry + 16, "start offset", Format("%u is not an instruction boundary within the bytecode's %u bytes", startOffset, length));
    }
    // Entries that share a block share the dispatch table built for its length.
    auto [known, added] = blockLengths.try_emplace(start, length);
    // Only the first entry to reach a block walks it and adds it to codeBlocks, so each start is
    // listed once. Later entries need only the same length.
    if (!added) {
        if (known->second != length) checker.Fail(entry + 4, "length", Format("%u differs from the %u bytes of another entry sharing the bytecode at 0x%x", length, known->second, start));
        return;
    }
    WalkInstructions(checker, start, length, false, [](uint32_t) {});
    checker.facts.codeBlocks.emplace_back(start, start + length);
}

void CheckOldEntry(ImageChecker& checker, uint32_t entry)
{
    uint32_t length = checker.U32(entry + 4, "length");
    // The walk reads words straight from this range, so the range must be checked first.
    checker.Need(entry + 8, length, "bytecode");
    // The callback gets the position of the instruction word alone, so 4 bytes are claimed per
    // instruction and its operand isn't.
    WalkInstructions(checker, entry + 8, length, true, [&](uint32_t at) { checker.Claim(at, 4, "instruction"); });
    checker.facts.codeBlocks.emplace_back(entry + 8, entry + 8 + length);
}

void CheckCode(ImageChecker& checker, const ChunkView& chunk)
{
    // The format version is a fact that has to be known by now; CheckChunks runs GEN8 before all
    // other chunks for this reason.
    bool newer = checker.facts.formatVersion >= format15;
    std::map<uint32_t, uint32_t> blockLengths;
    uint32_t count = checker.Count(chunk.data, 4, "count");
    checker.facts.codeEntryCount = count;
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t entry = checker.RecordRef(chunk.data + 4 + 4 * i, newer ? codeEntrySize : oldEntrySize, Format("entry %u", i));
        ImageChecker::Record record(checker, "entry", i);
        checker.TextRef(entry, "name");
        if (newer) CheckNewEntry(checker, entry, blockLengths);
        else CheckOldEntry(checker, entry);
    }
}

}  // namespace

const ChunkKind chunkCode = {
    "CODE",
    4,
    [](const Game& game) { return !game.code.entries.empty(); },
    WriteCode,
    CheckCode,
    nullptr,
};

}  // namespace datafile
