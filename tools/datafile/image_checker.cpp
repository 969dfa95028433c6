/*
 * Checks that the offsets, counts and texts in a chunked binary image stay inside its chunks, and
 * that bytes meant for one owner are not reached twice. SpanProblem holds the bounds rule and the
 * reference readers build on it; Claim and ClaimRecord remember ranges already taken. The first
 * violation throws FaultFound, carrying the chunk, record path, field and offset. SetChunks has to
 * come before the span checks, and EnterChunk and the nested Record objects keep the location that
 * faults report.
 */
#include "datafile/image_checker.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace datafile {

// Formats twice, first to measure and then to write. The first pass uses up its argument list,
// hence the copy. A formatting error gives an empty string.
std::string Format(const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    va_list copy;
    va_copy(copy, arguments);
    int length = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::string text(static_cast<size_t>(std::max(length, 0)), '\0');
    std::vsnprintf(text.data(), text.size() + 1, format, arguments);
    va_end(arguments);
    return text;
}

// Reads like "SHDR, shader 2: field name at 0x40: " followed by the problem.
std::string DataFileFault::Message() const
{
    std::string where = record.empty() ? chunk : chunk + ", " + record;
    return where + Format(": field %s at 0x%x: ", field.c_str(), offset) + problem;
}

void ImageChecker::SetChunks(std::vector<ChunkView> all)
{
    chunks = std::move(all);
}

// Call it with no Record alive, since that Record's destructor would pop a path already emptied
// here. Claims are kept, so clashes between chunks are still found.
void ImageChecker::EnterChunk(const ChunkView& chunk)
{
    chunkTag = chunk.tag;
    records.clear();
}

// Adds "kind index" to the path for as long as the object lives, so nested Records must end in
// reverse order. A fault copies the path before unwinding pops it.
ImageChecker::Record::Record(ImageChecker& checker, std::string_view kind, uint32_t index) : checker(checker)
{
    checker.records.push_back(std::string(kind) + Format(" %u", index));
}

ImageChecker::Record::~Record()
{
    checker.records.pop_back();
}

const ChunkView* ImageChecker::ChunkContaining(uint32_t at) const
{
    for (const ChunkView& chunk : chunks) {
        if (at >= chunk.data && at < chunk.End()) return &chunk;
    }
    return nullptr;
}

std::optional<std::string> ImageChecker::SpanProblem(uint32_t at, uint64_t size) const
{
    // An empty span passes wherever it points.
    if (size == 0) return std::nullopt;
    const ChunkView* chunk = ChunkContaining(at);
    if (!chunk) {
        if (at >= Size()) return Format("0x%x lies past the end of the file (%u bytes)", at, Size());
        return Format("0x%x lies outside the data of every chunk", at);
    }
    // Comparing with the bytes left avoids an at + size that could overflow. In a chunk ending at
    // 0x140, a span at 0x138 may take 8 bytes but not 9.
    uint64_t left = chunk->End() - at;
    if (size > left) {
        return Format("%llu bytes at 0x%x run past the end of chunk %s (%llu bytes left)",
            static_cast<unsigned long long>(size), at, chunk->tag.c_str(), static_cast<unsigned long long>(left));
    }
    return std::nullopt;
}

void ImageChecker::NeedAt(uint32_t at, uint64_t size, uint32_t reportAt, std::string_view field)
{
    if (auto problem = SpanProblem(at, size)) Fail(reportAt, field, *problem);
}

// The elements start right after the count's four bytes: a count of 3 with 8-byte elements needs
// 24 bytes from at + 4. The product is 64-bit, so a huge count cannot wrap to a small one.
uint32_t ImageChecker::Count(uint32_t at, uint64_t elementSize, std::string_view field)
{
    uint32_t count = U32(at, field);
    if (auto problem = SpanProblem(at + 4, count * elementSize)) {
        Fail(at, field, Format("count %u is larger than the chunk: ", count) + *problem);
    }
    return count;
}

// The sign is tested first because Count would read -1 as 4294967295.
uint32_t ImageChecker::SignedCount(uint32_t at, uint64_t elementSize, std::string_view field)
{
    if (I32(at, field) < 0) Fail(at, field, Format("count %d is negative", I32(at, field)));
    return Count(at, elementSize, field);
}

// Faults name the slot holding the reference, not the place it points to.
uint32_t ImageChecker::RecordRef(uint32_t at, uint64_t recordSize, std::string_view field)
{
    uint32_t ref = U32(at, field);
    if (ref == 0) Fail(at, field, "is 0 where a record is required");
    if (auto problem = SpanProblem(ref, recordSize)) Fail(at, field, "points at a record that does not fit: " + *problem);
    return ref;
}

uint32_t ImageChecker::OptionalRecordRef(uint32_t at, uint64_t recordSize, std::string_view field)
{
    return U32(at, field) == 0 ? 0 : RecordRef(at, recordSize, field);
}

