// zorove_gamedata <assets folder> <data file>: builds the game's data file from its asset
// sources, and the pictures of assets-preview/ beside it. A fault in the sources or a broken game
// rule prints its messages and fails the build.
#include "datafile/writer.h"
#include "gamedata/game_assembly.h"
#include "gamedata/game_sources.h"
#include "gamedata/ogg_vorbis.h"
#include "gamedata/preview.h"
#include "gamedata/rules_check.h"
#include "gamedata/source_text.h"

#include <cstdio>
#include <fstream>
#include <stdexcept>

namespace {

int Build(const std::filesystem::path& assets, const std::filesystem::path& output)
{
    const gamedata::GameSources sources = gamedata::ReadGameSources(assets);
    const std::vector<std::string> faults = gamedata::CheckGameRules(sources);
    for (const std::string& fault : faults) std::fprintf(stderr, "zorove_gamedata: %s\n", fault.c_str());
    if (!faults.empty()) return 1;
    const datafile::Game game = gamedata::AssembleGame(sources, gamedata::EncodeOggVorbis);
    const std::vector<uint8_t> image = datafile::WriteDataFile(game);
    gamedata::WritePreview(sources, game, output.parent_path() / "assets-preview");
    const std::filesystem::path partial = output.string() + ".partial";
    std::ofstream out(partial, std::ios::binary);
    out.write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
    out.close();
    if (!out) throw std::runtime_error(partial.string() + ": cannot be written");
    // A build stopped half-way must not leave a truncated file that looks up to date.
    std::filesystem::rename(partial, output);
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: zorove_gamedata <assets folder> <data file>\n");
        return 2;
    }
    try {
        return Build(argv[1], argv[2]);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "zorove_gamedata: %s\n", error.what());
        return 1;
    }
}
