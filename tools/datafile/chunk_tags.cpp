// TAGS: the asset tags, {u32 version; u32 tag count; tag text offsets; u32 asset count; asset
// record offsets}, each record {u32 key; u32 tag count; tag text offsets}. A key is (type << 24) |
// index, with types 0..12; scripts are keyed by their id.
#include "datafile/chunks.h"

namespace datafile {

namespace {

constexpr uint32_t recordHeaderSize = 8;  // key and tag count
constexpr uint32_t lastAssetType = 12;

// A NUL-ended text with a length word before it, as the string table stores its texts, but of its own.
uint32_t WriteCopiedText(ImageWriter& writer, const std::string& text)
{
    writer.U32(static_cast<uint32_t>(text.size()));
    const uint32_t at = writer.Position();
    writer.Bytes(std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
    writer.U8(0);
    writer.Align(4);
    return at;
}

void WriteTags(ImageWriter& writer, const Game& game)
{
    const Tags& tags = *game.tags;
    writer.U32(tags.version);
    writer.U32(static_cast<uint32_t>(tags.tags.size()));
    for (const std::string& tag : tags.tags) writer.TextRef(tag);
    const uint32_t slots = writer.List(static_cast<uint32_t>(tags.assets.size()));
    WriteRecords(writer, slots, tags.assets, [](ImageWriter& out, const AssetTags& asset) {
        out.U32(asset.key);
        out.U32(static_cast<uint32_t>(asset.tags.size() + asset.copiedTags.size()));
        for (const std::string& tag : asset.tags) out.TextRef(tag);
        std::vector<uint32_t> copies;
        for (size_t i = 0; i < asset.copiedTags.size(); ++i) copies.push_back(out.Reserve());
        for (size_t i = 0; i < asset.copiedTags.size(); ++i) out.Patch(copies[i], WriteCopiedText(out, asset.copiedTags[i]));
    });
}

void CheckTagsChunk(ImageChecker& checker, const ChunkView& chunk)
{
    // The runner reads nothing past a version other than 1, and says so on its console.
    if (checker.U32(chunk.data, "version") != 1) return;
    const uint32_t tagCount = checker.Count(chunk.data + 4, 4, "tag count");
    for (uint32_t i = 0; i < tagCount; ++i) checker.TextRef(chunk.data + 8 + 4 * i, Format("tag %u", i));
    const uint32_t list = chunk.data + 8 + 4 * tagCount;
    const uint32_t count = checker.Count(list, 4, "asset count");
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t record = checker.RecordRef(list + 4 + 4 * i, recordHeaderSize, Format("asset %u", i));
        ImageChecker::Record scope(checker, "asset", i);
        const uint32_t key = checker.U32(record, "key");
        if ((key >> 24) > lastAssetType) checker.Fail(record, "key", Format("type %u is not an asset type", key >> 24));
        const uint32_t tags = checker.Count(record + 4, 4, "tag count");
        checker.ClaimRecord("asset", record, recordHeaderSize + 4 * tags, "asset record");
        for (uint32_t t = 0; t < tags; ++t) checker.TextRef(record + recordHeaderSize + 4 * t, Format("tag %u", t));
    }
}

}  // namespace

const ChunkKind chunkTags = {
    "TAGS",
    4,
    [](const Game& game) { return game.tags.has_value(); },
    WriteTags,
    CheckTagsChunk,
    nullptr,
};

}  // namespace datafile
