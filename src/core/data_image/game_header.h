// The game header's fields (chunk "GEN8", also "GEN7" and "GENL") and the process-wide switches
// it sets. The shell's header reader fills them in both loader passes; the window, the room table,
// the game-speed timer and the builtins that report the game's names read them. Main thread only.
// Invariant: the texts point into the game data image or at built-in defaults, never elsewhere.
#pragma once

#include <cstdint>
#include <vector>

struct GameHeader {
    bool debuggingDisabled = false;  // when clear: profiler and debugger room reports on
    uint8_t formatVersion = 0;       // V: chooses the layouts of this and other chunks
    const char* configurationName = "Default";
    uint32_t lastInstanceId = 0;  // new instances take the ids after it
    uint32_t lastTileId = 0;      // new tiles take the ids after it
    uint32_t gameIdWords[5] = {};  // the game id first; the other four are unused
    const char* projectName = "";  // names the save folder
    uint32_t runtimeGeneration = 0;
    uint32_t windowWidth = 800;
    uint32_t windowHeight = 480;
    uint32_t windowFlags = 2;
    const char* displayName = "Made with Vellum";  // the window caption
    uint64_t optionFlags = ~uint64_t{0};
    std::vector<uint32_t> roomOrder;
    float gameSpeed = 0.0f;  // frames per second; 0 until a header of V 14 or more with the new runtime
};

// Window flag bits the header reader itself acts on.
constexpr uint32_t WindowFlag_Fullscreen = 0x1;     // cleared under "-inawindow"
constexpr uint32_t WindowFlag_Steam = 0x1000;       // sets the Steam platform flag
constexpr uint32_t WindowFlag_Extension = 0x10000;  // the flag returned to extensions

extern GameHeader& LoadedGameHeader;

// Runtime generation 2 or more: frame pacing from the game-speed timer, layer depth sorting and
// cameras. Set by the first pass.
extern bool NewRuntime;

// Back to the values a game without a header has.
void GameHeader_Reset();
