/*
 * Checks offsets, counts and references into the game data image before they are used, and turns a
 * failed check into a thrown DataFileError. Count, RecordRef and the text methods first read a u32
 * inside the chunk through U32, then test what that value claims. A record must lie in the chunk's
 * data, while a text may lie anywhere in the image. Fail does not return, so the code after a test
 * can rely on the tested condition.
 */
#include "core/data_image/data_image_reader.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

std::string ChunkTagText(uint32_t tag)
{
    std::string text(4, '?');
    for (int i = 0; i < 4; ++i) {
        // Takes the lowest byte first, matching ChunkTag: 0x47525453 gives 0x53, 0x54, 0x52, 0x47,
        // which is "STRG".
        const uint8_t byte = uint8_t(tag >> (8 * i));
        if (byte >= 0x20 && byte < 0x7F) text[i] = char(byte);
    }
    return text;
}

void DataImageReader::Need(uint32_t at, uint64_t bytes, const char* field) const
{
    // The first test keeps the unsigned size_ - at from wrapping. An offset equal to size_ passes
    // only with zero bytes.
    if (at > size_ || bytes > size_ - at) {
        Fail(at, field, "%llu bytes at 0x%x run past the end of the file (0x%x bytes)", (unsigned long long)bytes, at,
             size_);
    }
}

void DataImageReader::NeedIn(const DataChunk& region, uint32_t at, uint64_t bytes, const char* field) const
{
    if (!region.Contains(at, bytes)) {
        Fail(at, field, "%llu bytes at 0x%x lie outside the data of chunk %s (0x%x to 0x%x)", (unsigned long long)bytes,
             at, ChunkTagText(region.tag).c_str(), region.data, region.End());
    }
}

uint32_t DataImageReader::Count(uint32_t at, uint64_t elementSize, const char* field) const
{
    const uint32_t count = U32(at, field);
    // U32 has already proved that at + 4 does not pass the chunk's end, so this cannot wrap.
    const uint64_t room = chunk_.End() - (at + 4);
    // Dividing the room avoids a product that could overflow, and an element size of 0 skips the
    // test. With 10 bytes left and elements of 4 bytes, 10 / 4 is 2, so a count of 3 fails.
    if (elementSize != 0 && count > room / elementSize) {
        Fail(at, field, "%u elements of %llu bytes do not fit in the 0x%llx bytes left in the chunk", count,
             (unsigned long long)elementSize, (unsigned long long)room);
    }
    return count;
}

uint32_t DataImageReader::RecordRef(uint32_t at, uint64_t recordSize, const char* field) const
{
    const uint32_t record = U32(at, field);
    if (record == 0) Fail(at, field, "is 0, but a record is required");
    if (!chunk_.Contains(record, recordSize)) {
        Fail(at, field, "record of %llu bytes at 0x%x lies outside the chunk's data (0x%x to 0x%x)",
             (unsigned long long)recordSize, record, chunk_.data, chunk_.End());
    }
    return record;
}

const char* DataImageReader::Text(uint32_t at, const char* field) const
{
    const uint32_t text = U32(at, field);
    if (text == 0) Fail(at, field, "is 0, but a text is required");
    return TextAt(text, at, field);
}

const char* DataImageReader::OptionalText(uint32_t at, const char* field) const
{
    const uint32_t text = U32(at, field);
    return text == 0 ? nullptr : TextAt(text, at, field);
}

const char* DataImageReader::TextAt(uint32_t text, uint32_t reportAt, const char* field) const
{
    if (text >= size_) Fail(reportAt, field, "text reference 0x%x lies past the end of the file (0x%x bytes)", text, size_);
    const char* start = reinterpret_cast<const char*>(image_ + text);
    // The search stops at the image's last byte, and the test above guarantees at least one byte
    // to search.
    if (std::memchr(start, 0, size_ - text) == nullptr) {
        Fail(reportAt, field, "the text at 0x%x has no NUL before the end of the file", text);
    }
    return start;
}

void DataImageReader::Fail(uint32_t at, const char* field, const char* format, ...) const
{
    char problem[512];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(problem, sizeof problem, format, arguments);
    va_end(arguments);
    // The parts join as "Bad game data file: CODE, variable 3: name at 0x1c: " followed by the
    // problem; the record part is left out while no kind is set.
    std::string message = "Bad game data file: " + ChunkTagText(chunk_.tag);
    if (recordKind_ != nullptr) message += ", " + std::string(recordKind_) + " " + std::to_string(recordIndex_);
    char place[64];
    std::snprintf(place, sizeof place, " at 0x%x: ", at);
    message += ": " + std::string(field) + place + problem;
    throw DataFileError{message};
}
