// The vector payload encoder. Words are little-endian; blobs are padded to whole words from the
// payload's start; each index of a triangle or edge takes a whole word.
#include "datafile/vector_sprite.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <string>

namespace datafile {

namespace {

// Set in the payload's first word to tell that a version word follows; the bits below it hold the
// size of the JPEG tables.
constexpr uint32_t versionMarker = 0x80000000u;

// Appends only and never patches, so callers must write each count before the elements it covers.
class PayloadWriter {
public:
    void U32(uint32_t value)
    {
        // The lowest byte goes first on any host: 0x11223344 becomes 44 33 22 11.
        for (int i = 0; i < 4; ++i) bytes.push_back(uint8_t(value >> (8 * i)));
    }
    void I32(int32_t value) { U32(uint32_t(value)); }
    void F32(float value)
    {
        uint32_t word;
        // Copies the bit pattern; a cast would convert the number instead.
        std::memcpy(&word, &value, 4);
        U32(word);
    }
    void Blob(const std::vector<uint8_t>& blob)
    {
        // Padding counts from the payload's start, which works because the other writes are whole
        // words. A 5-byte blob at a word boundary gets 3 zeros. The length is not written here, so
        // callers store the unpadded size first.
        bytes.insert(bytes.end(), blob.begin(), blob.end());
        while (bytes.size() % 4 != 0) bytes.push_back(0);
    }
    void Matrix(const VectorMatrix& m)
    {
        // Six values are stored, and the constants 0, 0, 1 complete the nine of a 3 x 3 matrix.
        for (float value : {m.a, m.b, m.c, m.d, m.e, m.f, 0.0f, 0.0f, 1.0f}) F32(value);
    }
    void Points(const std::vector<VectorXY>& points)
    {
        for (const VectorXY& p : points) F32(p[0]), F32(p[1]);
    }
    template <size_t N>
    void Indices(const std::vector<std::array<uint32_t, N>>& list)
    {
        for (const auto& element : list) {
            for (uint32_t index : element) U32(index);
        }
    }

