/*
 * Fills the game header and the option flags from header.txt. Each line's first word picks the
 * field, and the three flag keys share FlagsFrom, which looks the remaining words up in a table
 * and joins their bits. Lines may come in any order; a repeated key keeps its last value, and a
 * missing one leaves its header field as it was.
 */
#include "gamedata/header_source.h"

#include <map>

namespace gamedata {

namespace {

// The header's option-flags word: bit 2 lets the gamepad back ends read the pads.
constexpr uint64_t HeaderGamepads = uint64_t{1} << 2;

// The flags the line's words name, after its key.
template <typename Flags>
Flags FlagsFrom(const SourceLine& line, const std::map<std::string, Flags>& names, const std::string& what)
{
    // A line with nothing after its key gives 0, and naming a flag twice changes nothing; "flags
    // vsync cursor" gives WindowVsync | WindowShowCursor.
    Flags value = 0;
    for (size_t i = 1; i < line.words.size(); ++i) {
        const auto found = names.find(line.words[i]);
        if (found == names.end()) line.Fail("unknown " + what + " \"" + line.words[i] + "\"");
        value |= found->second;
    }
    return value;
}

// The value type of a table decides the width FlagsFrom works in: 32 bits for the window flags, 64
// for the two tables below.
const std::map<std::string, uint32_t> WindowFlags = {
    {"fullscreen", datafile::WindowFullscreen},   {"vsync", datafile::WindowVsync},
    {"interpolate", datafile::WindowInterpolate}, {"cursor", datafile::WindowShowCursor},
    {"resizable", datafile::WindowResizable},
};

const std::map<std::string, uint64_t> Features = {{"gamepads", HeaderGamepads}};

const std::map<std::string, uint64_t> OptionFlags = {
    {"fullscreen", datafile::OptionFullscreen},
    {"audio", datafile::OptionAudioOn},
    {"cursor", datafile::OptionShowCursor},
    {"fullscreen-switching", datafile::OptionAllowFullscreenSwitching},
};

}  // namespace

void ReadHeaderSource(const std::vector<SourceLine>& lines, GameSources& sources)
{
    datafile::Header& header = sources.header;
    // Cleared first, so that a file without an "options" line sets none of these flags, whatever
    // the struct starts with.
    sources.options.flags = 0;
    for (const SourceLine& line : lines) {
        const std::string& key = line.words[0];
        if (key == "format") {
            line.ExpectWords(2);
            header.formatVersion = static_cast<uint8_t>(line.Int(1));
        } else if (key == "generation") {
            line.ExpectWords(2);
            header.runtimeGeneration = static_cast<uint32_t>(line.Int(1));
        } else if (key == "speed") {
            line.ExpectWords(2);
            header.gameSpeed = ParseFloat(line, line.words[1]);
        } else if (key == "window") {
            line.ExpectWords(3);
            header.windowWidth = static_cast<uint32_t>(line.Int(1));
            header.windowHeight = static_cast<uint32_t>(line.Int(2));
        } else if (key == "flags") {
            // No ExpectWords for the flag keys, as their word count is free.
            header.windowFlags = FlagsFrom(line, WindowFlags, "window flag");
        } else if (key == "display") {
            line.ExpectWords(2);
            header.displayName = line.words[1];
        } else if (key == "project") {
            line.ExpectWords(2);
            header.projectName = line.words[1];
        } else if (key == "features") {
            header.optionFlags = FlagsFrom(line, Features, "feature");
        } else if (key == "options") {
            sources.options.flags = FlagsFrom(line, OptionFlags, "option");
        } else {
            line.Fail("unknown header value \"" + key + "\"");
        }
    }
}

}  // namespace gamedata
