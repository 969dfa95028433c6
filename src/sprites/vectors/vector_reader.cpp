// The vector payload reader and the release of what it made. The payload is outside input (from
// the data file or a ".kws" file): every count is checked against the bytes left before anything
// is allocated, every index against the array it names, every bound that becomes an integer for
// being finite and within range; a fault refuses the whole payload and frees what was read. Only
// a bitmap item whose image does not decode is kept, without a texture.
#include "core/memory/memory_manager.h"
#include "gfx/textures/texture_table.h"
#include "sprites/table/sprite.h"
#include "sprites/vectors/vector_bitmap.h"
#include "sprites/vectors/vector_cursor.h"
#include "sprites/vectors/vector_data.h"

#include <cmath>
#include <cstring>

namespace {

// Top bit of the payload's first word. When it is set, a version word follows and the other 31
// bits are the length of the jpeg tables: 0x80000010 means 16 bytes of tables, with the version
// read before them.
constexpr uint32_t VersionMarker = 0x80000000u;
constexpr float kReaderTwipsToPixels = 0.05f;
constexpr int32_t MaxMaskSide = 16384;
// The masks of one sprite together: a few bytes of runs may describe a large clear mask.
constexpr uint64_t MaxMaskBytes = uint64_t{64} << 20;

// jpegTables points into the payload and is not owned, so the header is good only while the
// payload is.
struct PayloadHeader {
    int32_t version;
    const uint8_t* jpegTables;
    uint32_t jpegTablesLength;
};

// Nine floats are read but only six are kept: two rows of two factors and a translation, which
// goes to m[12] and m[13]. The last three must still be read, or every later field would be taken
// from the wrong place.
Matrix ReadMatrix(VectorCursor& in, const char* field)
{
    float v[9];
    for (float& value : v) value = in.F32(field);
    Matrix m;
    Matrix_SetIdentity(&m);
    m.m[0] = v[0];
    m.m[4] = v[1];
    m.m[12] = v[2];
    m.m[1] = v[3];
    m.m[5] = v[4];
    m.m[13] = v[5];
    return m;
}

// -1 passes as "no entry", so with a count of 0 it is the only value accepted. The caller takes
// the position before reading the index, so that a refusal points at the index itself.
void CheckIndex(uint32_t at, int32_t index, int32_t count, const char* field)
{
    if (index < -1 || index >= count) VectorCursor::Refuse(at, field, "%d is outside -1..%d", index, count - 1);
}

std::vector<VectorPoint> ReadPoints(VectorCursor& in, uint32_t count, const char* field)
{
    // Allocates on the count as given, so the caller must have checked it against the bytes left
    // first.
    std::vector<VectorPoint> points(count);
    // A braced list is evaluated left to right, which puts the first float in the first member.
    for (VectorPoint& point : points) point = {in.F32(field), in.F32(field)};
    return points;
}

uint16_t ReadIndex(VectorCursor& in, uint32_t limit, const char* field)
{
    const uint32_t at = in.At();
    // An index takes a whole word but only its low 16 bits count, and the limit is tested on
    // those: 0x00010003 is read as 3.
    const auto index = uint16_t(in.U32(field) & 0xFFFF);
    if (index >= limit) VectorCursor::Refuse(at, field, "%u is not below %u", index, limit);
    return index;
}

std::vector<VectorTriangle> ReadTriangles(VectorCursor& in, uint32_t count, uint32_t vertices, const char* field)
{
    std::vector<VectorTriangle> triangles(count);
    for (VectorTriangle& t : triangles) {
        t.a = ReadIndex(in, vertices, field);
        t.b = ReadIndex(in, vertices, field);
        t.c = ReadIndex(in, vertices, field);
    }
    return triangles;
}

std::vector<VectorEdge> ReadEdges(VectorCursor& in, uint32_t count, uint32_t limit, const char* field)
{
    std::vector<VectorEdge> edges(count);
    for (VectorEdge& edge : edges) {
        edge.a = ReadIndex(in, limit, field);
        edge.b = ReadIndex(in, limit, field);
    }
    return edges;
}

// The group's fills and line colours must be complete before this is called, since the two style
// indices are checked against their sizes. All the counts come first, then the arrays in the same
// order.
VectorSubshape ReadSubshape(VectorCursor& in, int32_t version, const VectorStyleGroup& group)
{
    VectorSubshape shape;
    shape.unused = in.I32("subshape");
    uint32_t at = in.At();
    shape.fillStyle = in.I32("fill style index");
    CheckIndex(at, shape.fillStyle, int32_t(group.fills.size()), "fill style index");
    at = in.At();
    shape.lineStyle = in.I32("line style index");
    CheckIndex(at, shape.lineStyle, int32_t(group.lineColours.size()), "line style index");
    const uint32_t v = in.U32("fill vertex count"), p = in.U32("index pair count"), t = in.U32("fill triangle count"),
                   lv = in.U32("line vertex count"), lt = in.U32("line triangle count");
    // These stay 0 for versions that do not store them, and the reads below then take no bytes and
    // leave the arrays empty.
    uint32_t fe = 0, fo = 0, le = 0, lo = 0;
    if (version >= 5) fe = in.U32("fill fringe edge count"), fo = in.U32("fill fringe offset count");
    if (version >= 6) le = in.U32("line fringe edge count"), lo = in.U32("line fringe offset count");
    // Every element is whole words: refuse a count the bytes left cannot hold before allocating.
    const uint64_t words64 = 2ull * v + 2ull * p + 3ull * t + 2ull * lv + 3ull * lt + 2ull * fe + 2ull * fo + 2ull * le + 2ull * lo;
    // The sum is made in 64 bits, so nine large 32-bit counts cannot wrap to a small one. Three
    // fill vertices and one triangle alone make 2 * 3 + 3 * 1 = 9 words, or 36 bytes.
    in.Need(4 * words64, "subshape arrays");
    shape.fillVertices = ReadPoints(in, v, "fill vertices");
    // The limit 0x10000 lets through every 16-bit value, so these pairs are not tied to the size
    // of an array here.
    shape.indexPairs = ReadEdges(in, p, 0x10000, "index pairs");
    shape.fillTriangles = ReadTriangles(in, t, v, "fill triangles");
    shape.lineVertices = ReadPoints(in, lv, "line vertices");
    shape.lineTriangles = ReadTriangles(in, lt, lv, "line triangles");
    // One edge index must be good for both the vertices and the offsets, hence the smaller count.
    // The offsets are read after the edges, so their count is used rather than the array's size.
    shape.fillFringeEdges = ReadEdges(in, fe, std::min(v, fo), "fill fringe edges");
    shape.fillFringeOffsets = ReadPoints(in, fo, "fill fringe offsets");
    shape.lineFringeEdges = ReadEdges(in, le, std::min(lv, lo), "line fringe edges");
    shape.lineFringeOffsets = ReadPoints(in, lo, "line fringe offsets");
    return shape;
}

// What the items read so far share: the header, the texture-page entries the payload may name
// (a ".kws" file's sprite has none) and the items before the one being read.
struct VectorReadContext {
    VectorCursor& in;
    PayloadHeader header;
    int32_t entryCount;
    // Already at full size while being filled; only the first itemsRead entries hold data.
    std::vector<VectorItem>& items;
    int32_t itemsRead;
};

// Bakes the ramp into a texture through VectorGradient_Lookup. Other gradient kinds get no
// texture.
void BuildRampTexture(VectorFill& fill)
{
    if (fill.gradientKind != VectorGradient_Linear && fill.gradientKind != VectorGradient_Radial) return;
    const bool radial = fill.gradientKind == VectorGradient_Radial;
    // Linear: one texel for each position 0..255. Radial: a square with its centre at texel (31,
    // 31).
    const int32_t w = radial ? 64 : 256, h = radial ? 64 : 1;
    std::vector<uint32_t> texels(size_t(w) * size_t(h));
    for (int32_t r = 0; r < h; ++r) {
        for (int32_t c = 0; c < w; ++c) {
            int32_t position = c;
            // Distance from the centre, scaled so that 31 texels make 255: column 62 of row 31
            // gives 255. The corner (63, 63) gives about 372, which the lookup clamps to 255.
            if (radial) position = int32_t(std::sqrt(float((c - 31) * (c - 31) + (r - 31) * (r - 31))) / 31.0f * 255.0f);
            texels[size_t(r) * size_t(w) + size_t(c)] = VectorGradient_Lookup(fill, position);
        }
    }
    fill.rampTexture = GR_Texture_CreateFromData(w, h, reinterpret_cast<const uint8_t*>(texels.data()), uint32_t(texels.size() * 4));
}

// The type word decides what follows. For a type other than the three handled here nothing more is
// read.
VectorFill ReadFill(VectorReadContext& c)
{
    VectorCursor& in = c.in;
    VectorFill fill;
    fill.type = in.I32("fill type");
    if (fill.type == VectorFill_Solid) {
        fill.colour = in.U32("fill colour");
    } else if (fill.type == VectorFill_Gradient) {
        fill.gradientKind = in.I32("gradient kind");
        // From version 8 a gradient also names a texture-page entry; a sprite with no entries can
        // only give -1.
        if (c.header.version >= 8) {
            const uint32_t at = in.At();
            fill.entryIndex = in.I32("gradient entry");
            CheckIndex(at, fill.entryIndex, c.entryCount, "gradient entry");
        }
        fill.matrix = ReadMatrix(in, "gradient matrix");
        // 8 is the size of one entry, a ratio word and a colour word.
        const uint32_t count = in.Count(8, "ramp entry count");
        fill.ramp.resize(count);
        for (VectorRampEntry& entry : fill.ramp) {
            // Kept to the range of positions the lookup works with: a stored 300 becomes 255.
            entry.ratio = std::clamp(in.I32("ramp ratio"), 0, 255);
            entry.colour = in.U32("ramp colour");
        }
        // Needs the whole ramp. It is also the last step, so no refusal can come between making
        // the texture and storing the fill in its group, where FreeVectorData finds it.
        BuildRampTexture(fill);
    } else if (fill.type == VectorFill_Bitmap) {
        fill.bitmapKind = in.I32("bitmap fill kind");
        fill.bitmapId = in.I32("bitmap character id");
        fill.matrix = ReadMatrix(in, "bitmap fill matrix");
        // The first earlier item with the same character id wins. An item that comes later in the
        // payload is not found, and bitmapItem then keeps its initial value.
        for (int32_t i = 0; i < c.itemsRead; ++i) {
            if (c.items[size_t(i)].characterId != fill.bitmapId) continue;
            fill.bitmapItem = i;
            break;
        }
    }
    return fill;
}

void ReadShape(VectorReadContext& c, VectorItem& item)
{
    VectorCursor& in = c.in;
    for (int32_t& bound : item.bounds) bound = in.I32("shape bounds");
    // The smallest group is its three count words, 12 bytes.
    const uint32_t groups = in.Count(12, "style group count");
    item.groups.resize(groups);
    for (VectorStyleGroup& group : item.groups) {
        const uint32_t fills = in.Count(4, "fill style count");
        const uint32_t lines = in.Count(4, "line style count");
        // The smallest subshape is eight words, 32 bytes: the unused word, two style indices and
        // five counts.
        const uint32_t subshapes = in.Count(32, "subshape count");
        group.fills.reserve(fills);
        for (uint32_t i = 0; i < fills; ++i) group.fills.push_back(ReadFill(c));
        // The count was checked before the fills were read; they have used up bytes since, so the
        // room is checked again before allocating.
        in.Need(4ull * lines, "line colours");
        group.lineColours.resize(lines);
        for (uint32_t& colour : group.lineColours) colour = in.U32("line colour");
        group.subshapes.reserve(subshapes);
        // Comes after the fills and line colours because ReadSubshape checks its indices against
        // this group.
        for (uint32_t i = 0; i < subshapes; ++i) group.subshapes.push_back(ReadSubshape(in, c.header.version, group));
    }
}

// From version 8 a bitmap is only the index of a texture-page entry. Earlier versions carry the
// image data in the payload.
void ReadBitmap(VectorReadContext& c, VectorItem& item)
{
    VectorCursor& in = c.in;
    item.bitmapKind = in.I32("bitmap kind");
    item.width = in.I32("bitmap width");
    item.height = in.I32("bitmap height");
    if (c.header.version >= 8) {
        const uint32_t at = in.At();
        item.entryIndex = in.I32("bitmap entry");
        CheckIndex(at, item.entryIndex, c.entryCount, "bitmap entry");
        return;
    }
    // Held in 64 bits so that the sum of the three lengths cannot wrap: two lengths of 0x80000000
    // would add up to 0 in 32 bits.
    const uint64_t image = in.U32("image length");
    const uint64_t alpha = in.U32("alpha length");
    const uint64_t table = in.U32("colour table length");
    const uint8_t* blob = in.Blob(image + alpha + table, "bitmap data");
    // The image, alpha and colour table lie back to back in the blob, so each part starts where
    // the one before ends.
    const VectorBitmapSource source{blob, uint32_t(image), blob + image, uint32_t(alpha), blob + image + alpha,
        uint32_t(table), c.header.jpegTables, c.header.jpegTablesLength};
    VectorBitmap_Decode(item, source);
}

VectorPlacement ReadPlacement(VectorCursor& in, int32_t itemCount)
{
    VectorPlacement p;
    p.characterId = in.I32("character id");
    const uint32_t at = in.At();
    p.item = in.I32("item index");
    // With character id 0 the item index is not checked, so users of a placement must test the id
    // before following item.
    if (p.characterId != 0 && (p.item < 0 || p.item >= itemCount)) {
        VectorCursor::Refuse(at, "item index", "%d is outside 0..%d", p.item, itemCount - 1);
    }
    p.depth = in.I32("depth");
    p.clipDepth = in.I32("clip depth");
    // Stored for colour bytes 2, 1, 0 and alpha.
    for (int32_t byte : {2, 1, 0, 3}) p.multipliers[byte] = in.I32("colour multiplier");
    for (int32_t byte : {2, 1, 0, 3}) p.offsets[byte] = in.I32("colour offset");
    // The fringe offsets are the colour offsets with byte 0 cleared, so the copy must follow the
    // loop that fills them and precede the clearing.
    std::memcpy(p.fringeOffsets, p.offsets, sizeof p.offsets);
    p.fringeOffsets[0] = 0;
    for (float& bound : p.bounds) bound = in.F32("placement bounds") * kReaderTwipsToPixels;
    p.matrix = ReadMatrix(in, "placement matrix");
    return p;
}

// Bounds in twips read as pixels: xMin, xMax, yMin, yMax.
void ReadBounds(VectorCursor& in, float& xMin, float& xMax, float& yMin, float& yMax, const char* field)
{
    // Both x bounds come before the y bounds. Bounded rather than F32, because the timeline's
    // maxima are later cast to integers.
    xMin = in.Bounded(field, kReaderTwipsToPixels);
    xMax = in.Bounded(field, kReaderTwipsToPixels);
    yMin = in.Bounded(field, kReaderTwipsToPixels);
    yMax = in.Bounded(field, kReaderTwipsToPixels);
}

// One mask of width x height from runs: a run past the end stops the mask, a short stream leaves
// the rest clear. The leftmost pixel is the high bit of a byte.
uint8_t* MaskFromRuns(const uint8_t* runs, uint32_t length, int32_t width, int32_t height)
{
    // Rows are padded to whole bytes: a width of 10 takes 2 bytes.
    const int64_t rowBytes = (int64_t(width) + 7) >> 3;
    // The trailing parentheses zero the array, which is what leaves uncovered pixels clear. The
    // caller owns the result.
    auto* bits = new uint8_t[size_t(rowBytes * height)]();
    const int64_t pixels = int64_t(width) * height;
    int64_t k = 0;
    for (uint32_t i = 0; i < length && k < pixels; ++i) {
        // The low seven bits hold the run length less one and the high bit says whether it is set:
        // 0x82 is three set pixels, 0x02 three clear ones.
        const int64_t run = (runs[i] & 0x7F) + 1;
        if (k + run > pixels) break;
        if (runs[i] & 0x80) {
            for (int64_t n = k; n < k + run; ++n) {
                // A run may cross row ends. With width 10, pixel 12 is x 2, y 1: byte 2, bit 0x20.
                // A width of 0 gives no pixels, so the division is not reached.
                const int64_t x = n % width, y = n / width;
                bits[y * rowBytes + (x >> 3)] |= uint8_t(0x80 >> (x & 7));
            }
        }
        k += run;
    }
    return bits;
}

}  // namespace

