/*
 * Turns a bytecode offset into a source position, by binary search over eight-byte entries, and a
 * position into a line number, file name and line text. DebugInfo_GetLine gets its lines from
 * LinesOf, which decodes the whole text once and caches the result under the text's address, not
 * its content. A text must therefore stay unchanged at its address until DebugInfo_ClearLineTables
 * runs. DebugInfo_SourceLineText does without the cache and walks the text from its start on each
 * call.
 */
#include "script/code/debug_info.h"

#include "core/collections/little_endian.h"
#include "platform/text/utf8_decode.h"
#include "script/code/code.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <unordered_map>
#include <vector>

namespace {

struct LineStart {
    int32_t index;  // the code point where the line starts (the newline before it)
    int32_t line;
    std::string file;
};

std::unordered_map<const char*, std::vector<LineStart>>& Cache()
{
    static std::unordered_map<const char*, std::vector<LineStart>> cache;
    return cache;
}

// Reads a "#line NAME N" directive at `at`; false when there is none.
bool ReadLineDirective(const char* at, std::string* file, int32_t* number)
{
    if (std::strncmp(at, "#line ", 6) != 0) return false;
    at += 6;
    const char* nameStart = at;
    while (*at != '\0' && !std::isspace(static_cast<unsigned char>(*at))) ++at;
    *file = std::string(nameStart, size_t(at - nameStart));
    while (*at == ' ' || *at == '\t') ++at;
    *number = int32_t(std::strtol(at, nullptr, 10));
    return true;
}

const std::vector<LineStart>& LinesOf(const char* source)
{
    // The new vector already sits in the cache and is filled in place. An unordered_map keeps
    // references to its elements through later inserts, so the returned one holds until the cache
    // is cleared.
    auto [slot, added] = Cache().try_emplace(source);
    if (!added) return slot->second;
    std::vector<LineStart>& lines = slot->second;
    lines.push_back({0, 1, {}});
    int32_t current = 1;
    std::string file;
    int32_t index = 0;
    const char* cursor = source;
    for (;;) {
        uint32_t point = UTF8_DecodeNext(&cursor);
        if (point == 0) break;
        if (point == '\n') {
            std::string named;
            int32_t number = 0;
            if (ReadLineDirective(cursor, &named, &number)) {
                current = number - 1;
                file = named;
            }
            ++current;
            lines.push_back({index, current, file});
        }
        ++index;
    }
    // Closing entry at the text's length; a position at or past the end lands here and gets the
    // last line's number.
    lines.push_back({index, current, {}});
    return lines;
}

}  // namespace

const uint8_t* DebugInfo_FindEntry(const VMBuffer* table, int32_t offset)
{
    if (table == nullptr || table->bytes == nullptr || table->size < 8) return nullptr;
    const size_t count = size_t(table->size) / 8;
    const uint8_t* entries = table->bytes;
    // Establishes what the search relies on: the entry at `low` is never above `offset`. With
    // offsets 0, 12, 20 and a wanted 15, `low` moves to 1, `high` to 2, and entry 1 is returned.
    if (LittleEndian_Read<int32_t>(entries) > offset) return nullptr;
    size_t low = 0;
    size_t high = count;  // the answer lies in [low, high)
    while (high - low > 1) {
        size_t middle = low + (high - low) / 2;
        if (LittleEndian_Read<int32_t>(entries + middle * 8) <= offset) low = middle;
        else high = middle;
    }
    return entries + low * 8;
}

uint32_t DebugInfo_Position(const uint8_t* entry) { return entry ? LittleEndian_Read<uint32_t>(entry + 4) : 0; }

int32_t DebugInfo_GetLine(const uint8_t* entry, const char* source, std::string* file)
{
    if (entry == nullptr || source == nullptr) return -1;
    const std::vector<LineStart>& lines = LinesOf(source);
    if (lines.size() < 2) return -1;
    const auto position = int64_t(DebugInfo_Position(entry));
    // The line whose start is not above the position while the next one's is.
    size_t found = 0;
    for (size_t low = 0, high = lines.size(); high - low > 1;) {
        size_t middle = low + (high - low) / 2;
        if (lines[middle].index <= position) low = middle;
        else high = middle;
        found = low;
    }
    if (file != nullptr) *file = lines[found].file;
    return lines[found].line;
}

std::string DebugInfo_SourceLineText(const uint8_t* entry, const char* source)
{
    if (entry == nullptr || source == nullptr) return "<unknown source line>";
    const uint32_t position = DebugInfo_Position(entry);
    const char* cursor = source;
    const char* lineStart = source;
    for (uint32_t index = 0; index < position; ++index) {
        const char* before = cursor;
        uint32_t point = UTF8_DecodeNext(&cursor);
        if (point == 0) {
            cursor = before;
            break;
        }
        if (point == '\n') lineStart = cursor;
    }
    std::string text;
    cursor = lineStart;
    for (;;) {
        const char* before = cursor;
        uint32_t point = UTF8_DecodeNext(&cursor);
        if (point == 0 || point == '\n') break;
        size_t length = size_t(cursor - before);
        // The limit counts bytes but only whole code points are added: after 254 bytes a two-byte
        // one is left out, not split.
        if (text.size() + length > 255) break;
        text.append(before, length);
    }
    return text;
}

void DebugInfo_ClearLineTables() { Cache().clear(); }
