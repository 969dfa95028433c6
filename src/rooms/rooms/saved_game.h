// Saved games: game_save and game_save_buffer write the whole game state into a buffer (the
// runner globals, the global variables, the cameras, every run-time room with its tiles, layers
// and instances, and the virtual keys); game_load and game_load_buffer queue such a buffer, and
// the tick and the "load" room change carry the load out with GameLoad_Read.
// A load reads the whole save into objects nothing live points to, checking every count, index
// and id as it goes; only a save read whole replaces the live state, in a commit that cannot
// fail. A refused save prints one line on the error console and changes nothing.
// Not in the format: structs and methods held in variables come back as objects without an
// object; ds containers, surfaces, buffers, sounds and sprites made at run time are not saved,
// and their handles come back as numbers naming whatever holds that handle now. Main thread only.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_set>

class CInstance;
class IBuffer;

// Carries out the queued load, if any; false when there is none or the save is refused.
bool GameLoad_Read();

// The entry points answer whether they did what was asked; every failure is told on the error
// console here, so the builtins drop the answer.
bool SaveGameToFile(const char* name);
bool LoadGameFromFile(const char* name);
bool SaveGameToBuffer(int32_t buffer);
bool LoadGameFromBuffer(int32_t buffer);
// Lets go of a queued load (game end): the next game starts with none.
void GameLoad_ClearQueue();

// The ids a save holds, gathered while its rooms are read: instance ids are unique across the
// whole save, and the counters go past the largest of each kind.
struct SavedGameIds {
    std::unordered_set<int32_t> instances;
    int32_t largestInstance = 0;
    int32_t largestTile = 0;
    int32_t largestLayer = 0;
};
// Cuts a staged instance from everything it may have joined and unroots it.
void SavedGame_LetGoOfInstance(CInstance* instance);

// What the shell keeps of a saved game: the header's runner globals and the virtual-key table.
// The shell defines these (shell/frame/saved_game_run_state.cpp), as it defines room_events.h.
struct SavedGameRunState {
    int32_t gameId = 0;
    int32_t currentRoom = -1;
    int32_t pendingRoom = 0;
    int32_t transitionKind = 0;
    int32_t score = 0;
    bool showScore = true;
    bool scoreShownSet = false;
    std::optional<std::string> captionScore;
    int32_t lives = 0;
    bool showLives = false;
    std::optional<std::string> captionLives;
    double health = 0;
    bool showHealth = false;
    std::optional<std::string> captionHealth;
    int32_t cursorSprite = -1;
    int32_t frameCounter = 0;
    bool automaticDraw = true;
};
// The running game's values; the game id is what game_id reads.
SavedGameRunState SavedGame_CurrentRunState();
void SavedGame_ApplyRunState(const SavedGameRunState& state);

struct SavedVirtualKeys;
void SavedGame_SaveVirtualKeys(IBuffer* buffer);
// The saved table as a scratch table, or null when its block is damaged.
SavedVirtualKeys* SavedGame_ReadVirtualKeys(IBuffer* buffer);
// Replaces the live table with the scratch one and frees the scratch record.
void SavedGame_AdoptVirtualKeys(SavedVirtualKeys* keys);
void SavedGame_FreeVirtualKeys(SavedVirtualKeys* keys);
