// The Write and Read of each container kind over the record streams of ds_text_form.h, and the
// map's colon form. Every reader decodes the whole text into values of its own first and changes
// its container only when the text was read to the end without a fault.
#include "core/consoles/console.h"
#include "core/values/value_compare.h"
#include "core/values/value_copy.h"
#include "stdlib/containers/ds_grid.h"
#include "stdlib/containers/ds_list.h"
#include "stdlib/containers/ds_map.h"
#include "stdlib/containers/ds_priority.h"
#include "stdlib/containers/ds_queue.h"
#include "stdlib/containers/ds_stack.h"
#include "stdlib/containers/ds_storage.h"
#include "stdlib/containers/ds_text_form.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

// Each constant is the first of three consecutive versions, so a stack text carries 101 to 103.
// The ranges do not overlap, which is how a reader rejects a text written for another kind.
constexpr int32_t kStackVersion = 101, kQueueVersion = 201, kListVersion = 301, kMapVersion = 401,
                  kPriorityVersion = 501, kGridVersion = 601;

// The version every writer produces: the third of its kind.
constexpr int32_t Written(int32_t firstVersion) { return firstVersion + 2; }

// Stops as soon as the sink refuses, so an oversized container is not walked to its end.
void WriteValues(DsRecordSink& sink, const RValue* values, int64_t count)
{
    for (int64_t i = 0; i < count && !sink.Refusing(); ++i) sink.Value(&values[i]);
}

// Reads a count of value records and the records.
bool ReadCountedValues(DsTextReader& reader, DsDecodedValues* values)
{
    // ReadCount returns 0 after a fault, which looks like an empty container, so Failed must be
    // asked before the count is used.
    const int32_t count = reader.ReadCount(reader.ValueRecordBytes());
    return !reader.Failed() && reader.ReadValues(count, values);
}

// Only capital letters count as digits; a lowercase one gives -1 and makes the token damaged.
int HexDigit(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The terminator counts as an end, which keeps the token scan inside the text.
bool EndsToken(char c) { return c == ':' || c == ',' || c == '\0'; }

// One colon-form token at *cursor: a text as hexadecimal byte pairs, or a real as up to 16
// hexadecimal digits, most significant first.
bool ReadColonToken(const char** cursor, bool text, RValue* value)
{
    const char* start = *cursor;
    const char* end = start;
    while (!EndsToken(*end)) {
        if (HexDigit(*end) < 0) return false;
        ++end;
    }
    *cursor = end;
    const size_t digits = static_cast<size_t>(end - start);
    if (!text) {
        if (digits > 16) return false;
        uint64_t bits = 0;
        // The first digit fills the top four bits and omitted trailing digits stay zero: "3FF"
        // becomes 0x3FF0000000000000, the real 1. An empty token is 0.
        for (size_t i = 0; i < digits; ++i) bits |= uint64_t(HexDigit(start[i])) << (60 - 4 * i);
        double number;
        std::memcpy(&number, &bits, sizeof number);
        *value = RValue_Real(number);
        return true;
    }
    // Two digits make one byte, "41" giving 'A', so an odd number cannot be a text.
    if (digits % 2 != 0) return false;
    std::string bytes(digits / 2, '\0');
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = char(HexDigit(start[2 * i]) << 4 | HexDigit(start[2 * i + 1]));
    value->flags = 0;
    // Only a C string is passed on, so a pair "00" ends the text there.
    RValueInitString(value, bytes.c_str());
    return true;
}

// Has no destructor, so whoever holds the entries must free both values, as ReadColonMap does.
struct ColonEntry {
    RValue key;
    RValue value;
};

// Entries "d:key:value" separated by ','; bit 0 of the flag digit makes the key a text, bit 1 the
// value. A text that ends inside an entry is damaged.
bool ReadColonForm(const char* text, std::vector<ColonEntry>* entries)
{
    const char* cursor = text;
    for (;;) {
        const char flag = *cursor;
        // Digits up to 9 are accepted but only the two low bits matter: '3' and '7' both make key
        // and value texts.
        if (flag < '0' || flag > '9' || cursor[1] != ':') return false;
        cursor += 2;
        ColonEntry entry{RValue_Real(0), RValue_Real(0)};
        const bool keyRead = ReadColonToken(&cursor, (flag - '0') & 1, &entry.key);
        // The chain stops at the first failure; the comma operator steps over the ':' before the
        // value is read.
        const bool valueRead = keyRead && *cursor == ':' && (++cursor, ReadColonToken(&cursor, (flag - '0') & 2, &entry.value));
        // Added even when the value failed, so that a key text already created is freed by the
        // caller.
        entries->push_back(entry);
        if (!valueRead) return false;
        if (*cursor == '\0') return true;
        if (*cursor != ',') return false;
        // One trailing comma is accepted: "0:3FF:4," is the single entry 1 to 2.
        if (*++cursor == '\0') return true;
    }
}

bool ReadColonMap(CDS_Map* map, const char* text)
{
    std::vector<ColonEntry> entries;
    const bool read = ReadColonForm(text, &entries);
    if (read) {
        map->Clear();
        for (const ColonEntry& entry : entries) map->AddAnew(&entry.key, &entry.value);
    }
    // Runs after a failed parse too, since the entries read before the damage may own texts.
    for (ColonEntry& entry : entries) {
        RValueFree(&entry.key);
        RValueFree(&entry.value);
    }
    if (!read) DebugConsolePrintf("Refused ds_map text: colon form damaged\n");
    return read;
}

}  // namespace

