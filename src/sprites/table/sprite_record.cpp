// The SPRT record reader: the fixed head, the extended header of the newer records, and the
// payload of each kind, read in place in the data image. Every count, size and offset is checked
// before use; whether the frames' entries are TPAG entries is checked once both chunks are read
// (sprite_table.cpp).
#include "core/consoles/console.h"
#include "core/data_image/game_header.h"
#include "gfx/textures/textured_quads.h"
#include "sprites/skeletons/skeleton_sprite.h"
#include "sprites/table/nine_slice.h"
#include "sprites/table/sprite.h"
#include "sprites/table/sprite_chunks.h"
#include "sprites/table/sprite_sequence.h"
#include "sprites/vectors/vector_data.h"

#include <cmath>
#include <cstdio>
#include <string>

namespace {

constexpr uint32_t RecordHead = 60;
constexpr int32_t ExtendedMarker = -1;
constexpr uint32_t NineSliceWords = 10;

bool Flag(const DataImageReader& reader, uint32_t at, const char* field) { return reader.U32(at, field) != 0; }

int32_t NonNegative(const DataImageReader& reader, uint32_t at, const char* field)
{
    const int32_t value = reader.I32(at, field);
    if (value < 0) reader.Fail(at, field, "%d is negative", value);
    return value;
}

uint64_t SaturatingProduct(uint64_t a, uint64_t b)
{
    uint64_t product = 0;
    return __builtin_mul_overflow(a, b, &product) ? UINT64_MAX : product;
}

// Printed for a skeleton record the kit could not complete, with the kit's reason.
void ReportSkeleton(const char* spriteName, const std::string& reason)
{
    const std::string rule(77, '!');
    DebugConsolePrintf("%s\n%s\n", rule.c_str(), rule.c_str());
    DebugConsolePrintf("Spine Error Detected: %s - %s\n", spriteName, reason.c_str());
    DebugConsolePrintf("%s\n%s\n", rule.c_str(), rule.c_str());
}

}  // namespace

void CSprite::LoadFromRecord(const DataImageReader& reader, uint32_t record, uint32_t slot)
{
    Free();
    index = int32_t(slot);
    const int32_t frames = ReadHead(reader, record);
    if (frames != ExtendedMarker) {
        kind = SpriteKind_Bitmap;
        frameCount = frames;
        ReadBitmapPayload(reader, record + RecordHead, NewRuntime && frames == 0);
        return;
    }
    const ExtendedHeader header = ReadExtendedHeader(reader, record);
    frameCount = 0;
    if (kind == SpriteKind_Vector) {
        ReadVectorPayload(reader, header.payload);
    } else if (kind == SpriteKind_Skeletal) {
        ReadSkeletonPayload(reader, header.payload);
        if (!skeleton->IsValid()) ReportSkeleton(reader.Text(record, "name"), skeleton->ErrorText());
    } else {
        ReadBitmapPayload(reader, header.payload, NewRuntime);
    }
    if (header.sequence != 0) {
        ReadSequence(reader, header.sequence);
        Sprite_NoteSequence(int32_t(slot), header.sequence);
    }
    if (header.nineSlice != 0) ReadNineSlice(reader, header.nineSlice);
}

// The fields every record has; the frame count field, -1 for the extended header.
int32_t CSprite::ReadHead(const DataImageReader& reader, uint32_t record)
{
    reader.NeedInChunk(record, RecordHead, "sprite record");
    reader.Text(record, "name");
    width = NonNegative(reader, record + 4, "width");
    height = NonNegative(reader, record + 8, "height");
    bbox = {float(reader.I32(record + 12, "bounding box left")), float(reader.I32(record + 24, "bounding box top")),
        float(reader.I32(record + 16, "bounding box right")), float(reader.I32(record + 20, "bounding box bottom"))};
    transparent = Flag(reader, record + 28, "transparent");
    smooth = Flag(reader, record + 32, "smooth");
    preload = Flag(reader, record + 36, "preload");
    bboxMode = reader.I32(record + 40, "bounding-box mode");
    const int32_t collisionKind = reader.I32(record + 44, "collision kind");
    precise = collisionKind == 1;
    rotatedRectangle = collisionKind == 2;
    originX = reader.I32(record + 48, "origin x");
    originY = reader.I32(record + 52, "origin y");
    const int32_t frames = reader.I32(record + 56, "frame count");
    if (frames < ExtendedMarker) reader.Fail(record + 56, "frame count", "%d is negative", frames);
    return frames;
}

// The kind, and under runtime generation 2 the playback fields and, by header version, where the
// sequence and nine-slice records lie; the payload follows the fields the version has.
CSprite::ExtendedHeader CSprite::ReadExtendedHeader(const DataImageReader& reader, uint32_t record)
{
    const int32_t version = reader.I32(record + 60, "header version");
    kind = reader.I32(record + 64, "kind");
    if (!NewRuntime) return {record + 68, 0, 0};
    playbackSpeed = reader.Read<float>(record + 68, "playback speed");
    playbackSpeedType = reader.I32(record + 72, "playback speed type");
    return {record + (version <= 1 ? 76u : version == 2 ? 80u : 84u), version > 1 ? reader.U32(record + 76, "sequence") : 0,
        version > 2 ? reader.U32(record + 80, "nine-slice") : 0};
}