// Runs still lying in the payload, not a copy. ReadVectorTimeline fills these and
// ApplyVectorLayout uses them within the same LoadVectorData call, while the payload is still
// there.
struct VectorMaskRuns {
    const uint8_t* runs;
    uint32_t length;
};

// Reads items, then the timeline, then applies the layout. The order matters: placements are
// checked against the items, and size, masks and origin change only once the whole payload has
// been accepted. A null payload returns before the old data is freed; fault is written only on a
// refusal.
bool CSprite::LoadVectorData(const uint8_t* payload, uint32_t size, int32_t givenOriginX, int32_t givenOriginY, VectorFault* fault)
{
    if (payload == nullptr) return false;
    FreeVectorData();
    try {
        VectorCursor in(payload, size);
        ReadVectorItems(in);
        std::vector<VectorMaskRuns> runs;
        int32_t maskWidth = 0, maskHeight = 0;
        ReadVectorTimeline(in, runs, maskWidth, maskHeight);
        ApplyVectorLayout(runs, maskWidth, maskHeight, givenOriginX, givenOriginY);
    } catch (const VectorRefusal& refusal) {
        // The items and timeline are stored in the sprite as soon as they are allocated, so a
        // half-read payload is released here along with its textures.
        FreeVectorData();
        if (fault != nullptr) *fault = refusal.fault;
        return false;
    }
    return true;
}

