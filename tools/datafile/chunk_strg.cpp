// STRG: the string table. Every text of the file is stored here once, as {u32 length; bytes;
// NUL}; text references elsewhere point at the bytes, four past the entry's start.
#include "datafile/chunks.h"

namespace datafile {

namespace {

// Texts are stored as UTF-8, each entry padded to 4 bytes with zeros.
void WriteStrg(ImageWriter& writer, const Game&)
{
    const std::vector<std::string>& texts = writer.Texts();
    uint32_t slots = writer.List(static_cast<uint32_t>(texts.size()));
    for (uint32_t i = 0; i < texts.size(); ++i) {
        writer.Align(4);
        writer.PointHere(slots + 4 * i);
        writer.U32(static_cast<uint32_t>(texts[i].size()));
        writer.PlaceText(i, writer.Position());
        writer.Bytes({reinterpret_cast<const uint8_t*>(texts[i].data()), texts[i].size()});
        writer.U8(0);
    }
}

void CheckStrg(ImageChecker& checker, const ChunkView& chunk)
{
    uint32_t count = checker.Count(chunk.data, 4, "count");
    for (uint32_t i = 0; i < count; ++i) {
        checker.StringTableEntry(chunk.data + 4 + 4 * i, Format("entry %u", i));
    }
}

}  // namespace

const ChunkKind chunkStrg = {
    "STRG",
    4,
    [](const Game&) { return true; },
    WriteStrg,
    CheckStrg,
    nullptr,
};

}  // namespace datafile
