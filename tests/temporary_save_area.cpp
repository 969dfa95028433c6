// Every test, benchmark and fuzz program runs the game's code with the user's data folder, where
// the runner keeps each game's save area, pointed (XDG_DATA_HOME) at a fresh folder of the
// program's own, removed with everything in it as the program exits: no run writes into or deletes
// from the user's own saves, whatever the files the game's code names. A test that needs a save
// area of its own points XDG_DATA_HOME there and back; the real executable's runs inherit the
// program's folder or their test's, and a death test's child its parent's.
#include "temp_folder.h"

#include <cstdlib>

namespace {

struct TemporarySaveArea {
    TemporarySaveArea() { setenv("XDG_DATA_HOME", folder.c_str(), 1); }
    TempFolder folder{"save_area"};
};

const TemporarySaveArea temporarySaveArea;

}  // namespace