    std::vector<uint8_t> bytes;
};

// The type decides which words follow; a type other than 1, 2 or 3 writes the type word alone.
void WriteFill(PayloadWriter& out, const VectorFillStyle& fill, uint32_t version)
{
    out.I32(fill.type);
    if (fill.type == 1) {
        out.U32(fill.colour);
    } else if (fill.type == 2) {
        out.I32(fill.gradientKind);
        if (version >= 8) out.I32(fill.entry);
        out.Matrix(fill.matrix);
        out.U32(uint32_t(fill.ramp.size()));
        for (const VectorRampStop& stop : fill.ramp) out.I32(stop.ratio), out.U32(stop.colour);
    } else if (fill.type == 3) {
        out.I32(fill.bitmapKind);
        out.I32(fill.bitmapId);
        out.Matrix(fill.matrix);
    }
}

void WriteSubshape(PayloadWriter& out, const VectorSubshapeShape& s, uint32_t version)
{
    // Older versions have no count words for fringes, so the data could not be told from what
    // follows it. Throwing keeps it from being dropped silently.
    if (version < 5 && !(s.fillFringeEdges.empty() && s.fillFringeOffsets.empty())) {
        throw std::invalid_argument("fill fringes need vector format version 5");
    }
    if (version < 6 && !(s.lineFringeEdges.empty() && s.lineFringeOffsets.empty())) {
        throw std::invalid_argument("line fringes need vector format version 6");
    }
    out.U32(0);
    out.I32(s.fillStyle);
    out.I32(s.lineStyle);
    // The counts come together ahead of the arrays, in the same order as the arrays below. Version
    // 4 writes five of them, version 5 seven and version 6 nine.
    for (size_t count : {s.fillVertices.size(), s.indexPairs.size(), s.fillTriangles.size(), s.lineVertices.size(),
             s.lineTriangles.size()}) {
        out.U32(uint32_t(count));
    }
    if (version >= 5) out.U32(uint32_t(s.fillFringeEdges.size())), out.U32(uint32_t(s.fillFringeOffsets.size()));
    if (version >= 6) out.U32(uint32_t(s.lineFringeEdges.size())), out.U32(uint32_t(s.lineFringeOffsets.size()));
    out.Points(s.fillVertices);
    out.Indices(s.indexPairs);
    out.Indices(s.fillTriangles);
    out.Points(s.lineVertices);
    out.Indices(s.lineTriangles);
    // Needs no version test: the checks above leave the fringe lists empty where the version has
    // no counts for them.
    out.Indices(s.fillFringeEdges);
    out.Points(s.fillFringeOffsets);
    out.Indices(s.lineFringeEdges);
    out.Points(s.lineFringeOffsets);
}

// Type 1 writes style groups and type 2 a bitmap; other types end after the two leading words.
void WriteItem(PayloadWriter& out, const VectorItemShape& item, uint32_t version)
{
    out.I32(item.type);
    out.I32(item.characterId);
    if (item.type == 1) {
        for (int32_t bound : item.bounds) out.I32(bound);
        out.U32(uint32_t(item.groups.size()));
        for (const VectorStyles& group : item.groups) {
            // A group's three counts precede its three lists, so a reader knows the sizes before
            // the first fill.
            out.U32(uint32_t(group.fills.size()));
            out.U32(uint32_t(group.lineColours.size()));
            out.U32(uint32_t(group.subshapes.size()));
            for (const VectorFillStyle& fill : group.fills) WriteFill(out, fill, version);
            for (uint32_t colour : group.lineColours) out.U32(colour);
            for (const VectorSubshapeShape& s : group.subshapes) WriteSubshape(out, s, version);
        }
    } else if (item.type == 2) {
        out.I32(item.bitmapKind);
        out.I32(item.width);
        out.I32(item.height);
        if (version >= 8) {
            // From version 8 on, the entry number takes the place of the sizes and bytes, so
            // image, alpha and colour table are not written.
            out.I32(item.entry);
            return;
        }
        out.U32(uint32_t(item.image.size()));
        out.U32(uint32_t(item.alpha.size()));
        out.U32(uint32_t(item.colourTable.size()));
        // The three parts are joined before padding, because their sizes are the only borders
        // between them. Parts of 5, 2 and 4 bytes make 11 and get one zero at the end; separate
        // blobs would put padding between them.
        std::vector<uint8_t> blob = item.image;
        blob.insert(blob.end(), item.alpha.begin(), item.alpha.end());
        blob.insert(blob.end(), item.colourTable.begin(), item.colourTable.end());
        out.Blob(blob);
    }
}

void WritePlacement(PayloadWriter& out, const VectorPlace& p)
{
    for (int32_t value : {p.characterId, p.item, p.depth, p.clipDepth}) out.I32(value);
    // Swaps the first and third values and leaves the fourth last: 10, 20, 30, 40 is written as
    // 30, 20, 10, 40.
    for (int byte : {2, 1, 0, 3}) out.I32(p.multipliers[size_t(byte)]);
    for (int byte : {2, 1, 0, 3}) out.I32(p.offsets[size_t(byte)]);
    for (float bound : p.bounds) out.F32(bound);
    out.Matrix(p.matrix);
}

// Runs of up to 128 pixels of one value, crossing row ends.
std::vector<uint8_t> MaskRuns(const std::vector<uint8_t>& pixels)
{
    std::vector<uint8_t> runs;
    for (size_t k = 0; k < pixels.size();) {
        // Any nonzero pixel counts as 1, so neighbours of 1 and 255 share a run.
        const uint8_t value = pixels[k] ? 1 : 0;
        size_t run = 1;
        while (run < 128 && k + run < pixels.size() && (pixels[k + run] ? 1 : 0) == value) ++run;
        // The top bit holds the value and the low seven bits the run length less one, which is why
        // a run stops at 128. 300 set pixels become runs of 128, 128 and 44, or FF FF AB.
        runs.push_back(uint8_t(value << 7 | (run - 1)));
        k += run;
    }
    return runs;
}

}  // namespace

// Writes the parts in a fixed order: tables, items, sprite header, frames, then masks. The header
// already holds the frame and mask counts, so neither list repeats its own.
std::vector<uint8_t> EncodeVectorPayload(const VectorSprite& sprite)
{
    // Without a version word the payload cannot state its version, so only version 4 may go
    // without.
    if (!sprite.versionWord && sprite.version != 4) throw std::invalid_argument("only vector format version 4 may omit its version word");
    PayloadWriter out;
    const auto tables = uint32_t(sprite.jpegTables.size());
    if (sprite.versionWord) {
        // Tables of 10 bytes give 0x8000000A here, followed by the version.
        out.U32(tables | versionMarker);
        out.U32(sprite.version);
    } else {
        out.U32(tables);
    }
    out.Blob(sprite.jpegTables);
    out.U32(uint32_t(sprite.items.size()));
    for (const VectorItemShape& item : sprite.items) WriteItem(out, item, sprite.version);
    out.U32(0);
    out.U32(uint32_t(sprite.frames.size()));
    for (float bound : sprite.bounds) out.F32(bound);
    out.U32(uint32_t(sprite.masks.size()));
    out.I32(sprite.maskWidth);
    out.I32(sprite.maskHeight);
    for (const VectorFrameShape& frame : sprite.frames) {
        out.U32(uint32_t(frame.placements.size()));
        for (float bound : frame.bounds) out.F32(bound);
        for (const VectorPlace& p : frame.placements) WritePlacement(out, p);
    }
    // A negative size would turn into a huge number as size_t. Clamped to 0, it lets only empty
    // masks pass the check below.
    const size_t pixels = size_t(std::max(sprite.maskWidth, 0)) * size_t(std::max(sprite.maskHeight, 0));
    for (const std::vector<uint8_t>& mask : sprite.masks) {
        if (mask.size() != pixels) throw std::invalid_argument("a vector mask of " + std::to_string(mask.size()) + " pixels, not " + std::to_string(pixels));
        const std::vector<uint8_t> runs = MaskRuns(mask);
        // The length leaves out the padding that Blob adds, so a reader must round it up to whole
        // words to find the next mask.
        out.U32(uint32_t(runs.size()));
        out.Blob(runs);
    }
    return out.bytes;
}

}  // namespace datafile