void CSprite::ReadBitmapPayload(const DataImageReader& reader, uint32_t at, bool countInPayload)
{
    if (countInPayload) {
        frameCount = int32_t(reader.Count(at, 4, "frame count"));
        at += 4;
    }
    at = ReadEntries(reader, at, uint32_t(frameCount));
    dataMaskCount = NonNegative(reader, at, "mask count");
    const uint64_t maskBytes = uint64_t(height) * ((uint64_t(width) + 7) >> 3);
    reader.NeedInChunk(at + 4, SaturatingProduct(uint64_t(dataMaskCount), maskBytes), "masks");
    if (dataMaskCount > 0) {
        dataMasks = reader.Image() + at + 4;
        perFrameMasks = dataMaskCount == frameCount;
    }
    ComputeRadius();
}

// Each entry lies in the image; that it is one of TPAG's is checked once TPAG is known too.
uint32_t CSprite::ReadEntries(const DataImageReader& reader, uint32_t at, uint32_t count)
{
    reader.NeedInChunk(at, 4 * uint64_t(count), "frames");
    if (count == 0) return at;
    entries = new TexturePageEntry*[count]();
    entryCount = int32_t(count);
    for (uint32_t i = 0; i < count; ++i) {
        char field[32];
        std::snprintf(field, sizeof field, "frame %u", i);
        const uint32_t entry = reader.U32(at + 4 * i, field);
        if (entry == 0) continue;
        reader.Need(entry, sizeof(TexturePageEntry), field);
        if (entry % alignof(TexturePageEntry) != 0) reader.Fail(at + 4 * i, field, "0x%x is odd", entry);
        entries[i] = reinterpret_cast<TexturePageEntry*>(reader.Image() + entry);
        Sprite_NoteFrameEntry(index, at + 4 * i, entry);
    }
    return at + 4 * count;
}

// The texts are handed to the kit, which unscrambles copies of them: the image stays as read. A
// text the kit refuses leaves the record incomplete and loading goes on; a block that leaves the
// chunk fails the read like any other field.
void CSprite::ReadSkeletonPayload(const DataImageReader& reader, uint32_t at)
{
    const uint32_t count = reader.Count(at, 4, "entry count");
    const uint32_t header = ReadEntries(reader, at + 4, count);
    const uint32_t version = reader.U32(header, "skeleton version");
    const uint32_t jsonLength = reader.U32(header + 8, "skeleton length");
    const uint32_t atlasLength = reader.U32(header + 12, "atlas length");
    const uint64_t texts = uint64_t(jsonLength) + atlasLength;
    const uint32_t textStart = header + (version <= 1 ? 28 : 20);
    reader.NeedInChunk(header, (version <= 1 ? 28 : 20) + texts, "skeleton texts");
    frameCount = SpriteSkeletonFrameCount;
    skeleton = new CSkeletonSprite;
    const uint8_t* bytes = reader.Image() + textStart;
    if (version <= 1) {
        skeleton->InitFromData(bytes, jsonLength, atlasLength, reader.I32(header + 16, "spare word"),
            reader.I32(header + 20, "page width"), reader.I32(header + 24, "page height"), this);
        return;
    }
    const uint32_t pageCount = reader.U32(header + 16, "page count");
    const uint64_t records = uint64_t(textStart) + texts;
    reader.NeedInChunk(uint32_t(records), 12 * uint64_t(pageCount), "skeleton page records");
    std::vector<SkeletonPageRecord> pages(pageCount);
    for (uint32_t i = 0; i < pageCount; ++i) {
        const uint32_t record = uint32_t(records) + 12 * i;
        pages[i] = {reader.I32(record, "page width"), reader.I32(record + 4, "page height"), reader.I32(record + 8, "spare word"),
            i < uint32_t(entryCount) ? entries[i] : nullptr};
    }
    skeleton->InitFromDataPages(bytes, jsonLength, atlasLength, pages);
}

// The wrapper's version decides only whether entries follow; the payload after it carries its own.
void CSprite::ReadVectorPayload(const DataImageReader& reader, uint32_t at)
{
    vectorFromData = true;
    uint32_t payload = at + 4;
    if (reader.U32(at, "vector version") >= 8) payload = ReadEntries(reader, at + 8, reader.Count(at + 4, 4, "entry count"));
    reader.NeedInChunk(payload, 0, "vector payload");
    VectorFault fault;
    const uint32_t end = reader.Chunk().End();
    if (!LoadVectorData(reader.Image() + payload, end - payload, originX, originY, &fault)) {
        reader.Fail(payload + fault.offset, fault.field, "%s", fault.message);
    }
}

// The sequence's head, behind one word, for the origin; the whole record is read after the walk
// (Sprite_ReadSequences).
void CSprite::ReadSequence(const DataImageReader& reader, uint32_t at)
{
    float headOriginX = 0;
    float headOriginY = 0;
    SpriteSequence_Read(reader, at, sequence, headOriginX, headOriginY);
    originX = int32_t(headOriginX);
    originY = int32_t(headOriginY);
    ComputeRadius();
}

void CSprite::ReadNineSlice(const DataImageReader& reader, uint32_t at)
{
    reader.NeedInChunk(at, 4 * NineSliceWords, "nine-slice");
    auto* settings = new CNineSliceData();
    settings->left = reader.I32(at, "nine-slice left");
    settings->top = reader.I32(at + 4, "nine-slice top");
    settings->right = reader.I32(at + 8, "nine-slice right");
    settings->bottom = reader.I32(at + 12, "nine-slice bottom");
    settings->enabled = reader.U32(at + 16, "nine-slice enabled") != 0;
    for (uint32_t i = 0; i < NineSliceTileModes; ++i) settings->tileModes[i] = reader.I32(at + 20 + 4 * i, "nine-slice tile mode");
    SetNineSlice(settings);
}
