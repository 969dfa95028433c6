/*
 * Builds the debug container in memory: a FORM header, then a DBGI chunk with the position records
 * and a SCPT chunk with the source texts. Both chunks are laid out for the game's code entry
 * count, whatever the length of `debug`, so a shorter list leaves the later entries without data
 * and a longer one is cut off. The outer length is known only once both chunks are closed, so it
 * is patched last.
 */
#include "datafile/debug_side_file.h"

#include "datafile/image_writer.h"

namespace datafile {

namespace {

constexpr uint32_t kNoRecord = 0xFFFFFFFF;

// DBGI: {n, map[n]} with the record number of each entry (-1 for none), {m, offsets[m]}, then
// the records.
void WriteDebugInfo(ImageWriter& writer, const std::vector<CodeDebug>& debug, uint32_t entries)
{
    writer.U32(entries);
    uint32_t records = 0;
    for (uint32_t i = 0; i < entries; ++i) {
        const bool has = i < debug.size() && !debug[i].positions.empty();
        // Records are numbered without gaps: if only entries 0 and 2 of three have positions, the
        // map reads 0, 0xFFFFFFFF, 1. The loop below must skip the same entries, or the numbers
        // would name the wrong offsets.
        writer.U32(has ? records++ : kNoRecord);
    }
    const uint32_t offsets = writer.List(records);
    uint32_t record = 0;
    for (uint32_t i = 0; i < entries && i < debug.size(); ++i) {
        if (debug[i].positions.empty()) continue;
        writer.PointHere(offsets + 4 * record++);
        // Counts words, not pairs: three positions give 6.
        writer.U32(static_cast<uint32_t>(debug[i].positions.size() * 2));
        for (const CodePosition& position : debug[i].positions) {
            writer.U32(position.offset);
            writer.U32(position.position);
        }
    }
}

// SCPT: {n, offsets[n]}, each naming a word that names the entry's terminated text.
void WriteSources(ImageWriter& writer, const std::vector<CodeDebug>& debug, uint32_t entries)
{
    const uint32_t offsets = writer.List(entries);
    for (uint32_t i = 0; i < entries && i < debug.size(); ++i) {
        if (debug[i].source.empty()) continue;
        writer.PointHere(offsets + 4 * i);
        // The slot leads to this word and the word to the text, so a reader follows two offsets.
        const uint32_t text = writer.Reserve();
        writer.PointHere(text);
        writer.Bytes({reinterpret_cast<const uint8_t*>(debug[i].source.data()), debug[i].source.size()});
        writer.U8(0);
        writer.Align(4);
    }
}

}  // namespace

std::vector<uint8_t> WriteDebugSideFile(const Game& game, const std::vector<CodeDebug>& debug)
{
    const auto entries = static_cast<uint32_t>(game.code.entries.size());
    ImageWriter writer({});
    writer.Bytes({reinterpret_cast<const uint8_t*>("FORM"), 4});
    writer.U32(0);
    writer.BeginChunk("DBGI");
    WriteDebugInfo(writer, debug, entries);
    writer.EndChunk();
    writer.BeginChunk("SCPT");
    WriteSources(writer, debug, entries);
    writer.EndChunk();
    // The length at offset 4 leaves out the 8 bytes of tag and length before the contents.
    writer.Patch(4, writer.Position() - 8);
    return writer.Finish();
}

}  // namespace datafile