void CSprite::ReadVectorItems(VectorCursor& in)
{
    const uint32_t first = in.U32("jpeg tables length");
    // Without the marker the first word is just the table length and the version is taken as 4.
    PayloadHeader header{4, nullptr, first};
    if (first & VersionMarker) {
        header.jpegTablesLength = first & ~VersionMarker;
        header.version = in.I32("format version");
    }
    header.jpegTables = in.Blob(header.jpegTablesLength, "jpeg tables");
    if (header.jpegTablesLength == 0) header.jpegTables = nullptr;
    const uint32_t count = in.Count(8, "item count");
    // Sized once and not resized while the context refers to it. The count was checked at 8 bytes
    // an item, its type and character id.
    vectorItems = new std::vector<VectorItem>(count);
    VectorReadContext context{in, header, entryCount, *vectorItems, 0};
    for (VectorItem& item : *vectorItems) {
        item.type = in.I32("item type");
        item.characterId = in.I32("character id");
        if (item.type == VectorItem_Shape) ReadShape(context, item);
        if (item.type == VectorItem_Bitmap) ReadBitmap(context, item);
        // Raised only after the item is read, so a bitmap fill cannot match the item it belongs
        // to.
        ++context.itemsRead;
    }
}

void CSprite::ReadVectorTimeline(VectorCursor& in, std::vector<VectorMaskRuns>& runs, int32_t& maskWidth, int32_t& maskHeight)
{
    vectorTimeline = new VectorTimeline();
    VectorTimeline& timeline = *vectorTimeline;
    timeline.unused = in.I32("timeline");
    // The smallest frame is a placement count and four bounds, 20 bytes.
    const uint32_t frames = in.Count(20, "frame count");
    ReadBounds(in, timeline.xMin, timeline.xMax, timeline.yMin, timeline.yMax, "timeline bounds");
    const uint32_t masksAt = in.At();
    const uint32_t maskCount = in.U32("mask count");
    maskWidth = in.I32("mask width");
    maskHeight = in.I32("mask height");
    timeline.frameCount = int32_t(frames);
    timeline.frames.resize(frames);
    const auto itemCount = int32_t(vectorItems->size());
    for (VectorFrame& frame : timeline.frames) {
        // A placement is 25 words, 100 bytes: four for ids and depths, eight for colour, four
        // bounds and nine matrix values.
        const uint32_t placements = in.Count(100, "placement count");
        ReadBounds(in, frame.xMin, frame.xMax, frame.yMin, frame.yMax, "frame bounds");
        frame.placements.reserve(placements);
        for (uint32_t i = 0; i < placements; ++i) frame.placements.push_back(ReadPlacement(in, itemCount));
    }
    // The mask size goes unchecked here because ApplyVectorLayout uses it only when there are
    // runs.
    if (maskCount == 0) return;
    if (maskWidth < 0 || maskHeight < 0 || maskWidth > MaxMaskSide || maskHeight > MaxMaskSide) {
        // The width is the word after the mask count, hence the 4.
        VectorCursor::Refuse(masksAt + 4, "mask size", "%d x %d is outside 0..%d", maskWidth, maskHeight, MaxMaskSide);
    }
    // Each mask has at least its length word, so this bounds the count before runs is resized.
    if (uint64_t(maskCount) * 4 > in.Left()) VectorCursor::Refuse(masksAt, "mask count", "%u is more than the bytes left hold", maskCount);
    const uint64_t maskBytes = uint64_t(maskHeight) * ((uint64_t(maskWidth) + 7) >> 3);
    // The largest mask, 16384 x 16384, takes 32 MiB: two of them just fit and three are refused.
    if (maskBytes * maskCount > MaxMaskBytes) {
        VectorCursor::Refuse(masksAt, "mask count", "%u masks of %d x %d are too large", maskCount, maskWidth, maskHeight);
    }
    runs.resize(maskCount);
    for (VectorMaskRuns& mask : runs) {
        mask.length = in.U32("mask length");
        mask.runs = in.Blob(mask.length, "mask runs");
    }
}

