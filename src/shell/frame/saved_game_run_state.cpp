// The shell's side of saved games: the runner globals of the header, which the shell keeps, and
// the virtual-key table of the input module (rooms/rooms/saved_game.h declares them).
#include "rooms/rooms/saved_game.h"

#include "core/data_image/game_header.h"
#include "core/runtime/runner_state.h"
#include "core/text/number_truncation.h"
#include "draw/frame/room_draw.h"
#include "shell/frame/room_change.h"
#include "shell/frame/tick.h"
#include "shell/input/virtual_keys.h"
#include "shell/startup/run_state.h"

// Holds a key table that has been read but not yet adopted. Deleting the wrapper frees the table
// too, unless it was moved out first.
struct SavedVirtualKeys {
    std::unique_ptr<VirtualKeyTable> table;
};

SavedGameRunState SavedGame_CurrentRunState()
{
    const RunState& run = RunVariables;
    return SavedGameRunState{
        .gameId = int32_t(LoadedGameHeader.gameIdWords[0]),
        .currentRoom = CurrentRoomIndex,
        .pendingRoom = PendingRoomCode,
        .transitionKind = TransitionKind,
        .score = ClampToInt32(run.score),
        .showScore = run.showScore,
        .scoreShownSet = run.scoreShownSet,
        .captionScore = run.captionScore,
        .lives = ClampToInt32(run.lives),
        .showLives = run.showLives,
        .captionLives = run.captionLives,
        .health = run.health,
        .showHealth = run.showHealth,
        .captionHealth = run.captionHealth,
        .cursorSprite = run.cursorSprite,
        .frameCounter = FrameCounter,
        .automaticDraw = AutomaticDraw,
    };
}

void SavedGame_ApplyRunState(const SavedGameRunState& state)
{
    RunState& run = RunVariables;
    CurrentRoomIndex = state.currentRoom;
    // Any value but -1 counts as a pending room change in the tick, so restoring one stops the
    // passes.
    PendingRoomCode = state.pendingRoom;
    TransitionKind = state.transitionKind;
    run.score = state.score;
    run.showScore = state.showScore;
    run.scoreShownSet = state.scoreShownSet;
    run.captionScore = state.captionScore;
    run.lives = state.lives;
    run.showLives = state.showLives;
    run.captionLives = state.captionLives;
    run.health = state.health;
    run.showHealth = state.showHealth;
    run.captionHealth = state.captionHealth;
    run.cursorSprite = state.cursorSprite;
    run.gameId = state.gameId;
    FrameCounter = state.frameCounter;
    AutomaticDraw = state.automaticDraw;
}

void SavedGame_SaveVirtualKeys(IBuffer* buffer) { VirtualKeys_Save(buffer); }

SavedVirtualKeys* SavedGame_ReadVirtualKeys(IBuffer* buffer)
{
    // Null means that no table could be read. Otherwise the caller owns the result and ends it
    // once, by adopting or by freeing it.
    std::unique_ptr<VirtualKeyTable> table = VirtualKeys_Read(buffer);
    return table != nullptr ? new SavedVirtualKeys{std::move(table)} : nullptr;
}

void SavedGame_AdoptVirtualKeys(SavedVirtualKeys* keys)
{
    // The table is moved out before the delete, so only the empty wrapper goes. The pointer is
    // read here and must not be null.
    VirtualKeys_Adopt(std::move(keys->table));
    delete keys;
}

// For a table that was read but will not be adopted; deleting null does nothing.
void SavedGame_FreeVirtualKeys(SavedVirtualKeys* keys) { delete keys; }