char* CDS_List::Write() const
{
    return DsText_Write(Written(kListVersion), [&](DsRecordSink& sink) {
        sink.Int32(count);
        WriteValues(sink, items, count);
    });
}

bool CDS_List::Read(const char* text, bool legacy)
{
    DsTextReader reader("ds_list", kListVersion);
    if (!reader.Open(text, legacy)) return false;
    DsDecodedValues values;
    if (!ReadCountedValues(reader, &values)) return reader.Refuse();
    Clear();
    // The list is already empty here, so a failed reservation loses the old elements.
    if (!Reserve(values.count)) return false;
    for (int64_t i = 0; i < values.count; ++i) Store(&items[i], &values.values[i]);
    count = static_cast<int32_t>(values.count);
    return true;
}

char* CDS_Map::Write() const
{
    return DsText_Write(Written(kMapVersion), [&](DsRecordSink& sink) {
        sink.Int32(table.count);
        // Key and value alternate, so on reading pair i sits at records 2i and 2i + 1.
        for (DsMapNode* node = First(); node != nullptr; node = After(node)) {
            sink.Value(&node->pair.key);
            sink.Value(&node->pair.value);
        }
    });
}

bool CDS_Map::Read(const char* text)
{
    // Too short for either form. The tests run in this order so that text[1] is read only when
    // text[0] is not the terminator. The map is emptied, not kept.
    if (text == nullptr || text[0] == '\0' || text[1] == '\0') {
        Clear();
        return false;
    }
    // The record form has a hexadecimal digit in this place, so a ':' tells the two forms apart.
    if (text[1] == ':') return ReadColonMap(this, text);
    DsTextReader reader("ds_map", kMapVersion);
    // An unknown version also empties the map, while damage found further on leaves it unchanged.
    if (!reader.Open(text, false)) {
        Clear();
        return false;
    }
    // An entry is two records of at least a 4-byte kind each, so 80 bytes allow no more than 10
    // entries.
    const int32_t entries = reader.ReadCount(8);
    DsDecodedValues pairs;
    if (reader.Failed() || !reader.ReadValues(int64_t{entries} * 2, &pairs)) return reader.Refuse();
    Clear();
    for (int64_t i = 0; i < pairs.count; i += 2) Add(&pairs.values[i], &pairs.values[i + 1]);
    return true;
}

char* CDS_Stack::Write() const
{
    return DsText_Write(Written(kStackVersion), [&](DsRecordSink& sink) {
        // Elements go out bottom first, so reading them back in slot order restores the same top.
        sink.Int32(count);
        WriteValues(sink, items, count);
    });
}

bool CDS_Stack::Read(const char* text, bool legacy)
{
    DsTextReader reader("ds_stack", kStackVersion);
    if (!reader.Open(text, legacy)) return false;
    DsDecodedValues values;
    if (!ReadCountedValues(reader, &values)) return reader.Refuse();
    Clear();
    // Clear has set capacity to 0, hence the old size. The array gets exactly as many slots as
    // there are values, so the next push has to grow it.
    if (!DsStorage_Resize(&items, 0, values.count)) return false;
    capacity = static_cast<int32_t>(values.count);
    for (int64_t i = 0; i < values.count; ++i) {
        // A value the proxy refuses leaves its slot at the real 0 that new slots hold.
        if (DsProxy_Prepare(&proxy, DsKind_Stack, this, &values.values[i])) DsProxy_Store(proxy, &items[i], &values.values[i]);
    }
    count = capacity;
    return true;
}

char* CDS_Queue::Write() const
{
    return DsText_Write(Written(kQueueVersion), [&](DsRecordSink& sink) {
        sink.Int32(end);
        sink.Int32(start);
        sink.Int32(capacity);
        // All slots are written, not just those in use, so that the start and end above still
        // point at the right ones after reading.
        WriteValues(sink, items, capacity);
    });
}