// Size, masks, box, origin, frame count and radius from what was read.
void CSprite::ApplyVectorLayout(const std::vector<VectorMaskRuns>& runs, int32_t maskWidth, int32_t maskHeight,
    int32_t givenOriginX, int32_t givenOriginY)
{
    const VectorTimeline& timeline = *vectorTimeline;
    if (!runs.empty()) {
        // Set before the masks are built, since their sizes are worked out from width and height.
        width = maskWidth;
        height = maskHeight;
        if (!vectorFromData) precise = true;
        // Sprites from the data file keep their own precise setting; when it is off, the masks are
        // not built and only the size is taken from them.
        if (precise) {
            FreeMasks();
            maskCount = int32_t(runs.size());
            masks = new SpriteMask[runs.size()];
            for (size_t i = 0; i < runs.size(); ++i) {
                masks[i] = {int32_t(uint64_t(height) * uint64_t(MaskRowBytes())), MaskFromRuns(runs[i].runs, runs[i].length, width, height)};
            }
            masksBuilt = true;
        }
    } else {
        // A negative extent gives an empty sprite rather than a negative size.
        width = std::max(int32_t(timeline.xMax), 0);
        height = std::max(int32_t(timeline.yMax), 0);
        if (!vectorFromData) precise = false;
    }
    // A data file sprite that is not precise keeps the box and origin it already has.
    if (!vectorFromData || precise) {
        if (!vectorFromData) {
            preload = true;
            bboxMode = SpriteBBoxMode_Automatic;
        }
        bbox = {timeline.xMin, timeline.yMin, timeline.xMax, timeline.yMax};
        originX = givenOriginX;
        originY = givenOriginY;
    }
    frameCount = timeline.frameCount;
    transparent = true;
    // The radius reaches from the origin to the farthest corner of the box: a box of 0, 0 to 40,
    // 30 with its origin at 0, 0 gives 50.
    double largest = 0;
    for (float cx : {bbox.left, bbox.right}) {
        for (float cy : {bbox.top, bbox.bottom}) largest = std::max(largest, std::hypot(double(cx) - originX, double(cy) - originY));
    }
    // Capped first, because casting a double beyond the int32_t range is undefined.
    radius = int32_t(std::min(largest, 2147483647.0));
}