std::string_view ImageChecker::TextAt(uint32_t text, uint32_t reportAt, std::string_view field)
{
    // Without this test, text - 4 would wrap round.
    if (text < 4) Fail(reportAt, field, Format("text at 0x%x has no room for its length word", text));
    if (auto problem = SpanProblem(text - 4, 4)) Fail(reportAt, field, "text length: " + *problem);
    uint32_t length = LittleEndian_Read<uint32_t>(image.data() + text - 4);
    // The 5 extra bytes are the length word and the closing NUL: length 3 at text 0x104 needs 8
    // bytes from 0x100. This must pass before characters[length] is read.
    if (auto problem = SpanProblem(text - 4, uint64_t{length} + 5)) {
        Fail(reportAt, field, Format("text of length %u: ", length) + *problem);
    }
    const char* characters = reinterpret_cast<const char*>(image.data() + text);
    if (characters[length] != '\0') Fail(reportAt, field, Format("text at 0x%x is not ended by a NUL after its %u bytes", text, length));
    // With no inner NUL, the stored length and a C string read agree. The returned view points
    // into the image and lasts no longer than it.
    if (std::memchr(characters, 0, length)) Fail(reportAt, field, Format("text at 0x%x holds a NUL before its length of %u", text, length));
    return {characters, length};
}

std::string_view ImageChecker::TextRef(uint32_t at, std::string_view field)
{
    uint32_t ref = U32(at, field);
    if (ref == 0) Fail(at, field, "is 0 where a text is required");
    return TextAt(ref, at, field);
}

std::optional<std::string_view> ImageChecker::OptionalTextRef(uint32_t at, std::string_view field)
{
    if (U32(at, field) == 0) return std::nullopt;
    return TextRef(at, field);
}

// An entry points at the length word, where TextRef's reference points at the characters, so 4 is
// added once that is known not to wrap.
std::optional<std::string_view> ImageChecker::StringTableEntry(uint32_t at, std::string_view field)
{
    uint32_t entry = U32(at, field);
    if (entry == 0) return std::nullopt;
    if (entry > UINT32_MAX - 4) Fail(at, field, Format("entry at 0x%x lies past the end of the file (%u bytes)", entry, Size()));
    return TextAt(entry + 4, at, field);
}

// Claimed ranges are sorted by start and don't overlap, so checking the two neighbours is enough.
// With 0x20..0x30 taken, 8 bytes at 0x2c clash through the previous range's end, while 0x30 is
// free.
const ImageChecker::ClaimedRange* ImageChecker::Clash(const ClaimedRanges& ranges, uint32_t at, uint32_t size)
{
    auto next = ranges.lower_bound(at);
    if (next != ranges.end() && next->first < uint64_t{at} + size) return &next->second;
    if (next != ranges.begin() && std::prev(next)->second.end > at) return &std::prev(next)->second;
    return nullptr;
}

std::string ImageChecker::Owner(const Site& site)
{
    std::string owner = site.record.empty() ? site.chunk : site.chunk + ", " + site.record;
    return Format("%s (field %s at 0x%x)", owner.c_str(), site.field.c_str(), site.offset);
}

void ImageChecker::Claim(uint32_t at, uint32_t size, std::string_view field)
{
    if (const ClaimedRange* clash = Clash(claims, at, size)) {
        Fail(at, field, Format("the loader rewrites these bytes in place, and %s reaches them too", Owner(clash->site).c_str()));
    }
    claims.emplace(at, ClaimedRange{at + size, Here(at, field)});
}

// Each kind has its own ranges, so records of different kinds may share bytes, and these ranges
// are not compared with those of Claim.
void ImageChecker::ClaimRecord(std::string_view kind, uint32_t at, uint32_t size, std::string_view field)
{
    ClaimedRanges& ranges = recordClaims[std::string(kind)];
    if (const ClaimedRange* clash = Clash(ranges, at, size)) {
        Fail(at, field, Format("the loader reads each %.*s record from one slot only, and %s reaches these bytes too",
            static_cast<int>(kind.size()), kind.data(), Owner(clash->site).c_str()));
    }
    ranges.emplace(at, ClaimedRange{at + size, Here(at, field)});
}

// Joins from the outermost record inwards, as in "model 2, mesh 0".
std::string ImageChecker::RecordPath() const
{
    std::string path;
    for (const std::string& record : records) path += (path.empty() ? "" : ", ") + record;
    return path;
}

Site ImageChecker::Here(uint32_t at, std::string_view field) const
{
    return Site{chunkTag, RecordPath(), std::string(field), at};
}

// Does not return; callers carry on below it as if their check had held.
void ImageChecker::Fail(uint32_t at, std::string_view field, std::string problem) const
{
    FailAt(Here(at, field), std::move(problem));
}

void ImageChecker::FailAt(const Site& site, std::string problem)
{
    throw FaultFound{DataFileFault{site.chunk, site.record, site.field, site.offset, std::move(problem)}};
}

}  // namespace datafile
