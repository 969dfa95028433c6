// The run state the scripts see through builtin variables: score, lives, health, their captions
// and show flags, the transition kind, the cursor sprite and the game id. Run_InitState gives the
// start values in early start-up, Run_FreeState lets go of them at shutdown. Main thread only.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

struct RunState {
    std::optional<std::string> captionScore;
    std::optional<std::string> captionLives;
    std::optional<std::string> captionHealth;
    double score = 0;
    bool showScore = true;
    bool scoreShownSet = false;  // the game has set show_score itself
    double lives = -1;
    bool showLives = false;
    double health = 100.0;
    bool showHealth = false;
    int32_t cursorSprite = -1;
    int32_t gameId = 0;
    // The game data file's folder, set once when the file's path is known.
    std::optional<std::string> workingDirectory;
};

extern RunState RunVariables;
// transition_kind, which room_goto resets.
extern int32_t TransitionKind;

void Run_InitState();
// Resets the run state, then collects everything the game left behind.
void Run_FreeState();
