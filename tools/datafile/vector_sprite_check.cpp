// Walks a vector payload as the runner's reader does; the first fault names its field.
#include "datafile/vector_sprite_check.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

namespace datafile {

namespace {

// One pass with a single cursor: the private methods check the piece at at_ and leave at_ on the
// next, so their calls have to follow the byte layout exactly. Only the version and the counts
// that later checks need are kept.
class PayloadWalk {
public:
    PayloadWalk(ImageChecker& checker, uint32_t at, uint32_t entries) : checker_(checker), at_(at), entries_(entries) {}

    void Run()
    {
        // The top bit says a version word follows; without it the payload is version 4. The low 31
        // bits are the table length either way: 0x80000010 means a version word, then 16 bytes of
        // tables.
        const uint32_t first = Word("jpeg tables length");
        version_ = (first & 0x80000000u) != 0 ? Word("format version") : 4;
        Blob(first & 0x7FFFFFFFu, "jpeg tables");
        // Counts are tested with the least an element can take: 8 bytes is an item's type and
        // character id, and 20 below is a frame's placement count and four bounds.
        const uint32_t items = Count(8, "item count");
        for (uint32_t i = 0; i < items; ++i) Item(i);
        Word("timeline");
        const uint32_t frames = Count(20, "frame count");
        Bounds("timeline bounds");
        const uint32_t masks = Word("mask count");
        // Kept for the report, since at_ has passed the frames by the time the sides are judged.
        const uint32_t sidesAt = at_;
        const int32_t width = int32_t(Word("mask width")), height = int32_t(Word("mask height"));
        for (uint32_t f = 0; f < frames; ++f) Frame(items);
        if (masks == 0) return;
        if (width < 0 || height < 0 || width > 16384 || height > 16384) {
            checker_.Fail(sidesAt, "mask size", std::to_string(width) + " x " + std::to_string(height) + " is outside 0..16384");
        }
        for (uint32_t m = 0; m < masks; ++m) Blob(Word("mask length"), "mask runs");
    }

private:
    uint32_t Word(const char* field)
    {
        const uint32_t value = checker_.U32(at_, field);
        at_ += 4;
        return value;
    }

    uint32_t Count(uint64_t elementBytes, const char* field)
    {
        const uint32_t value = checker_.Count(at_, elementBytes, field);
        at_ += 4;
        return value;
    }

    // Blocks are padded to whole words: 5 bytes move the cursor by 8.
    void Blob(uint64_t bytes, const char* field)
    {
        checker_.Need(at_, bytes, field);
        at_ += uint32_t((bytes + 3) & ~uint64_t(3));
    }

    void Skip(uint64_t words, const char* field) { Blob(4 * words, field); }

    // An index of -1 means no reference, so it passes even when count is 0.
    void Index(int32_t count, const char* field)
    {
        const int32_t index = int32_t(Word(field));
        if (index < -1 || index >= count) checker_.Fail(at_ - 4, field, std::to_string(index) + " is outside -1.." + std::to_string(count - 1));
    }

    // Only the low 16 bits of a word are compared, so a limit of 0x10000 lets every index through
    // and leaves the length test alone. A limit of 0 fails any element.
    void Indices(uint64_t count, uint32_t perElement, uint32_t limit, const char* field)
    {
        checker_.Need(at_, 4 * count * perElement, field);
        for (uint64_t k = 0; k < count * perElement; ++k) {
            if ((Word(field) & 0xFFFF) >= limit) checker_.Fail(at_ - 4, field, "an index not below " + std::to_string(limit));
        }
    }

    void Bounds(const char* field)
    {
        for (int i = 0; i < 4; ++i) {
            const uint32_t word = Word(field);
            float value;
            std::memcpy(&value, &word, 4);
            // The factor turns twips into pixels. The negated comparison also turns away NaN, and
            // 2147483520 is the largest float below 2^31.
            if (!(std::fabs(double(value) * 0.05) < 2147483520.0)) checker_.Fail(at_ - 4, field, "not a usable bound");
        }
    }

