// FUNC: function names and the chains of bytecode words the loader replaces with their ids. The
// newer format counts its 12-byte records and follows them with a code-locals section; the older
// one has 12-byte records to the end of the chunk and patches the word after each occurrence.
#include "datafile/chunks.h"

namespace datafile {

namespace {

constexpr uint32_t funcRecordSize = 12;

constexpr ChainLayout functionChain = {0, 0xFFFFFFFF};
constexpr ChainLayout oldFunctionChain = {4, 0xFFFFFFFF};

void WriteFunc(ImageWriter& writer, const Game& game)
{
    bool newer = game.header.formatVersion >= format15;
    if (newer) writer.U32(static_cast<uint32_t>(game.functions.size()));
    for (const Function& function : game.functions) {
        writer.TextRef(function.name);
        writer.U32(static_cast<uint32_t>(function.occurrences.size()));
        writer.U32(WriteOccurrenceChain(writer, game, function.occurrences, newer ? functionChain : oldFunctionChain));
    }
    // The code-locals section that follows has no consumer: one zero word, an empty section.
    if (newer) writer.U32(0);
}

void CheckRecord(ImageChecker& checker, uint32_t at, ChainLayout layout)
{
    checker.TextRef(at, "name");
    CheckOccurrenceChain(checker, at + 4, at + 8, layout, checker.facts.functionWords);
}

void CheckFunc(ImageChecker& checker, const ChunkView& chunk)
{
    if (checker.facts.formatVersion >= format15) {
        uint32_t count = checker.Count(chunk.data, funcRecordSize, "count");
        for (uint32_t i = 0; i < count; ++i) {
            ImageChecker::Record record(checker, "function", i);
            CheckRecord(checker, chunk.data + 4 + funcRecordSize * i, functionChain);
        }
        return;
    }
    if (chunk.length % funcRecordSize != 0) {
        checker.Fail(chunk.header + 4, "length", Format("%u is not a whole number of %u-byte records", chunk.length, funcRecordSize));
    }
    for (uint32_t i = 0; i < chunk.length / funcRecordSize; ++i) {
        ImageChecker::Record record(checker, "function", i);
        CheckRecord(checker, chunk.data + funcRecordSize * i, oldFunctionChain);
    }
}

}  // namespace

const ChunkKind chunkFunc = {
    "FUNC",
    4,
    [](const Game& game) { return !game.functions.empty(); },
    WriteFunc,
    CheckFunc,
    [](ImageChecker& checker) { CheckWordsInCode(checker, checker.facts.functionWords); },
};

}  // namespace datafile
