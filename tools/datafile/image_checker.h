// The bounded reader behind ValidateDataFile. Every read names its field; a read that leaves the
// data of the chunk it starts in, a reference outside every chunk's data, a count whose elements
// do not fit or a text without its length and NUL stops the walk with a DataFileFault.
// It also keeps the facts that the checks of links between chunks need, the byte ranges the
// loader rewrites in place, each of which only one record may reach, and, by kind, the records
// that the loader reads once per slot, each of which only one slot may reach.
#pragma once

#include "datafile/validator.h"

#include "core/collections/little_endian.h"

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace datafile {

struct ChunkView {
    std::string tag;
    uint32_t header = 0;
    uint32_t data = 0;
    uint32_t length = 0;
    uint32_t End() const { return data + length; }
};

// Where a field was read, kept for checks that can only run after the walk.
struct Site {
    std::string chunk;
    std::string record;
    std::string field;
    uint32_t offset = 0;
};

struct IndexedSite {
    int64_t value = 0;
    Site site;
};

// What the chunk checks learn for the checks of links between chunks.
struct Facts {
    uint8_t formatVersion = 0;
    uint32_t runtimeGeneration = 0;
    uint32_t lastInstanceId = 0;
    std::vector<IndexedSite> roomOrder;
    std::vector<bool> rooms;    // one per ROOM slot: whether a room is there
    std::vector<bool> objects;  // one per OBJT slot
    std::vector<IndexedSite> objectParents;  // value = parent index, one per OBJT slot (-1 for an empty slot)
    std::vector<IndexedSite> instanceObjects;
    std::vector<IndexedSite> instanceIds;
    std::vector<IndexedSite> texturePageIndices;  // one per TPAG entry
    std::vector<uint32_t> texturePageEntryOffsets;  // one per TPAG entry
    std::vector<IndexedSite> spriteEntries;  // value = offset of a texture-page entry a sprite names
    std::vector<IndexedSite> fontEntries;  // value = offset of a texture-page entry a font names
    uint32_t texturePageCount = 0;  // TXTR's page count
    std::vector<std::pair<uint32_t, uint32_t>> codeBlocks;  // [start, end)
    std::optional<uint32_t> codeEntryCount;  // CODE's count, when the file has CODE
    std::vector<IndexedSite> timelineCodes;  // value = a code index a timeline's moment runs
    std::vector<IndexedSite> variableWords;  // value = offset of a word VARI patches
    std::vector<IndexedSite> functionWords;  // value = offset of a word FUNC patches
    std::optional<uint32_t> audioGroupCount;  // AGRP's count, when the file has AGRP
    std::optional<uint32_t> audioEntryCount;  // AUDO's count, when the file has AUDO
    std::vector<IndexedSite> soundGroups;     // one per SOND record
    std::vector<IndexedSite> soundEntries;    // one per SOND record: its AUDO index
};

// Thrown by Fail and caught by ValidateDataFile.
struct FaultFound {
    DataFileFault fault;
};

class ImageChecker {
public:
    explicit ImageChecker(std::span<const uint8_t> image) : image(image) {}

    uint32_t Size() const { return static_cast<uint32_t>(image.size()); }
    void SetChunks(std::vector<ChunkView> chunks);
    void EnterChunk(const ChunkView& chunk);

    // Names the record that the reads inside its lifetime belong to: "room 0", "instance 2".
    class Record {
    public:
        Record(ImageChecker& checker, std::string_view kind, uint32_t index);
        ~Record();
        Record(const Record&) = delete;
        Record& operator=(const Record&) = delete;

    private:
        ImageChecker& checker;
    };

    // [at, at + size) must lie inside the data of the chunk that `at` is in.
    void Need(uint32_t at, uint64_t size, std::string_view field) { NeedAt(at, size, at, field); }
    // As Need, for bytes that the field at `reportAt` leads to.
    void NeedAt(uint32_t at, uint64_t size, uint32_t reportAt, std::string_view field);

    template <LittleEndianField T>
    T Read(uint32_t at, std::string_view field)
    {
        Need(at, sizeof(T), field);
        return LittleEndian_Read<T>(image.data() + at);
    }
    uint32_t U32(uint32_t at, std::string_view field) { return Read<uint32_t>(at, field); }
    int32_t I32(uint32_t at, std::string_view field) { return Read<int32_t>(at, field); }

    // The u32 count at `at`, whose `elementSize`-byte elements must follow it in the same chunk.
    uint32_t Count(uint32_t at, uint64_t elementSize, std::string_view field);
    // As Count, for an i32 count that must not be negative.
    uint32_t SignedCount(uint32_t at, uint64_t elementSize, std::string_view field);

    // The reference at `at` to a record of `recordSize` bytes; 0 is refused.
    uint32_t RecordRef(uint32_t at, uint64_t recordSize, std::string_view field);
    // As RecordRef, but 0 (no record) is allowed and returned.
    uint32_t OptionalRecordRef(uint32_t at, uint64_t recordSize, std::string_view field);

    // The text at the reference at `at`: its u32 length stands before it and a NUL ends it.
    std::string_view TextRef(uint32_t at, std::string_view field);
    std::optional<std::string_view> OptionalTextRef(uint32_t at, std::string_view field);
    // The text of the string-table entry whose offset is at `at`; the offset points at the
    // entry's length word, and 0 means no string.
    std::optional<std::string_view> StringTableEntry(uint32_t at, std::string_view field);

    // Marks bytes the loader rewrites in place; a second claim on any of them is a fault.
    void Claim(uint32_t at, uint32_t size, std::string_view field);
    // Marks the bytes of a record of `kind` that the loader reads once for every slot naming it;
    // a second record of that kind reaching any of them is a fault, since slots that share one
    // record would let a small file make the loader read it millions of times.
    void ClaimRecord(std::string_view kind, uint32_t at, uint32_t size, std::string_view field);

    Site Here(uint32_t at, std::string_view field) const;
    [[noreturn]] void Fail(uint32_t at, std::string_view field, std::string problem) const;
    [[noreturn]] static void FailAt(const Site& site, std::string problem);

    Facts facts;

private:
    const ChunkView* ChunkContaining(uint32_t at) const;
    std::optional<std::string> SpanProblem(uint32_t at, uint64_t size) const;
    std::string_view TextAt(uint32_t text, uint32_t reportAt, std::string_view field);
    std::string RecordPath() const;

    std::span<const uint8_t> image;
    std::vector<ChunkView> chunks;
    std::string chunkTag = "FORM";
    std::vector<std::string> records;
    struct ClaimedRange {
        uint32_t end;
        Site site;
    };
    using ClaimedRanges = std::map<uint32_t, ClaimedRange>;  // by first byte
    static const ClaimedRange* Clash(const ClaimedRanges& ranges, uint32_t at, uint32_t size);
    static std::string Owner(const Site& site);
    ClaimedRanges claims;
    std::map<std::string, ClaimedRanges> recordClaims;  // by record kind
};

// printf-style formatting into a std::string.
std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace datafile
