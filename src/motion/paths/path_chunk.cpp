/*
 * Reads the path records of a data chunk into a new table of paths. Path_LoadChunk walks the
 * offset list, ReadPath builds one slot for each record, and CPath::Load computes the path's
 * points. The finished slots replace the table only after the last record has been read.
 */
#include "motion/paths/path_chunk.h"

#include "motion/paths/path_table.h"

namespace {

// The head holds five 4-byte fields: name, kind, closed, precision and point count. The points
// follow directly, so point 2 starts at 20 + 2 * 12 = 44.
constexpr uint32_t HeadSize = 20;
constexpr uint32_t PointSize = 12;

float F32(const DataImageReader& reader, uint32_t at, const char* field) { return reader.Read<float>(at, field); }

// CPath::ReadFromGameData: the fields as stored; the precision is only bounded where it is used.
PathSlot ReadPath(DataImageReader& reader, uint32_t record)
{
    PathSlot slot{std::make_unique<CPath>(), reader.Text(record, "name")};
    const auto kind = reader.I32(record + 4, "kind");
    const bool closed = reader.U32(record + 8, "closed") != 0;
    const auto precision = reader.I32(record + 12, "precision");
    const uint32_t count = reader.Count(record + 16, PointSize, "point count");
    std::vector<PathPoint> points(count);
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t at = record + HeadSize + PointSize * i;
        points[i] = {F32(reader, at, "x"), F32(reader, at + 4, "y"), F32(reader, at + 8, "speed")};
    }
    slot.path->Load(kind, closed, precision, std::move(points));
    return slot;
}

}  // namespace

void Path_LoadChunk(DataImageReader& reader)
{
    const uint32_t list = reader.Chunk().data;
    const uint32_t count = reader.Count(list, 4, "path count");
    std::vector<PathSlot> slots(count);
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t slotAt = list + 4 + 4 * i;
        // A zero offset leaves an empty slot rather than being dropped, so later paths keep their
        // ids.
        if (reader.U32(slotAt, "path offset") == 0) continue;
        reader.SetRecord("path", i);
        slots[i] = ReadPath(reader, reader.RecordRef(slotAt, HeadSize, "path offset"));
        reader.SetRecord(nullptr, 0);
    }
    Path_ReplaceAll(std::move(slots));
}