// Textures go first, as their ids are held only in the items about to be deleted. Clearing both
// pointers makes a repeated call do nothing. Masks and size are left as they are.
void CSprite::FreeVectorData()
{
    if (vectorItems != nullptr) {
        for (VectorItem& item : *vectorItems) {
            if (item.textureId >= 0) GR_Texture_Free(item.textureId);
            for (VectorStyleGroup& group : item.groups) {
                for (VectorFill& fill : group.fills) {
                    if (fill.rampTexture >= 0) GR_Texture_Free(fill.rampTexture);
                }
            }
        }
    }
    delete vectorItems;
    vectorItems = nullptr;
    delete vectorTimeline;
    vectorTimeline = nullptr;
}

bool CSprite::LoadVectorFile(const uint8_t* bytes, uint64_t size, int32_t givenOriginX, int32_t givenOriginY)
{
    // LoadVectorData takes a 32-bit size; a larger one would be cut short by the cast.
    if (size > UINT32_MAX) return false;
    // Must be cleared before loading, because ApplyVectorLayout reads it to choose the box, origin
    // and mask settings. It stays false if the load fails, while kind changes only on success.
    vectorFromData = false;
    if (!LoadVectorData(bytes, uint32_t(size), givenOriginX, givenOriginY)) return false;
    kind = SpriteKind_Vector;
    return true;
}
