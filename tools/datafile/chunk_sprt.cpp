// SPRT: sprite records. A fixed head of fifteen words, then either the frames of a bitmap sprite
// (texture-page entries, then the collision masks) or, behind the extended header, the payload of
// the sprite's kind. Under runtime generation 2 or more the extended header carries the playback
// speed and, by header version, the offsets of a sequence record and a nine-slice record.
#include "datafile/chunks.h"
#include "datafile/vector_sprite_check.h"
#include "sprites/skeletons/skeleton_scramble.h"

#include <algorithm>
#include <stdexcept>

namespace datafile {

namespace {

// Turns the game's sprites into records and checks such records in a finished image. On the
// writing side WriteSprite picks the header form and then the payload by the sprite's kind, and an
// input the format cannot hold raises an exception. Texture-page entries do not have their offsets
// yet, so their slots are queued in the writer's texturePageRefs, which the TPAG writer fills in;
// SPRT must therefore be written before TPAG. The checking side retraces the same layout with
// bounds checks and gathers the entry offsets as facts, which CheckSprtLinks compares with TPAG's
// once both chunks have been checked.
constexpr uint32_t sprtHeadSize = 60;
constexpr uint32_t sprtEntrySize = 22;
constexpr uint32_t nineSliceSize = 40;
constexpr uint32_t sequenceHeadSize = 4 + 40;  // a word, then at least the sequence's fixed fields
// Stands at +56 in place of a frame count and says that the extended header follows. CheckSprite
// refuses lower values.
constexpr int32_t extendedMarker = -1;

// Masks hold one bit per pixel, with each row rounded up to whole bytes: 17 x 10 gives 3 bytes a
// row and 30 in all. Neither side may be negative; WriteSprite and CheckSprite refuse such sizes
// first.
uint64_t MaskBytes(int64_t width, int64_t height) { return uint64_t(height) * uint64_t((width + 7) >> 3); }

// Large enough to fail any bounds check when the product does not fit.
uint64_t SaturatingProduct(uint64_t a, uint64_t b)
{
    uint64_t product = 0;
    return __builtin_mul_overflow(a, b, &product) ? UINT64_MAX : product;
}

// Some callers get here after part of the record is written, so the writer then holds an
// incomplete sprite.
[[noreturn]] void Refuse(const Sprite& sprite, const std::string& problem)
{
    throw std::invalid_argument("sprite \"" + sprite.name + "\": " + problem);
}

// Under runtime generation 2 a frame count of 0 at +56 means the count follows in the payload.
bool PayloadHasFrameCount(const Sprite& sprite, uint32_t generation)
{
    // An empty frame list belongs here too: it puts 0 at +56, which the reader takes as a count in
    // the payload, so that count must be there.
    return generation >= 2 && (sprite.headerVersion || sprite.frameCountInPayload || sprite.frames.empty());
}

// Gives every frame a word, present or not, so that frame numbers stay equal to slot positions. A
// missing frame keeps its reserved word and queues no reference.
void WriteEntries(ImageWriter& writer, const Sprite& sprite, size_t entryCount)
{
    for (const std::optional<uint32_t>& frame : sprite.frames) {
        uint32_t slot = writer.Reserve();
        if (!frame) continue;
        if (*frame >= entryCount) Refuse(sprite, Format("names texture-page entry %u of %zu", *frame, entryCount));
        writer.texturePageRefs.push_back({slot, *frame});
    }
}

void WriteBitmapPayload(ImageWriter& writer, const Sprite& sprite, uint32_t generation, size_t entryCount)
{
    if (PayloadHasFrameCount(sprite, generation)) {
        writer.U32(uint32_t(sprite.frames.size()));
    } else if (sprite.headerVersion && !sprite.frames.empty()) {
        // With the marker at +56 and no count in the payload under generation 1, there is nowhere
        // to store the number of frames.
        Refuse(sprite, "an extended header under runtime generation 1 carries no frames");
    }
    WriteEntries(writer, sprite, entryCount);
    writer.U32(uint32_t(sprite.masks.size()));
    const uint64_t maskBytes = MaskBytes(sprite.width, sprite.height);
    for (const std::vector<uint8_t>& mask : sprite.masks) {
        // No mask length is stored. The reader derives it from width and height, so a mask of
        // another size would shift everything behind it.
        if (mask.size() != maskBytes) Refuse(sprite, Format("a mask of %zu bytes, not %llu", mask.size(), static_cast<unsigned long long>(maskBytes)));
        writer.Bytes(mask);
    }
}

// Writes the entries, a header, both texts and, from version 2, the page records. The header is
// seven words up to version 1, ending in the single page's values, and five from version 2, ending
// in the page count. CheckSkeletonPayload relies on these sizes, 28 and 20 bytes.
void WriteSkeletonPayload(ImageWriter& writer, const Sprite& sprite, size_t entryCount)
{
    writer.U32(uint32_t(sprite.frames.size()));
    WriteEntries(writer, sprite, entryCount);
    for (uint32_t word : {sprite.skeletonVersion, 0u, uint32_t(sprite.skeletonJson.size()), uint32_t(sprite.skeletonAtlas.size())}) writer.U32(word);
    if (sprite.skeletonVersion <= 1) {
        // This form has room for one page only; without pages a default one fills the three words.
        // The spare word comes first here but last in the later page records.
        const SkeletonPage page = sprite.skeletonPages.empty() ? SkeletonPage{} : sprite.skeletonPages.front();
        for (int32_t word : {page.spare, page.width, page.height}) writer.U32(uint32_t(word));
    } else {
        writer.U32(uint32_t(sprite.skeletonPages.size()));
    }
    for (const std::string* text : {&sprite.skeletonJson, &sprite.skeletonAtlas}) {
        // Scrambling works in place, so it is done on a copy and the sprite keeps its plain text.
        std::vector<uint8_t> bytes(text->begin(), text->end());
        Skeleton_ScrambleText(bytes.data(), bytes.size());
        writer.Bytes(bytes);
    }
    if (sprite.skeletonVersion >= 2) {
        for (const SkeletonPage& page : sprite.skeletonPages) {
            for (int32_t word : {page.width, page.height, page.spare}) writer.U32(uint32_t(word));
        }
    }
    // The texts may have any length, and the page records follow them without padding, so
    // alignment is restored only here.
    writer.Align(4);
}

void WriteVectorPayload(ImageWriter& writer, const Sprite& sprite, size_t entryCount)
{
    // A decoded vector's own version wins over vectorVersion, which counts only when the raw
    // vectorData is written. From version 8 the frame entries stand between this word and the
    // data.
    const uint32_t version = sprite.vector ? sprite.vector->version : sprite.vectorVersion;
    writer.U32(version);
    if (version >= 8) {
        writer.U32(uint32_t(sprite.frames.size()));
        WriteEntries(writer, sprite, entryCount);
    }
    // The payload's words are aligned from its own start, which lies on a word here.
    writer.Bytes(sprite.vector ? EncodeVectorPayload(*sprite.vector) : sprite.vectorData);
    writer.Align(4);
}

// Positions of the offset words reserved in the extended header, filled in once the records behind
// the payload are written. A slot stays empty when the header version has no such field.
struct ExtendedSlots {
    std::optional<uint32_t> sequence;
    std::optional<uint32_t> nineSlice;
};

// The sprite must have a headerVersion. Under generation 2, version 1 ends after the speed type,
// version 2 adds the sequence offset and version 3 the nine-slice offset as well.
ExtendedSlots WriteExtendedHeader(ImageWriter& writer, const Sprite& sprite, uint32_t generation)
{
    ExtendedSlots slots;
    writer.I32(*sprite.headerVersion);
    writer.I32(sprite.kind);
    if (generation < 2) {
        if (sprite.sequence || sprite.nineSlice) Refuse(sprite, "a sequence or nine-slice needs runtime generation 2");
        return slots;
    }
    writer.F32(sprite.playbackSpeed);
    writer.I32(sprite.playbackSpeedType);
    if (*sprite.headerVersion >= 2) slots.sequence = writer.Reserve();
    if (*sprite.headerVersion >= 3) slots.nineSlice = writer.Reserve();
    // WriteSprite dereferences the slot of a sequence or nine-slice that is present, so a missing
    // slot has to be refused here.
    if (sprite.sequence && !slots.sequence) Refuse(sprite, "a sequence needs header version 2");
    if (sprite.nineSlice && !slots.nineSlice) Refuse(sprite, "a nine-slice needs header version 3");
    return slots;
}

// The sprite's own sequence: a word, then the whole record as SEQN stores it.
void WriteSpriteSequence(ImageWriter& writer, const Sequence& sequence)
{
    // CheckSprite steps over this word by passing the sequence's offset plus 4 to the record
    // check.
    writer.U32(1);
    WriteSequenceRecord(writer, sequence);
}

void WriteNineSlice(ImageWriter& writer, const NineSlice& nine)
{
    for (int32_t value : {nine.left, nine.top, nine.right, nine.bottom}) writer.I32(value);
    writer.Bool(nine.enabled);
    for (int32_t mode : nine.tileModes) writer.I32(mode);
}

void WriteSprite(ImageWriter& writer, const Sprite& sprite, uint32_t generation, size_t entryCount)
{
    if (sprite.width < 0 || sprite.height < 0) Refuse(sprite, Format("a size of %d x %d", sprite.width, sprite.height));
    if (sprite.frameCountInPayload && (sprite.headerVersion || generation < 2)) {
        Refuse(sprite, "a frame count in the payload needs the short header under runtime generation 2");
    }
    // The short header has no field for the kind, so a vector or skeleton sprite would be read
    // back as a bitmap.
    if (!sprite.headerVersion && sprite.kind != 0) Refuse(sprite, "only a bitmap sprite has the short header");
    writer.TextRef(sprite.name);
    for (int32_t value : {sprite.width, sprite.height, sprite.bboxLeft, sprite.bboxRight, sprite.bboxBottom, sprite.bboxTop}) writer.I32(value);
    writer.Bool(sprite.transparent);
    writer.Bool(sprite.smooth);
    writer.Bool(sprite.preload);
    for (int32_t value : {sprite.bboxMode, sprite.collisionKind, sprite.originX, sprite.originY}) writer.I32(value);
    ExtendedSlots slots;
    if (sprite.headerVersion) {
        writer.I32(extendedMarker);
        slots = WriteExtendedHeader(writer, sprite, generation);
    } else {
        // Fourteen words precede this one, which puts it at +56. A 0 written for
        // frameCountInPayload sends a generation 2 reader to the payload for the real count.
        writer.I32(sprite.frameCountInPayload ? 0 : int32_t(sprite.frames.size()));
    }
    if (sprite.kind == 1) {
        WriteVectorPayload(writer, sprite, entryCount);
    } else if (sprite.kind == 2) {
        WriteSkeletonPayload(writer, sprite, entryCount);
    } else {
        WriteBitmapPayload(writer, sprite, generation, entryCount);
    }
    // Both records lie behind the payload, because the reader expects the payload directly after
    // the header and reaches these through their offsets.
    if (sprite.sequence) {
        writer.PointHere(*slots.sequence);
        WriteSpriteSequence(writer, *sprite.sequence);
    }
    if (sprite.nineSlice) {
        writer.PointHere(*slots.nineSlice);
        WriteNineSlice(writer, *sprite.nineSlice);
    }
}

// Up to format version 7 the word the loader takes for the runtime generation is the room count.
uint32_t GenerationAsRead(const Header& header)
{
    // For example, a file of format version 7 with five rooms is read as generation 5, so its
    // extended headers need the playback speed.
    return header.formatVersion >= 8 ? header.runtimeGeneration : uint32_t(header.roomOrder.size());
}

void WriteSprt(ImageWriter& writer, const Game& game)
{
    const uint32_t generation = GenerationAsRead(game.header);
    const size_t entryCount = game.texturePageEntries.size();
    WriteRecordSlots(writer, game.sprites,
        [generation, entryCount](ImageWriter& out, const Sprite& sprite) { WriteSprite(out, sprite, generation, entryCount); });
}

// Each named entry is kept for the link check: it must be one of TPAG's entries.
uint32_t CheckEntries(ImageChecker& checker, uint32_t at, uint32_t count)
{
    // The caller must already have checked that all count words lie in bounds. The returned
    // offset, just past them, is where the payload goes on.
    for (uint32_t i = 0; i < count; ++i) {
        const std::string field = Format("frame %u", i);
        if (uint32_t entry = checker.OptionalRecordRef(at + 4 * i, sprtEntrySize, field)) {
            checker.facts.spriteEntries.push_back({entry, checker.Here(at + 4 * i, field)});
        }
    }
    return at + 4 * count;
}

// The frames argument counts only when countInPayload is false; otherwise the payload's own count
// replaces it.
void CheckBitmapPayload(ImageChecker& checker, uint32_t at, uint32_t frames, bool countInPayload, int32_t width, int32_t height)
{
    if (countInPayload) {
        frames = checker.Count(at, 4, "frame count");
        at += 4;
    } else {
        checker.Need(at, 4 * uint64_t(frames), "frames");
    }
    at = CheckEntries(checker, at, frames);
    const uint32_t masks = checker.Count(at, 0, "mask count");
    // Sides near 2^31 give about 2^59 bytes a mask, so a few dozen masks overflow 64 bits; the
    // saturated product then fails instead of wrapping to a small size.
    checker.Need(at + 4, SaturatingProduct(masks, MaskBytes(width, height)), "masks");
}

void CheckSkeletonPayload(ImageChecker& checker, uint32_t at)
{
    const uint32_t entries = checker.Count(at, 4, "entry count");
    at = CheckEntries(checker, at + 4, entries);
    const uint32_t version = checker.U32(at, "skeleton version");
    // Added in 64 bits, since two lengths near 2^32 would wrap. Once the next check passes, the
    // sum can be narrowed to 32 bits for the page records: texts of 100 and 50 bytes put them at
    // +170.
    const uint64_t texts = uint64_t(checker.U32(at + 8, "skeleton length")) + checker.U32(at + 12, "atlas length");
    checker.Need(at, (version <= 1 ? 28 : 20) + texts, "skeleton texts");
    if (version >= 2) checker.Need(at + 20 + uint32_t(texts), 12 * uint64_t(checker.U32(at + 16, "page count")), "skeleton page records");
}

// The payload's own header names its version apart from the wrapper's; a payload of version 8
// behind an older wrapper would name entries the sprite does not have, so the two must agree.
void CheckVectorPayload(ImageChecker& checker, uint32_t at)
{
    const uint32_t version = checker.U32(at, "vector version");
    uint32_t payload = at + 4, entries = 0;
    if (version >= 8) {
        entries = checker.Count(at + 4, 4, "entry count");
        payload = CheckEntries(checker, at + 8, entries);
    }
    const uint32_t first = checker.U32(payload, "vector payload");
    // A set top bit in the first word means that the format version follows; without it the
    // version counts as 4. Only the side of 8 must match the wrapper, so 4 behind 7 passes and 4
    // behind 8 fails.
    const uint32_t own = (first & 0x80000000u) != 0 ? checker.U32(payload + 4, "format version") : 4;
    if ((own >= 8) != (version >= 8)) {
        checker.Fail(payload, "format version", Format("%u behind a wrapper of version %u", own, version));
    }
    CheckVectorData(checker, payload, entries);
}

void CheckSprite(ImageChecker& checker, uint32_t record)
{
    checker.TextRef(record, "name");
    const int32_t width = checker.I32(record + 4, "width");
    const int32_t height = checker.I32(record + 8, "height");
    if (width < 0 || height < 0) checker.Fail(record + 4, "size", Format("%d x %d is negative", width, height));
    const int32_t frames = checker.I32(record + 56, "frame count");
    if (frames < extendedMarker) checker.Fail(record + 56, "frame count", Format("%d is negative", frames));
    const bool newer = checker.facts.runtimeGeneration >= 2;
    if (frames != extendedMarker) {
        // Any count but the marker means the short header, with the payload right after the fixed
        // head.
        CheckBitmapPayload(checker, record + sprtHeadSize, uint32_t(frames), newer && frames == 0, width, height);
        return;
    }
    const int32_t version = checker.I32(record + 60, "header version");
    const int32_t kind = checker.I32(record + 64, "kind");
    uint32_t payload = record + 68;
    if (newer) {
        checker.Need(record + 68, 8, "playback speed");
        // The header's 60 bytes, version and kind end at 68, and speed and speed type at 76. The
        // sequence offset moves the payload to 80, the nine-slice offset to 84.
        payload = record + (version <= 1 ? 76 : version == 2 ? 80 : 84);
        const uint32_t sequence = version >= 2 ? checker.OptionalRecordRef(record + 76, sequenceHeadSize, "sequence") : 0;
        if (sequence != 0) CheckSequenceRecord(checker, sequence + 4, "sequence");
        if (version >= 3) checker.OptionalRecordRef(record + 80, nineSliceSize, "nine-slice");
    }
    if (kind == 1) {
        CheckVectorPayload(checker, payload);
    } else if (kind == 2) {
        CheckSkeletonPayload(checker, payload);
    } else {
        // The count of 0 is final under generation 1, where an extended bitmap has no frames;
        // under generation 2 the payload's count replaces it.
        CheckBitmapPayload(checker, payload, 0, newer, width, height);
    }
}

void CheckSprt(ImageChecker& checker, const ChunkView& chunk)
{
    const uint32_t count = checker.Count(chunk.data, 4, "count");
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t record = checker.OptionalRecordRef(chunk.data + 4 + 4 * i, sprtHeadSize, Format("sprite %u", i));
        if (record == 0) continue;
        ImageChecker::Record scope(checker, "sprite", i);
        CheckSprite(checker, record);
    }
}

void CheckSprtLinks(ImageChecker& checker)
{
    // Sorted as a copy for the binary search, which leaves the shared facts in their order. The
    // values compared are offsets in the image, not entry indices.
    std::vector<uint32_t> entries = checker.facts.texturePageEntryOffsets;
    std::sort(entries.begin(), entries.end());
    for (const IndexedSite& entry : checker.facts.spriteEntries) {
        if (!std::binary_search(entries.begin(), entries.end(), uint32_t(entry.value))) {
            ImageChecker::FailAt(entry.site, Format("0x%x is not an entry of TPAG", uint32_t(entry.value)));
        }
    }
}

}  // namespace

const ChunkKind chunkSprt = {
    "SPRT",
    4,
    [](const Game& game) { return !game.sprites.empty(); },
    WriteSprt,
    CheckSprt,
    CheckSprtLinks,
};

}  // namespace datafile
