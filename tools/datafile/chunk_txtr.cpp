// TXTR: texture pages, 28-byte records whose image data (PNG, "fioq", "2zoq" or "RAW ") follows
// them in the chunk. A page without data in the file is loaded from its texture group's file.
#include "datafile/chunks.h"

namespace datafile {

namespace {

constexpr uint32_t txtrRecordSize = 28;
constexpr uint32_t formatTagSize = 8;  // the longest tag that tells an image's format: PNG's signature

void WriteTxtr(ImageWriter& writer, const Game& game)
{
    const std::vector<TexturePage>& pages = game.texturePages;
    uint32_t slots = writer.List(static_cast<uint32_t>(pages.size()));
    std::vector<uint32_t> dataSlots;
    for (uint32_t i = 0; i < pages.size(); ++i) {
        writer.PointHere(slots + 4 * i);
        writer.U32(pages[i].flags);
        writer.U32(pages[i].mipCount);
        writer.U32(static_cast<uint32_t>(pages[i].data.size()));
        // Width and height are 16-bit values in 32-bit words; the upper halves are zeros.
        writer.U32(pages[i].width);
        writer.U32(pages[i].height);
        writer.U32(pages[i].groupPage);
        // A page without data in the file has offset 0 and size 0.
        dataSlots.push_back(writer.Reserve());
    }
    for (uint32_t i = 0; i < pages.size(); ++i) {
        if (pages[i].data.empty()) continue;
        writer.Align(4);
        writer.PointHere(dataSlots[i]);
        writer.Bytes(pages[i].data);
    }
}

void CheckTxtr(ImageChecker& checker, const ChunkView& chunk)
{
    uint32_t count = checker.Count(chunk.data, 4, "count");
    checker.facts.texturePageCount = count;
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t page = checker.RecordRef(chunk.data + 4 + 4 * i, txtrRecordSize, Format("page %u", i));
        ImageChecker::Record record(checker, "page", i);
        uint32_t size = checker.U32(page + 8, "data size");
        if (checker.OptionalRecordRef(page + 24, size, "image data") != 0 && size < formatTagSize) {
            checker.Fail(page + 8, "data size", Format("%u bytes are too few to tell the image's format", size));
        }
    }
}

}  // namespace

const ChunkKind chunkTxtr = {
    "TXTR",
    4,
    [](const Game& game) { return !game.texturePages.empty(); },
    WriteTxtr,
    CheckTxtr,
    nullptr,
};

}  // namespace datafile
