#include "gamedata/header_source.h"

#include <map>

namespace gamedata {

namespace {

uint32_t WindowFlagsFrom(const SourceLine& line)
{
    static const std::map<std::string, uint32_t> flags = {
        {"fullscreen", datafile::WindowFullscreen},   {"vsync", datafile::WindowVsync},
        {"interpolate", datafile::WindowInterpolate}, {"cursor", datafile::WindowShowCursor},
        {"resizable", datafile::WindowResizable},
    };
    uint32_t value = 0;
    for (size_t i = 1; i < line.words.size(); ++i) {
        const auto found = flags.find(line.words[i]);
        if (found == flags.end()) line.Fail("unknown window flag \"" + line.words[i] + "\"");
        value |= found->second;
    }
    return value;
}

uint64_t OptionFlagsFrom(const SourceLine& line)
{
    static const std::map<std::string, uint64_t> flags = {
        {"fullscreen", datafile::OptionFullscreen},
        {"audio", datafile::OptionAudioOn},
        {"cursor", datafile::OptionShowCursor},
        {"fullscreen-switching", datafile::OptionAllowFullscreenSwitching},
    };
    uint64_t value = 0;
    for (size_t i = 1; i < line.words.size(); ++i) {
        const auto found = flags.find(line.words[i]);
        if (found == flags.end()) line.Fail("unknown option \"" + line.words[i] + "\"");
        value |= found->second;
    }
    return value;
}

}  // namespace

void ReadHeaderSource(const std::vector<SourceLine>& lines, GameSources& sources)
{
    datafile::Header& header = sources.header;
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
            header.windowFlags = WindowFlagsFrom(line);
        } else if (key == "display") {
            line.ExpectWords(2);
            header.displayName = line.words[1];
        } else if (key == "project") {
            line.ExpectWords(2);
            header.projectName = line.words[1];
        } else if (key == "options") {
            sources.options.flags = OptionFlagsFrom(line);
        } else {
            line.Fail("unknown header value \"" + key + "\"");
        }
    }
}

}  // namespace gamedata