    void Item(uint32_t i)
    {
        ImageChecker::Record scope(checker_, "vector item", i);
        const uint32_t type = Word("item type");
        Word("character id");
        if (type == 1) {
            Skip(4, "shape bounds");
            const uint32_t groups = Count(12, "style group count");
            for (uint32_t g = 0; g < groups; ++g) Group();
        } else if (type == 2) {
            Skip(3, "bitmap size");
            if (version_ >= 8) return Index(int32_t(entries_), "bitmap entry");
            const uint64_t bytes = uint64_t(Word("image length")) + Word("alpha length") + Word("colour table length");
            // The three blocks are padded once, as a whole: 5, 3 and 2 bytes take 12.
            Blob(bytes, "bitmap data");
        }
    }

    void Group()
    {
        const uint32_t fills = Count(4, "fill style count");
        const uint32_t lines = Count(4, "line style count");
        // 32 bytes is the version 4 subshape, three words and five counts; later versions only add
        // to it.
        const uint32_t subshapes = Count(32, "subshape count");
        for (uint32_t f = 0; f < fills; ++f) Fill();
        Skip(lines, "line colours");
        for (uint32_t s = 0; s < subshapes; ++s) Subshape(fills, lines);
    }

    void Fill()
    {
        const uint32_t type = Word("fill type");
        if (type == 1) {
            Word("fill colour");
        } else if (type == 2) {
            Word("gradient kind");
            if (version_ >= 8) Index(int32_t(entries_), "gradient entry");
            Skip(9, "gradient matrix");
            Skip(2 * uint64_t(Count(8, "ramp entry count")), "ramp entries");
        } else if (type == 3) {
            Skip(11, "bitmap fill");
        }
    }

    void Subshape(uint32_t fills, uint32_t lines)
    {
        Word("subshape");
        Index(int32_t(fills), "fill style index");
        Index(int32_t(lines), "line style index");
        uint32_t c[9] = {};
        for (int k = 0; k < 5; ++k) c[k] = Word("subshape counts");
        // Version 5 adds the fill fringe counts and version 6 the line ones. Counts not read stay
        // 0, so their arrays below are walked as empty.
        for (int k = 5; k < (version_ >= 6 ? 9 : version_ >= 5 ? 7 : 5); ++k) c[k] = Word("subshape counts");
        const auto [v, p, t, lv, lt, fe, fo, le, lo] = c;
        Skip(2ull * v, "fill vertices");
        Indices(p, 2, 0x10000, "index pairs");
        Indices(t, 3, v, "fill triangles");
        Skip(2ull * lv, "line vertices");
        Indices(lt, 3, lv, "line triangles");
        // An edge index is held below both the vertex and the offset count: with 10 vertices and 6
        // offsets, 6 fails.
        Indices(fe, 2, std::min(v, fo), "fill fringe edges");
        Skip(2ull * fo, "fill fringe offsets");
        Indices(le, 2, std::min(lv, lo), "line fringe edges");
        Skip(2ull * lo, "line fringe offsets");
    }

    void Frame(uint32_t items)
    {
        // 100 bytes is the two words read in the loop and the 23 skipped.
        const uint32_t placements = Count(100, "placement count");
        Bounds("frame bounds");
        for (uint32_t p = 0; p < placements; ++p) {
            const uint32_t character = Word("character id");
            const uint32_t item = Word("item index");
            // Character 0 may carry any item index. For the others the unsigned comparison also
            // rejects a negative one.
            if (character != 0 && item >= items) checker_.Fail(at_ - 4, "item index", std::to_string(item) + " names no item");
            Skip(23, "placement");
        }
    }

    ImageChecker& checker_;
    uint32_t at_;
    uint32_t entries_;
    uint32_t version_ = 4;
};

}  // namespace

void CheckVectorData(ImageChecker& checker, uint32_t at, uint32_t entries) { PayloadWalk(checker, at, entries).Run(); }

}  // namespace datafile
