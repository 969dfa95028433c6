// The runner's entry: reads the command line, moves the program folder's '@' files once, and
// runs the life of a game (early and main initialisation, the main loop, end of game, shutdown)
// inside a restart loop, so a game can hand the process to another data file. The phases are
// supplied by the caller (the executable's main); every run re-probes for "data.win" and
// re-parses the current command line.
#pragma once

#include <filesystem>

struct RunnerPhases {
    bool (*earlyInit)();        // false ends the process with exit code 1
    void (*mainInit)();         // scheduler resolution, main initialisation, window focus
    void (*runFrame)();         // one pass of the main loop: input snapshot, frame, message pump
    void (*endGame)();          // when the main loop has ended
    void (*closeGameInput)();   // input recording or playback and the profiler's run
    void (*shutdown)();         // posts the quit message, then shuts down
    void (*resetRunState)();    // the per-run command state
};

// Runs the runner on the program's argument vector and answers the process exit code.
int RunnerMain(int argc, char** argv, const RunnerPhases& phases);

// A readable "data.win" in the program's folder becomes the game data file path; otherwise the
// path stays as it was. (A data file named by "-game" is read from wherever it is named.)
void ProbeGameDataFile(const std::filesystem::path& programFolder);
