// The game's runtime options, which "options.ini", the command line and the options chunk set in
// the shell's start-up (shell/startup/options.h) and every layer reads. The scale and colour depth
// are kept as the chunk gives them: nothing of the runner draws differently for them. Main thread
// only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct OptionConstant {
    std::string name;
    std::string value;
};

struct RunnerOptions {
    bool audioOn = false;  // the audio-group chunk is read only while it is on
    bool showCursor = true;
    bool allowFullscreenSwitching = true;  // Alt+Enter
    bool freezeOnFocusLoss = false;
    bool noFileSandbox = false;  // any path is allowed
    bool pixelRoundedBoxes = false;
    int32_t scale = 100;
    uint32_t colourDepth = 255;
    uint32_t drawColour = 0xFFFFFF;
    std::vector<OptionConstant> constants;  // the chunk's named constants, in order
    int32_t versionMajor = 0;               // from the constants "VersionMajor" and "VersionMinor"
    int32_t versionMinor = 0;
};

extern RunnerOptions& Options;
