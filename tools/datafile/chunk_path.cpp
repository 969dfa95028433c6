// PATH: path records, each naming its text, with its kind, closed flag, precision and control
// points {x, y, speed} as f32 triples.
#include "datafile/chunks.h"

namespace datafile {

namespace {

// Writes each path as a 20-byte head with its 12-byte points directly behind it, and checks the
// same layout through the slots at the start of the chunk. The checker limits the kind and the
// point count but accepts any closed flag, precision and coordinates.
constexpr uint32_t pathHeadSize = 20;
constexpr uint32_t pathPointSize = 12;

void WritePath(ImageWriter& writer, const Path& path)
{
    writer.TextRef(path.name);
    writer.U32(path.kind);
    writer.Bool(path.closed);
    writer.U32(path.precision);
    writer.U32(static_cast<uint32_t>(path.points.size()));
    for (const PathRecordPoint& point : path.points) {
        writer.F32(point.x);
        writer.F32(point.y);
        writer.F32(point.speed);
    }
}

void WritePathChunk(ImageWriter& writer, const Game& game) { WriteRecordSlots(writer, game.paths, WritePath); }

void CheckPathChunk(ImageChecker& checker, const ChunkView& chunk)
{
    uint32_t count = checker.Count(chunk.data, 4, "path count");
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t record = checker.OptionalRecordRef(chunk.data + 4 + 4 * i, pathHeadSize, Format("path %u", i));
        // An empty slot is legal and has no record to check, while the later paths keep their slot
        // numbers.
        if (record == 0) continue;
        ImageChecker::Record scope(checker, "path", i);
        checker.TextRef(record, "name");
        uint32_t kind = checker.U32(record + 4, "kind");
        if (kind > 1) checker.Fail(record + 4, "kind", Format("is %u, neither 0 (straight) nor 1 (smooth)", kind));
        // The points start right after this word, so 4 points make a record of 20 + 4 * 12 = 68
        // bytes.
        checker.Count(record + 16, pathPointSize, "point count");
    }
}

}  // namespace

const ChunkKind chunkPath = {
    "PATH",
    4,
    [](const Game& game) { return !game.paths.empty(); },
    WritePathChunk,
    CheckPathChunk,
    nullptr,
};

}  // namespace datafile