bool CDS_Queue::Read(const char* text, bool legacy)
{
    DsTextReader reader("ds_queue", kQueueVersion);
    if (!reader.Open(text, legacy)) return false;
    // End comes before start, matching the writer; the declarators are evaluated from left to
    // right.
    const int32_t readEnd = reader.ReadInt32(), readStart = reader.ReadInt32();
    const int32_t slots = reader.ReadCount(reader.ValueRecordBytes());
    // With 8 slots, start 2 and end 5 pass, while end 9 fails. Without this check the indices
    // could point outside the array.
    if (!reader.Failed() && !(0 <= readStart && readStart <= readEnd && readEnd <= slots)) reader.Fail("start and end outside the slots");
    DsDecodedValues values;
    if (reader.Failed() || !reader.ReadValues(slots, &values)) return reader.Refuse();
    Clear();
    if (!DsStorage_Resize(&items, storageSlots, slots)) return false;
    capacity = storageSlots = slots;
    for (int32_t i = 0; i < slots; ++i) {
        if (DsProxy_Prepare(&proxy, DsKind_Queue, this, &values.values[i])) DsProxy_Store(proxy, &items[i], &values.values[i]);
    }
    end = readEnd;
    start = readStart;
    return true;
}

char* CDS_Priority::Write() const
{
    return DsText_Write(Written(kPriorityVersion), [&](DsRecordSink& sink) {
        sink.Int32(count);
        // All priorities come first, then all values. Of 3 entries, entry 1 has its priority in
        // record 1 and its value in record 4.
        WriteValues(sink, priorities, count);
        WriteValues(sink, values, count);
    });
}

bool CDS_Priority::Read(const char* text, bool legacy)
{
    DsTextReader reader("ds_priority", kPriorityVersion);
    if (!reader.Open(text, legacy)) return false;
    // Each entry needs two records, so the count is checked against twice the record size.
    const int32_t entries = reader.ReadCount(2 * reader.ValueRecordBytes());
    DsDecodedValues decoded;
    if (reader.Failed() || !reader.ReadValues(int64_t{entries} * 2, &decoded)) return reader.Refuse();
    Clear();
    if (!DsStorage_Resize(&priorities, 0, entries) || !DsStorage_Resize(&values, 0, entries)) return false;
    priorityCapacity = valueCapacity = entries;
    for (int32_t i = 0; i < entries; ++i) {
        // The value is stored only if its priority was.
        if (Store(&priorities[i], &decoded.values[i])) Store(&values[i], &decoded.values[entries + i]);
    }
    count = entries;
    return true;
}

char* CDS_Grid::Write() const
{
    return DsText_Write(Written(kGridVersion), [&](DsRecordSink& sink) {
        sink.Int32(width);
        sink.Int32(height);
        // Column by column, the text form's order; a wide grid's column reads a page a cell,
        // so the cell some rows ahead is fetched meanwhile.
        for (int32_t x = 0; x < width && HasCells() && !sink.Refusing(); ++x) {
            for (int32_t y = 0; y < height; ++y) {
                // The bound keeps the address inside the column; the last 16 rows fetch nothing
                // ahead.
                if (y + 16 < height) __builtin_prefetch(&cells[x + int64_t{y + 16} * width]);
                sink.Value(&cells[x + int64_t{y} * width]);
            }
        }
    });
}

bool CDS_Grid::Read(const char* text, bool legacy)
{
    DsTextReader reader("ds_grid", kGridVersion);
    if (!reader.Open(text, legacy)) return false;
    const int32_t w = reader.ReadInt32(), h = reader.ReadInt32();
    // Multiplied in 64 bits, where two int32 sides always fit. A zero or negative side means no
    // records.
    const int64_t records = w > 0 && h > 0 ? int64_t{w} * h : 0;
    // Dividing the bytes left avoids multiplying records by the record size, which could overflow
    // for huge sides.
    if (records > reader.BytesLeft() / reader.ValueRecordBytes()) reader.Fail("width x height past the data");
    else if (records > kDsGridMaxCells) reader.Fail("more cells than a grid may hold");
    DsDecodedValues decoded;
    if (reader.Failed() || !reader.ReadValues(records, &decoded)) return reader.Refuse();
    if (!SetSize(w, h)) return false;
    // A side of 0 leaves the other side as large as the text says, with no cell to walk.
    if (records == 0) return true;
    for (int32_t x = 0; x < w; ++x) {
        // Records run down each column, so in a grid 3 wide and 2 high, cell (2, 1) is record 2 *
        // 2 + 1 = 5.
        for (int32_t y = 0; y < h; ++y) ApplyOp(DsGridOp_Set, Cell(x, y), &decoded.values[int64_t{x} * h + y]);
    }
    return true;
}
