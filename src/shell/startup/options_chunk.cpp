// OPTN: the game's options, in two layouts told apart by the first word. The newer layout (first
// word negative) holds a flag word; the older one a row of 32-bit fields. Both end in the named
// constants.
#include "shell/startup/options.h"

#include "gfx/device/game_window.h"
#include "gfx/state/draw_state.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace {

// Sixty bytes of fixed fields plus the constant count word at offset 60; the constants themselves
// follow and are measured separately.
constexpr uint32_t NewLayoutSize = 64;
// The count word lies at offset 140 here, so 140 + 4.
constexpr uint32_t OldLayoutSize = 144;

enum OptionBit : uint64_t {
    AudioOn = 1ull << 2,
    ShowCursor = 1ull << 4,
    AllowFullscreenSwitching = 1ull << 9,
    FreezeOnFocusLoss = 1ull << 15,
    PixelRoundedBoxes = 1ull << 27,
    NoFileSandbox = 1ull << 28,
};

// Text that does not start with a number gives 0. The clamp matters where long has 64 bits:
// "3000000000" becomes 2147483647 instead of wrapping to a negative version.
int32_t DecimalValue(const char* text)
{
    return int32_t(std::clamp<long>(std::strtol(text, nullptr, 10), INT32_MIN, INT32_MAX));
}

// "@@SleepMargin" and "@@DrawColour" are consumed; every other constant is kept.
void ApplyConstant(const char* name, const char* value)
{
    if (std::strcmp(name, "@@SleepMargin") == 0) {
        Options_SetSleepMargin(std::strtol(value, nullptr, 10));
        return;
    }
    if (std::strcmp(name, "@@DrawColour") == 0) {
        // Base 0 lets the prefix choose the notation: "0xFF" and "255" both give 255, while a
        // leading zero means octal, so "010" gives 8.
        Options.drawColour = uint32_t(std::strtoul(value, nullptr, 0));
        GR_Draw_SetStartColour(Options.drawColour);
        return;
    }
    Options.constants.push_back({name, value});
    if (std::strcmp(name, "VersionMajor") == 0) Options.versionMajor = DecimalValue(value);
    if (std::strcmp(name, "VersionMinor") == 0) Options.versionMinor = DecimalValue(value);
}

// The count word is followed by pairs of 32-bit words, name then value, 8 bytes each. With the
// count at data + 60, constant 0 starts at data + 64 and constant 1 at data + 72. The previous
// list is dropped first, so loading again does not add to it.
void ReadConstants(DataImageReader& reader, uint32_t countAt)
{
    const uint32_t count = reader.Count(countAt, 8, "constant count");
    Options.constants.clear();
    for (uint32_t i = 0; i < count; ++i) {
        reader.SetRecord("constant", i);
        const uint32_t at = countAt + 4 + 8 * i;
        ApplyConstant(reader.Text(at, "name"), reader.Text(at + 4, "value"));
    }
}

void LoadNewLayout(DataImageReader& reader)
{
    const uint32_t data = reader.Chunk().data;
    const uint32_t version = reader.U32(data + 4, "layout version");
    // Tested before the size, so a chunk of another version is reported for its version and not
    // for its length.
    if (version != 2) reader.Fail(data + 4, "layout version", "is %u; only version 2 is read", version);
    reader.NeedInChunk(data, NewLayoutSize, "options");
    const uint64_t flags = reader.Read<uint64_t>(data + 8, "flags");
    Options.audioOn = flags & AudioOn;
    Options.showCursor = flags & ShowCursor;
    Options.allowFullscreenSwitching = flags & AllowFullscreenSwitching;
    Options.freezeOnFocusLoss = flags & FreezeOnFocusLoss;
    Options.pixelRoundedBoxes = flags & PixelRoundedBoxes;
    Options.noFileSandbox = flags & NoFileSandbox;
    Options.scale = reader.I32(data + 16, "scale");
    GR_Window_SetColour(reader.U32(data + 20, "window colour"));
    Options.colourDepth = reader.U32(data + 56, "colour depth") != 0;
    ReadConstants(reader, data + 60);
}

// Each switch has a word of its own, and any value but 0 turns it on. This layout sets no
// pixelRoundedBoxes, noFileSandbox or colourDepth, so those keep the values they had before the
// load.
void LoadOldLayout(DataImageReader& reader)
{
    const uint32_t data = reader.Chunk().data;
    reader.NeedInChunk(data, OldLayoutSize, "options");
    Options.audioOn = reader.U32(data + 8, "audio on") != 0;
    Options.showCursor = reader.U32(data + 16, "show cursor") != 0;
    Options.scale = reader.I32(data + 20, "scale");
    GR_Window_SetColour(reader.U32(data + 32, "window colour"));
    Options.allowFullscreenSwitching = reader.U32(data + 60, "allow fullscreen switching") != 0;
    Options.freezeOnFocusLoss = reader.U32(data + 88, "freeze on focus loss") != 0;
    ReadConstants(reader, data + 140);
}

}  // namespace

void OPTN_Load(DataImageReader& reader)
{
    // Read as signed: a first word of 0xFFFFFFFF is -1 and picks the newer layout, 0 or above the
    // older one.
    if (reader.I32(reader.Chunk().data, "layout marker") < 0) {
        LoadNewLayout(reader);
    } else {
        LoadOldLayout(reader);
    }
}
