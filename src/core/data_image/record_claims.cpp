/*
 * Keeps the claimed ranges in a map ordered by first byte; accepted ranges do not overlap, so
 * checking the nearest neighbour on each side is enough.
 */
#include "core/data_image/record_claims.h"

#include <iterator>

void RecordClaims::Claim(const DataImageReader& reader, uint32_t slot, uint32_t record, uint32_t size, const char* field)
{
    const uint64_t end = uint64_t{record} + size;
    auto next = claimed_.lower_bound(record);
    if (next != claimed_.end() && next->first == record)
        reader.Fail(slot, field, "the record at 0x%x is reached from another slot too", record);
    if (next != claimed_.end() && next->first < end)
        reader.Fail(slot, field, "the record at 0x%x overlaps the one at 0x%x", record, next->first);
    // With 0x100 to 0x120 claimed, a record at 0x110 fails here, while one at 0xF0 of 0x20 bytes
    // fails the test above.
    if (next != claimed_.begin() && std::prev(next)->second > record)
        reader.Fail(slot, field, "the record at 0x%x overlaps the one at 0x%x", record, std::prev(next)->first);
    claimed_.emplace(record, uint32_t(end));
}
