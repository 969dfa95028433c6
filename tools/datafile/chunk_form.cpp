// The FORM container: "FORM", the u32 size of everything after it, then chunks of {tag, u32
// length, data}, each starting right after the previous one. Holds the order in which the
// builder writes the chunks and the validator's walk over them.
#include "datafile/chunks.h"
#include "datafile/validator.h"
#include "datafile/writer.h"

#include <algorithm>
#include <cctype>
#include <stdexcept>

namespace datafile {

namespace {

constexpr uint32_t headerSize = 8;

// File order. GEN8 comes first: the first load pass reads VARI with the layout GEN8's version
// chooses. TPAG precedes TXTR, which rewrites the entries of the TPAG list read before it, and
// SCPT precedes FUNC, whose names are looked up among the scripts; BGND precedes ROOM, whose
// stretched background slots read the backgrounds' sizes. Chunks that name texture-page entries
// (EMBI among them) precede TPAG, which fills in those references as it is written.
const ChunkKind* const chunkOrder[] = {
    &chunkGen8, &chunkStrg, &chunkOptn, &chunkAgrp, &chunkSond, &chunkAudo, &chunkLang, &chunkExtn, &chunkScpt,
    &chunkGlob, &chunkCode, &chunkVari, &chunkFunc, &chunkVlen, &chunkFeat, &chunkObjt, &chunkAcrv, &chunkSprt, &chunkBgnd,
    &chunkRoom, &chunkPath, &chunkFont, &chunkEmbi, &chunkTpag, &chunkTgin,
    &chunkTxtr, &chunkShdr, &chunkFeds, &chunkSeqn, &chunkTmln, &chunkTags,
};

struct OrderRule {
    const char* earlier;
    const char* later;
    const char* reason;
};

const OrderRule orderRules[] = {
    {"GEN8", "VARI", "the header's format version chooses the layout VARI is read with"},
    {"TPAG", "TXTR", "TXTR rewrites the entries of the TPAG list read before it"},
    {"SCPT", "FUNC", "FUNC names are looked up among the scripts read before it"},
    {"BGND", "ROOM", "stretched background slots of ROOM read the sizes of the backgrounds read before it"},
    {"TGIN", "TXTR", "TXTR ties its pages to the texture groups read before it"},
};

void WriteChunk(ImageWriter& writer, const Game& game, const ChunkKind& kind)
{
    if (!kind.present(game)) return;
    writer.BeginChunk(kind.tag, kind.dataAlignment);
    kind.write(writer, game);
    writer.EndChunk();
}

// The chunks in file order, but `last` (when given) after all the others.
void WriteChunks(ImageWriter& writer, const Game& game, const ChunkKind* last = nullptr)
{
    writer.Bytes({reinterpret_cast<const uint8_t*>("FORM"), 4});
    writer.U32(0);
    for (const ChunkKind* kind : chunkOrder) {
        if (kind != last) WriteChunk(writer, game, *kind);
    }
    if (last) WriteChunk(writer, game, *last);
    writer.Patch(4, writer.Position() - headerSize);
}

std::string TagText(const uint8_t* tag)
{
    std::string text;
    for (int i = 0; i < 4; ++i) text += std::isprint(tag[i]) ? std::string(1, static_cast<char>(tag[i])) : Format("\\x%02x", tag[i]);
    return text;
}

const ChunkKind* KindOf(std::string_view tag)
{
    for (const ChunkKind* kind : chunkOrder) {
        if (tag == kind->tag) return kind;
    }
    return nullptr;
}

void CheckFormHeader(ImageChecker& checker, std::span<const uint8_t> image)
{
    if (image.size() < headerSize) checker.Fail(0, "header", Format("the file has %zu bytes, fewer than the FORM header's 8", image.size()));
    if (image.size() > UINT32_MAX) checker.Fail(0, "header", Format("the file has %zu bytes; offsets reach only 4 GiB", image.size()));
    std::string tag = TagText(image.data());
    if (tag == "MROF") checker.Fail(0, "tag", "the file is big-endian; only little-endian files are read");
    if (tag != "FORM") checker.Fail(0, "tag", "is \"" + tag + "\", not \"FORM\"");
    uint32_t size = LittleEndian_Read<uint32_t>(image.data() + 4);
    if (size != image.size() - headerSize) {
        checker.Fail(4, "size", Format("is %u, but %zu bytes follow the header", size, image.size() - headerSize));
    }
}

// The chunks of a file, zero-length ones left out as the loader skips them.
std::vector<ChunkView> WalkContainer(ImageChecker& checker, std::span<const uint8_t> image)
{
    CheckFormHeader(checker, image);
    std::vector<ChunkView> chunks;
    uint32_t size = static_cast<uint32_t>(image.size());
    for (uint32_t at = headerSize; at < size;) {
        if (size - at < 8) {
            checker.EnterChunk(ChunkView{"FORM"});
            checker.Fail(at, "chunk header", Format("%u bytes are left, fewer than a chunk header's 8", size - at));
        }
        ChunkView chunk{TagText(image.data() + at), at, at + 8, LittleEndian_Read<uint32_t>(image.data() + at + 4)};
        checker.EnterChunk(chunk);
        if (chunk.length > size - chunk.data) {
            checker.Fail(at + 4, "length", Format("%u exceeds the file (%u bytes left)", chunk.length, size - chunk.data));
        }
        if (chunk.length > 0) chunks.push_back(chunk);
        at = chunk.End();
    }
    return chunks;
}

void CheckTags(ImageChecker& checker, const std::vector<ChunkView>& chunks)
{
    for (size_t i = 0; i < chunks.size(); ++i) {
        checker.EnterChunk(chunks[i]);
        if (!KindOf(chunks[i].tag)) checker.Fail(chunks[i].header, "tag", "is not a chunk this validator knows");
        for (size_t j = 0; j < i; ++j) {
            if (chunks[j].tag == chunks[i].tag) checker.Fail(chunks[i].header, "tag", Format("appears a second time (first at 0x%x)", chunks[j].header));
        }
    }
    auto find = [&](std::string_view tag) {
        return std::find_if(chunks.begin(), chunks.end(), [&](const ChunkView& chunk) { return chunk.tag == tag; });
    };
    for (const OrderRule& rule : orderRules) {
        auto earlier = find(rule.earlier);
        auto later = find(rule.later);
        if (earlier != chunks.end() && later != chunks.end() && later < earlier) {
            checker.EnterChunk(*later);
            checker.Fail(later->header, "tag", Format("comes before %s, but %s", rule.earlier, rule.reason));
        }
    }
    if (find("GEN8") == chunks.end()) {
        checker.EnterChunk(ChunkView{"FORM"});
        checker.Fail(headerSize, "chunks", "the file has no GEN8 header chunk");
    }
}

void CheckChunks(ImageChecker& checker, const std::vector<ChunkView>& chunks)
{
    // The header goes first: other layouts depend on its format version.
    std::vector<const ChunkView*> order;
    for (const ChunkView& chunk : chunks) order.push_back(&chunk);
    std::stable_partition(order.begin(), order.end(), [](const ChunkView* chunk) { return chunk->tag == "GEN8"; });
    for (const ChunkView* chunk : order) {
        checker.EnterChunk(*chunk);
        KindOf(chunk->tag)->check(checker, *chunk);
    }
    for (const ChunkKind* kind : chunkOrder) {
        if (kind->checkLinks) kind->checkLinks(checker);
    }
}

}  // namespace

std::vector<uint8_t> WriteDataFile(const Game& game)
{
    std::vector<uint8_t> image = WriteDataFileWithChunkLast(game, "");
    if (std::optional<DataFileFault> fault = ValidateDataFile(image)) throw std::invalid_argument(fault->Message());
    return image;
}

std::vector<uint8_t> WriteDataFileWithChunkLast(const Game& game, std::string_view tag)
{
    const ChunkKind* last = KindOf(tag);
    // STRG comes second but holds texts met in every chunk: a first pass learns them all.
    ImageWriter survey(game.strings);
    WriteChunks(survey, game, last);
    ImageWriter writer(survey.Texts());
    WriteChunks(writer, game, last);
    return writer.Finish();
}

std::optional<DataFileFault> ValidateDataFile(std::span<const uint8_t> image)
{
    ImageChecker checker(image);
    try {
        std::vector<ChunkView> chunks = WalkContainer(checker, image);
        checker.SetChunks(chunks);
        CheckTags(checker, chunks);
        CheckChunks(checker, chunks);
    } catch (const FaultFound& found) {
        return found.fault;
    }
    return std::nullopt;
}

std::optional<ChunkLocation> FindChunk(std::span<const uint8_t> image, std::string_view tag)
{
    ImageChecker checker(image);
    try {
        for (const ChunkView& chunk : WalkContainer(checker, image)) {
            if (chunk.tag == tag) return ChunkLocation{chunk.header, chunk.data, chunk.length};
        }
    } catch (const FaultFound&) {
    }
    return std::nullopt;
}

}  // namespace datafile
