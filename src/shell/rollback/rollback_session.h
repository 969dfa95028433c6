// The runner's side of a rollback session: the one manager record, the session holder with its
// backend, the listener the core calls (save, load, simulate a frame, events, the reports), the
// tick override that replaces the tick's body while a session exists, player records and player
// objects, and the reset. Errors that arise inside the tick go to the error console and the tick
// goes on; the builtins report through ScriptError once their change is made. A game_load queued
// during a session waits until the session ends or a room change acts on it: the override does
// not read saved games. Main thread only.
#pragma once

#include "core/values/value.h"
#include "net/rollback/rollback_backend.h"

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

enum RollbackMode : int32_t {
    RollbackMode_SinglePlayer = 0,
    RollbackMode_SyncTest = 1,
    RollbackMode_Online = 2,
    RollbackMode_None = 3,
};

inline constexpr int32_t RollbackStartEvent = 77;
inline constexpr int32_t RollbackEvent = 78;

struct PlayerPrefsRecord {
    uint32_t size = 0;
    bool present = false;
    std::vector<uint8_t> data;
};

struct RollbackPlayerRecord {
    std::string name;
    std::string avatarUrl;
    int32_t avatarSprite = -1;
    bool guest = false;
    std::string userId;
};

struct RollbackManager {
    bool needPlayerObjects = true;
    bool startEventFired = false;
    bool sessionCreated = false;
    bool resetRequested = false;
    bool playerNumberKnown = false;
    bool running = false;
    int32_t players = 0;
    std::map<int32_t, int32_t> playerInstances;
    std::map<int32_t, RollbackPlayerRecord> playerRecords;
    int32_t localPlayer = -1;
    int32_t inputFrameDelay = 0;
    int32_t extraLatency = 0;
    int32_t gameSeed = 0;
    int32_t playerObject = -1;
    std::string playerLayer;
    std::set<int32_t> playersNeedingObjects;
    int32_t mode = RollbackMode_None;
    bool displayEvents = true;
    bool randomInput = true;
    bool manualStart = false;
    bool lateJoin = false;
    bool usePrefs = false;
    PlayerPrefsRecord localPrefs;
    std::map<int32_t, PlayerPrefsRecord> prefsByPlayer;
    int64_t currentFrame = 0;
    int64_t eventId = 0;
    RValue eventParam{.i64 = 0, .flags = 0, .kind = ValueKind_Undefined};
    int64_t timeSyncWait = 0;
    std::string apiEnvironment;
};

extern RollbackManager Rollback;

// The session's backend, or null without a session.
Backend* Rollback_Backend();

// rollback_create_game's work: `syncTest` chooses the local sync test; `players` outside 1..4
// is refused before anything changes. `fromManaged` tells whether the caller is managed.
void Rollback_CreateGame(int32_t players, bool syncTest, bool fromManaged);
// rollback_join_game's work: the session flags as for a creation, and a warning; no session.
void Rollback_JoinGame();
// rollback_leave_game's work: the next tick resets the session.
void Rollback_LeaveGame();

// A new struct describing the player, for rollback_get_info.
void Rollback_MakePlayerInfo(RValue* out, int32_t player);

// The launch parameter `key`: the text after the first '=' of the first token after the program
// path that begins with the key and holds '='; empty when none does.
std::string Rollback_LaunchParameter(const char* key);
// The host of "api_env" when it is a host name with an optional port; empty otherwise.
std::string Rollback_ApiHost(const std::string& text);

// A problem of the simulation's own values, one line on the error console: inside the tick a script
// error would end the game, so the operation reports it and goes on.
void Rollback_Report(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The listener's reports of a sync-test mismatch, on the debug console.
void Rollback_LogGameState(const uint8_t* state, int32_t size);
void Rollback_DiffGameStates(const uint8_t* first, int32_t firstSize, const uint8_t* second, int32_t secondSize);
