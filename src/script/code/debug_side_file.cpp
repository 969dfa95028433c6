/*
 * Keeps one chunked debug file in memory and answers lookups by code index with pointers into its
 * bytes. DebugSideFile_Load runs Check on a local SideFile; the chunk checks both validate the
 * tables and note where they start, and only an accepted file is moved into the shared `side`. The
 * lookups follow the stored offsets without testing them against the file's size again, so they
 * depend on that pass. Their pointers end with DebugSideFile_Free, which each load also calls
 * first.
 */
#include "script/code/debug_side_file.h"

#include "core/collections/little_endian.h"
#include "core/consoles/console.h"

#include <cstring>
#include <string>

namespace {

// Table places are byte offsets from the start of `bytes`, not pointers, so they stay right when
// the struct is moved. Each `has` flag is set only after its whole chunk has passed.
struct SideFile {
    std::vector<uint8_t> bytes;
    // DBGI: the map from code index to record number, and the record offsets.
    size_t mapAt = 0;
    uint32_t mapCount = 0;
    size_t recordsAt = 0;
    uint32_t recordCount = 0;
    bool hasDebugInfo = false;
    // SCPT: one offset per code index.
    size_t sourcesAt = 0;
    uint32_t sourceCount = 0;
    bool hasSources = false;
};

SideFile side;

uint32_t Word(const std::vector<uint8_t>& bytes, size_t at) { return LittleEndian_Read<uint32_t>(bytes.data() + at); }

// Whether `count` words fit from `at` within `end`.
bool WordsFit(size_t at, uint64_t count, size_t end) { return at <= end && count <= (end - at) / 4; }

// Checks a DBGI chunk at [at, end): its counts, and every record its offsets name.
std::string CheckDebugInfo(SideFile& file, size_t at, size_t end)
{
    const std::vector<uint8_t>& bytes = file.bytes;
    // WordsFit tests `at` before subtracting and divides the room by 4 instead of multiplying the
    // count, so a huge count cannot wrap round and pass.
    if (!WordsFit(at, 1, end)) return "DBGI chunk too short";
    file.mapCount = Word(bytes, at);
    file.mapAt = at + 4;
    // The extra word is the record count that follows the map. The sum is made in 64 bits, since a
    // count of 4294967295 plus one would wrap to 0 in 32.
    if (!WordsFit(file.mapAt, uint64_t(file.mapCount) + 1, end)) return "DBGI map count past the chunk";
    const size_t countAt = file.mapAt + size_t(file.mapCount) * 4;
    file.recordCount = Word(bytes, countAt);
    file.recordsAt = countAt + 4;
    if (!WordsFit(file.recordsAt, file.recordCount, end)) return "DBGI record count past the chunk";
    for (uint32_t i = 0; i < file.mapCount; ++i) {
        // -1 marks a code index without a record; other values must be below the record count.
        const auto record = int32_t(Word(bytes, file.mapAt + size_t(i) * 4));
        if (record < -1 || (record >= 0 && uint32_t(record) >= file.recordCount))
            return "DBGI map index " + std::to_string(record) + " out of range";
    }
    for (uint32_t i = 0; i < file.recordCount; ++i) {
        const uint32_t offset = Word(bytes, file.recordsAt + size_t(i) * 4);
        if (offset == 0) continue;
        // Record offsets count from the start of the file, so they are held against the file's
        // size and not the chunk's end.
        if (!WordsFit(offset, 1, bytes.size())) return "DBGI record offset " + std::to_string(offset) + " past the end";
        // A record is a count word and that many words: a count of 3 at offset 100 needs the bytes
        // up to 116.
        if (!WordsFit(size_t(offset) + 4, Word(bytes, offset), bytes.size()))
            return "DBGI record at " + std::to_string(offset) + " runs past the end";
    }
    file.hasDebugInfo = true;
    return {};
}

// Checks an SCPT chunk: every offset names a word inside the file that names a terminated text.
std::string CheckSources(SideFile& file, size_t at, size_t end)
{
    const std::vector<uint8_t>& bytes = file.bytes;
    if (!WordsFit(at, 1, end)) return "SCPT chunk too short";
    file.sourceCount = Word(bytes, at);
    file.sourcesAt = at + 4;
    if (!WordsFit(file.sourcesAt, file.sourceCount, end)) return "SCPT count past the chunk";
    for (uint32_t i = 0; i < file.sourceCount; ++i) {
        const uint32_t offset = Word(bytes, file.sourcesAt + size_t(i) * 4);
        if (offset == 0) continue;
        // Two steps lead to a text: the table's offset names a word, and that word holds the
        // text's own offset. A zero at either step means no source.
        if (!WordsFit(offset, 1, bytes.size())) return "SCPT offset " + std::to_string(offset) + " past the end";
        const uint32_t text = Word(bytes, offset);
        if (text == 0) continue;
        // The range test comes first so that the subtraction cannot wrap. The terminator must lie
        // inside the file because DebugInfo_SourceForCode hands the text out as a C string.
        if (text >= bytes.size() || std::memchr(bytes.data() + text, 0, bytes.size() - text) == nullptr)
            return "SCPT text at " + std::to_string(text) + " runs past the end";
    }
    file.hasSources = true;
    return {};
}

// Returns the reason for refusal, or an empty string when the file is accepted. Chunks with other
// tags are stepped over by their size.
std::string Check(SideFile& file)
{
    const std::vector<uint8_t>& bytes = file.bytes;
    if (bytes.size() < 8 || std::memcmp(bytes.data(), "FORM", 4) != 0) return "not a FORM file";
    // The size word leaves out the eight bytes of tag and size: a file of 108 bytes must say 100.
    if (Word(bytes, 4) != bytes.size() - 8) return "size word " + std::to_string(Word(bytes, 4)) + " is not the file's";
    for (size_t at = 8; at < bytes.size();) {
        if (bytes.size() - at < 8) return "chunk header cut short";
        const uint32_t size = Word(bytes, at + 4);
        const size_t body = at + 8;
        // Compared with the bytes left, not by adding to `body`, so a large size cannot overflow.
        // The header test above ensures `body` is not past the end.
        if (size > bytes.size() - body) return "chunk at " + std::to_string(at) + " runs past the end";
        std::string refused;
        if (std::memcmp(bytes.data() + at, "DBGI", 4) == 0) refused = CheckDebugInfo(file, body, body + size);
        else if (std::memcmp(bytes.data() + at, "SCPT", 4) == 0) refused = CheckSources(file, body, body + size);
        if (!refused.empty()) return refused;
        at = body + size;
    }
    return {};
}

}  // namespace

