// AGRP: the audio groups, one record {str name} each; group 0 loads with the game, the others
// from their own group files.
#include "datafile/chunks.h"

namespace datafile {

namespace {

void WriteAudioGroup(ImageWriter& writer, const std::string& name)
{
    writer.TextRef(name);
}

void CheckAgrp(ImageChecker& checker, const ChunkView& chunk)
{
    checker.facts.audioGroupCount = checker.Count(chunk.data, 4, "count");
    CheckRecords(checker, chunk.data, "audio group", 4, [&](uint32_t group) { checker.TextRef(group, "name"); });
}

}  // namespace

const ChunkKind chunkAgrp = {
    "AGRP",
    4,
    [](const Game& game) { return !game.audioGroups.empty(); },
    [](ImageWriter& writer, const Game& game) {
        uint32_t slots = writer.List(static_cast<uint32_t>(game.audioGroups.size()));
        WriteRecords(writer, slots, game.audioGroups, WriteAudioGroup);
    },
    CheckAgrp,
    nullptr,
};

}  // namespace datafile
