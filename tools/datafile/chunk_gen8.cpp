// GEN8: the game header. Its format version V chooses where the room order sits and which
// fields exist; from V 14 on the game speed follows the room order.
#include "datafile/chunks.h"

namespace datafile {

namespace {

// Offset of the room order's count: the first byte after the fields that V has.
uint32_t RoomOrderOffset(uint8_t formatVersion)
{
    if (formatVersion <= 7) return 44;
    if (formatVersion <= 9) return 100;
    switch (formatVersion) {
    case 10: return 104;
    case 11: return 112;
    case 12: return 120;
    case 13: return 124;
    default: return 128;
    }
}

// The five unused u64 words and the f32 game speed that follow the room order from V 14 on.
constexpr uint32_t tailSize = 44;

void WriteGen8(ImageWriter& writer, const Game& game)
{
    const Header& header = game.header;
    uint8_t version = header.formatVersion;
    writer.U8(header.debuggingDisabled);
    writer.U8(version);
    writer.Zeros(6);  // bytes 2-7 are not read: zeros
    writer.OptionalTextRef(header.configurationName);
    writer.U32(header.lastInstanceId);
    writer.U32(header.lastTileId);
    writer.U32(header.gameId);
    writer.Zeros(16);  // the four unused words after the game id: zeros
    writer.TextRef(header.projectName);
    // Up to V 7 the room order's count takes the word at +44, so the runtime generation the
    // loader sees there is the room count; header.runtimeGeneration is not written.
    if (version >= 8) {
        writer.U32(header.runtimeGeneration);
        writer.Zeros(12);  // bytes 48-59 are not read: zeros
        writer.U32(header.windowWidth);
        writer.U32(header.windowHeight);
        writer.U32(header.windowFlags);
        writer.Zeros(28);  // bytes 72-99 are not read: zeros
    }
    if (version >= 10) writer.TextRef(header.displayName);
    if (version >= 11) writer.U64(0);  // unused i64: zero
    if (version >= 12) writer.U64(header.optionFlags);
    if (version >= 13) writer.U32(0);  // unused: zero
    if (version >= 14) writer.U32(0);  // unused: zero
    writer.U32(static_cast<uint32_t>(header.roomOrder.size()));
    for (uint32_t room : header.roomOrder) writer.U32(room);
    if (version >= 14) {
        writer.Zeros(40);  // the five u64 words the runner does not use: zeros
        // The game speed is written as the header types it, an f32 (frames per second).
        writer.F32(header.gameSpeed);
    }
}

void CheckGen8(ImageChecker& checker, const ChunkView& chunk)
{
    uint8_t version = checker.Read<uint8_t>(chunk.data + 1, "format version");
    uint32_t order = chunk.data + RoomOrderOffset(version);
    checker.Need(chunk.data, order - chunk.data + 4, "header fields");
    checker.OptionalTextRef(chunk.data + 8, "configuration name");
    checker.TextRef(chunk.data + 40, "project name");
    if (version >= 10) checker.TextRef(chunk.data + 100, "display name");
    uint32_t count = checker.Count(order, 4, "room order count");
    if (count == 0) checker.Fail(order, "room order count", "the room order is empty, so the game has no first room");
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t at = order + 4 + 4 * i;
        checker.facts.roomOrder.push_back({checker.U32(at, "room order entry"), checker.Here(at, Format("room order entry %u", i))});
    }
    if (version >= 14) checker.Need(order + 4 + 4 * count, tailSize, "game speed");
    checker.facts.formatVersion = version;
    checker.facts.runtimeGeneration = checker.U32(chunk.data + 44, "runtime generation");
    checker.facts.lastInstanceId = checker.U32(chunk.data + 12, "last instance id");
}

void CheckGen8Links(ImageChecker& checker)
{
    const Facts& facts = checker.facts;
    for (const IndexedSite& entry : facts.roomOrder) {
        if (entry.value >= static_cast<int64_t>(facts.rooms.size()) || !facts.rooms[entry.value]) {
            ImageChecker::FailAt(entry.site, Format("names room %lld, but the file has no room there (%zu room slots)",
                static_cast<long long>(entry.value), facts.rooms.size()));
        }
    }
}

}  // namespace

const ChunkKind chunkGen8 = {
    "GEN8",
    8,
    [](const Game&) { return true; },
    WriteGen8,
    CheckGen8,
    CheckGen8Links,
};

}  // namespace datafile