bool DebugSideFile_Load(std::vector<uint8_t> bytes)
{
    // Freed before the check, so a refused file leaves nothing loaded rather than the previous
    // file.
    DebugSideFile_Free();
    SideFile file;
    file.bytes = std::move(bytes);
    std::string refused = Check(file);
    if (!refused.empty()) {
        DebugConsolePrintf("Debug side file ignored: %s\n", refused.c_str());
        return false;
    }
    side = std::move(file);
    return true;
}

// Resets the counts and flags along with the bytes, so later lookups return null instead of
// reading an empty buffer.
void DebugSideFile_Free() { side = {}; }
bool DebugSideFile_Loaded() { return !side.bytes.empty(); }
const std::vector<uint8_t>& DebugSideFile_Bytes() { return side.bytes; }

const uint8_t* DebugInfo_FindForCode(int32_t index, uint32_t* pairs)
{
    if (!side.hasDebugInfo || index < 0 || uint32_t(index) >= side.mapCount) return nullptr;
    // The map gives a record number, and the record table gives that record's file offset. A count
    // word of 7 is reported as 3 pairs.
    const auto record = int32_t(Word(side.bytes, side.mapAt + size_t(index) * 4));
    if (record < 0 || uint32_t(record) >= side.recordCount) return nullptr;
    const uint32_t offset = Word(side.bytes, side.recordsAt + size_t(record) * 4);
    if (offset == 0) return nullptr;
    // A count of words: an odd one leaves its last word out of the pairs.
    if (pairs != nullptr) *pairs = Word(side.bytes, offset) / 2;
    return side.bytes.data() + offset;
}

const char* DebugInfo_SourceForCode(int32_t index)
{
    if (!side.hasSources || index < 0 || uint32_t(index) >= side.sourceCount) return nullptr;
    const uint32_t offset = Word(side.bytes, side.sourcesAt + size_t(index) * 4);
    if (offset == 0) return nullptr;
    const uint32_t text = Word(side.bytes, offset);
    if (text == 0) return nullptr;
    return reinterpret_cast<const char*>(side.bytes.data() + text);
}
