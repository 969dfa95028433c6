#include "sequences/timelines/timeline_chunk.h"

#include "core/data_image/record_claims.h"
#include "sequences/timelines/timeline_table.h"

#include <memory>

namespace {

constexpr uint32_t ChunkRecordHeaderSize = 8;  // name and moment count
constexpr uint32_t ChunkMomentSize = 8;

}  // namespace

void TimeLine_LoadChunk(DataImageReader& reader)
{
    const uint32_t list = reader.Chunk().data;
    const uint32_t count = reader.Count(list, 4, "count");
    // Two slots naming one record would read its moments twice: a small file could make the
    // loader read one long timeline for every slot.
    RecordClaims records;
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t slot = list + 4 + 4 * i;
        if (reader.U32(slot, "timeline") == 0) {
            TimeLine_AddLoaded(nullptr, nullptr);
            continue;
        }
        reader.SetRecord("timeline", i);
        const uint32_t record = reader.RecordRef(slot, ChunkRecordHeaderSize, "timeline");
        const uint32_t moments = reader.Count(record + 4, ChunkMomentSize, "moment count");
        records.Claim(reader, slot, record, ChunkRecordHeaderSize + ChunkMomentSize * moments, "timeline");
        const char* name = reader.OptionalText(record, "name");
        auto timeline = std::make_unique<CTimeLine>();
        timeline->Load(reader, record);
        TimeLine_AddLoaded(timeline.release(), name);
    }
    reader.SetRecord(nullptr, 0);
}
