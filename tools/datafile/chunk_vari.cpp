// VARI: variable names and the chains of bytecode words the loader patches with their ids. The
// newer format has a 12-byte header and 20-byte records; the older one 12-byte records only.
#include "datafile/chunks.h"

#include <stdexcept>

namespace datafile {

namespace {

// The loader reads nothing from a chunk shorter than this.
constexpr uint32_t minimumLength = 32;
constexpr uint32_t variHeaderSize = 12;
constexpr uint32_t variRecordSize = 20;
constexpr uint32_t oldRecordSize = 12;

// Both layouts keep the patched word 4 bytes after the occurrence; the masks differ by one bit, so
// the newer chain leaves the word's top four bits out of the delta and the older one its top
// three.
constexpr ChainLayout variableChain = {4, 0x0FFFFFFF};
constexpr ChainLayout oldVariableChain = {4, 0x1FFFFFFF};

// Dereferences `game.variables` unchecked, since chunkVari counts the chunk as present only when
// it has a value. The chains are filled in bytecode that is already written, so CODE's blocks must
// be in the image first.
void WriteVari(ImageWriter& writer, const Game& game)
{
    const Variables& variables = *game.variables;
    bool newer = game.header.formatVersion >= format15;
    uint32_t length = newer ? variHeaderSize + variRecordSize * static_cast<uint32_t>(variables.list.size())
                            : oldRecordSize * static_cast<uint32_t>(variables.list.size());
    // Two older records make 24 bytes and are refused, three make 36 and pass. A newer chunk
    // reaches the minimum with one record, 12 + 20 = 32.
    if (!newer && length < minimumLength) {
        throw std::invalid_argument("an older-format VARI chunk of " + std::to_string(variables.list.size())
            + " variables is shorter than the 32 bytes the loader reads");
    }
    if (newer) {
        writer.U32(variables.globalCount);
        writer.U32(variables.instanceCount);
        writer.U32(variables.maxLocals);
    }
    for (const Variable& variable : variables.list) {
        writer.TextRef(variable.name);
        if (newer) {
            writer.I32(variable.kind);
            writer.I32(variable.id);
        }
        writer.U32(static_cast<uint32_t>(variable.occurrences.size()));
        writer.U32(WriteOccurrenceChain(writer, game, variable.occurrences, newer ? variableChain : oldVariableChain));
    }
}

void CheckVari(ImageChecker& checker, const ChunkView& chunk)
{
    if (chunk.length < minimumLength) return;
    bool newer = checker.facts.formatVersion >= format15;
    uint32_t size = newer ? variRecordSize : oldRecordSize;
    uint32_t at = chunk.data + (newer ? variHeaderSize : 0);
    if (!newer && chunk.length % oldRecordSize != 0) {
        checker.Fail(chunk.header + 4, "length", Format("%u is not a whole number of %u-byte records", chunk.length, oldRecordSize));
    }
    // The unsigned subtraction cannot wrap: the 32-byte minimum puts the first record inside the
    // chunk, and `at` moves on only after a whole record was found to remain.
    for (uint32_t i = 0; chunk.End() - at >= size; ++i, at += size) {
        ImageChecker::Record record(checker, "variable", i);
        // A zero name ends the newer list.
        if (newer && checker.U32(at, "name") == 0) return;
        checker.TextRef(at, "name");
        // The occurrence count and first offset are the last two words of either record: at +12 of
        // the newer 20 bytes, at +4 of the older 12.
        uint32_t occurrences = at + size - 8;
        CheckOccurrenceChain(checker, occurrences, occurrences + 4, newer ? variableChain : oldVariableChain, checker.facts.variableWords);
    }
}

}  // namespace

const ChunkKind chunkVari = {
    "VARI",
    4,
    [](const Game& game) { return game.variables.has_value(); },
    WriteVari,
    CheckVari,
    [](ImageChecker& checker) { CheckWordsInCode(checker, checker.facts.variableWords); },
};

}  // namespace datafile
