// OPTN: the game's options. The builder writes the newer layout (a negative first word, then
// layout version 2); the validator also walks the older one, whose first word is 0 or more.
#include "datafile/chunks.h"

namespace datafile {

namespace {

constexpr uint32_t newConstantCount = 60;
constexpr uint32_t oldConstantCount = 140;

void WriteOptn(ImageWriter& writer, const Game& game)
{
    const Options& options = *game.options;
    writer.I32(-1);  // the layout marker only has to be negative: -1
    writer.U32(2);
    writer.U64(options.flags);
    writer.I32(options.scale);
    writer.U32(options.windowColour);
    writer.Zeros(12);  // bytes 24-35 are not read: zeros
    writer.U32(0);     // +36 and +40 are stored without a consumer: zeros
    writer.U32(0);
    writer.Zeros(8);   // bytes 44-51 are not read: zeros
    writer.U32(0);     // +52, a text stored without a consumer: none
    writer.U32(0);     // +56, the colour depth flag, stored without a consumer: zero
    writer.U32(static_cast<uint32_t>(options.constants.size()));
    for (const Constant& constant : options.constants) {
        writer.TextRef(constant.name);
        writer.TextRef(constant.value);
    }
}

void CheckConstants(ImageChecker& checker, uint32_t countAt)
{
    uint32_t count = checker.Count(countAt, 8, "constant count");
    for (uint32_t i = 0; i < count; ++i) {
        ImageChecker::Record record(checker, "constant", i);
        checker.TextRef(countAt + 4 + 8 * i, "name");
        checker.TextRef(countAt + 8 + 8 * i, "value");
    }
}

void CheckOptn(ImageChecker& checker, const ChunkView& chunk)
{
    if (checker.I32(chunk.data, "layout marker") < 0) {
        uint32_t version = checker.U32(chunk.data + 4, "layout version");
        if (version != 2) {
            checker.Fail(chunk.data + 4, "layout version", Format("is %u; only version 2 is read, and the loader fails on any other", version));
        }
        checker.Need(chunk.data, newConstantCount, "options");
        checker.OptionalTextRef(chunk.data + 52, "stored text");
        CheckConstants(checker, chunk.data + newConstantCount);
    } else {
        checker.Need(chunk.data, oldConstantCount, "options");
        checker.OptionalTextRef(chunk.data + 104, "stored text");
        CheckConstants(checker, chunk.data + oldConstantCount);
    }
}

}  // namespace

const ChunkKind chunkOptn = {
    "OPTN",
    8,
    [](const Game& game) { return game.options.has_value(); },
    WriteOptn,
    CheckOptn,
    nullptr,
};

}  // namespace datafile
