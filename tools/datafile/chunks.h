// The chunks the builder writes and the validator checks, one ChunkKind per chunk, each defined
// in the chunk_<tag>.cpp that holds that chunk's whole layout. chunk_form.cpp orders them.
#pragma once

#include "datafile/game.h"
#include "datafile/image_checker.h"
#include "datafile/image_writer.h"

namespace datafile {

struct ChunkKind {
    char tag[5];
    uint32_t dataAlignment;  // 8 for chunks whose data holds 64-bit fields
    bool (*present)(const Game& game);
    void (*write)(ImageWriter& writer, const Game& game);
    void (*check)(ImageChecker& checker, const ChunkView& chunk);
    void (*checkLinks)(ImageChecker& checker);  // null when the chunk links to nothing
};

extern const ChunkKind chunkGen8;
extern const ChunkKind chunkStrg;
extern const ChunkKind chunkOptn;
extern const ChunkKind chunkAgrp;
extern const ChunkKind chunkSond;
extern const ChunkKind chunkAudo;
extern const ChunkKind chunkLang;
extern const ChunkKind chunkExtn;
extern const ChunkKind chunkScpt;
extern const ChunkKind chunkGlob;
extern const ChunkKind chunkCode;
extern const ChunkKind chunkVari;
extern const ChunkKind chunkFunc;
extern const ChunkKind chunkVlen;
extern const ChunkKind chunkFeat;
extern const ChunkKind chunkObjt;
extern const ChunkKind chunkSprt;
extern const ChunkKind chunkBgnd;
extern const ChunkKind chunkRoom;
extern const ChunkKind chunkTpag;
extern const ChunkKind chunkTxtr;
extern const ChunkKind chunkShdr;
extern const ChunkKind chunkFont;
extern const ChunkKind chunkPath;
extern const ChunkKind chunkFeds;
extern const ChunkKind chunkEmbi;
extern const ChunkKind chunkTgin;
extern const ChunkKind chunkAcrv;
extern const ChunkKind chunkSeqn;
extern const ChunkKind chunkTmln;
extern const ChunkKind chunkTags;

// One sequence record, as SEQN stores it and as a sprite holds its own sequence (behind a word),
// and its check, which claims the record.
void WriteSequenceRecord(ImageWriter& writer, const Sequence& sequence);
void CheckSequenceRecord(ImageChecker& checker, uint32_t record, std::string_view slot);
// A curve as ACRV stores it after its name; tracks and keys embed curves in this form.
void WriteCurveBody(ImageWriter& writer, const AnimCurve& curve);

// From this header format version on, CODE, VARI and FUNC use their newer layouts.
constexpr uint8_t format15 = 15;

// Writes the records of `items` one after another, pointing slot i of the list {count; offsets}
// whose first slot is at `slots` at record i.
template <typename Item, typename WriteItem>
void WriteRecords(ImageWriter& writer, uint32_t slots, const std::vector<Item>& items, WriteItem writeItem)
{
    for (uint32_t i = 0; i < items.size(); ++i) {
        writer.PointHere(slots + 4 * i);
        writeItem(writer, items[i]);
    }
}

// Writes a list {count; offsets} with a slot per entry of `items`, then the record of each
// present entry; the slot of an absent entry stays 0.
template <typename Item, typename WriteItem>
void WriteRecordSlots(ImageWriter& writer, const std::vector<std::optional<Item>>& items, WriteItem writeItem)
{
    uint32_t slots = writer.List(static_cast<uint32_t>(items.size()));
    for (uint32_t i = 0; i < items.size(); ++i) {
        if (!items[i]) continue;
        writer.PointHere(slots + 4 * i);
        writeItem(writer, *items[i]);
    }
}

// Checks each record of the list {count; offsets} at `list`: fields "<name> count" and
// "<name> i", reads inside record i named "<name> i".
template <typename CheckItem>
void CheckRecords(ImageChecker& checker, uint32_t list, std::string_view name, uint32_t recordSize, CheckItem checkItem)
{
    uint32_t count = checker.Count(list, 4, std::string(name) + " count");
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t record = checker.RecordRef(list + 4 + 4 * i, recordSize, Format("%.*s %u", static_cast<int>(name.size()), name.data(), i));
        ImageChecker::Record scope(checker, name, i);
        checkItem(record);
    }
}

// AUDO's list of entry offsets and the entries after it; audio group files hold the same.
void WriteAudioEntries(ImageWriter& writer, const std::vector<std::optional<AudioEntry>>& entries);

// {u32 count; u32 codeIndex[count]}: the layout GLOB and VLEN share (code_index_list.cpp).
void WriteCodeIndexList(ImageWriter& writer, const std::vector<uint32_t>& codeIndices);
void CheckCodeIndexList(ImageChecker& checker, const ChunkView& chunk);

// The chains through which VARI and FUNC name the places the loader patches with an id
// (occurrence_chain.cpp). At each occurrence the patched word lies `wordOffset` bytes after it;
// its bits under `deltaMask`, taken as a signed number, lead to the next occurrence.
struct ChainLayout {
    uint32_t wordOffset;
    uint32_t deltaMask;
};

// Fills the delta bits of each occurrence's word in the written bytecode and returns the offset
// of the first occurrence (0 when there is none).
uint32_t WriteOccurrenceChain(ImageWriter& writer, const Game& game, const std::vector<Occurrence>& occurrences, ChainLayout layout);
// Follows `count` occurrences from the one at `firstAt`'s offset, claiming each patched word.
void CheckOccurrenceChain(ImageChecker& checker, uint32_t countAt, uint32_t firstAt, ChainLayout layout, std::vector<IndexedSite>& words);
// Every patched word must lie inside a bytecode block of CODE.
void CheckWordsInCode(const ImageChecker& checker, const std::vector<IndexedSite>& words);

}  // namespace datafile
