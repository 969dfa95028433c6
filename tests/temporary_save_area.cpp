// Every test, benchmark and fuzz program runs the game's code with the user's data folder, where
// the runner keeps each game's save area, pointed (XDG_DATA_HOME) at a fresh folder of the
// program's own, removed with everything in it as the program exits: no run writes into or deletes
// from the user's own saves, whatever the files the game's code names. A test that needs a save
// area of its own points XDG_DATA_HOME there and back; the real executable's runs inherit the
// program's folder or their test's.
//
// A program started by one that has a save area (a death test's child, which runs the program
// again; a fuzzer's worker; a test program a test starts) makes none: it keeps the XDG_DATA_HOME
// it inherits (the first program's folder where it inherits none), and the first program removes the folder and whatever its children wrote there.
// Such a child often ends without running its statics (killed at the end of its wait, aborted,
// _exit), so a folder of its own would be left behind.
#include "temp_folder.h"

#include <cstdlib>
#include <filesystem>
#include <optional>

namespace {

// Names the save area of the first program of a run to the programs it starts.
constexpr const char* kInheritedSaveArea = "ZOROVE_TEST_SAVE_AREA";

struct TemporarySaveArea {
    TemporarySaveArea()
    {
        std::error_code missing;
        const char* inherited = std::getenv(kInheritedSaveArea);
        if (inherited != nullptr && std::filesystem::is_directory(inherited, missing)) {
            setenv("XDG_DATA_HOME", inherited, 0);
            return;
        }
        folder.emplace("save_area");
        setenv("XDG_DATA_HOME", folder->c_str(), 1);
        setenv(kInheritedSaveArea, folder->c_str(), 1);
    }
    std::optional<TempFolder> folder;
};

const TemporarySaveArea temporarySaveArea;

}  // namespace
