// What the session core asks of the runner: save, load, print and compare game states, simulate
// one frame again, and hear the session's events. The runner's side (shell/rollback) implements
// it; the core holds only the bytes it is given. A state's instance-id list travels beside it and
// is not part of its checksum; a load without one is a state received from elsewhere.
#pragma once

#include <cstdint>
#include <vector>

inline constexpr int32_t RollbackPrefsMaxBytes = 800;
inline constexpr int32_t RollbackChatMaxChars = 128;

enum RollbackEventCode : int32_t {
    RollbackEvent_Running = 1003,
    RollbackEvent_Chat = 1013,
    RollbackEvent_PlayerPrefs = 1014,
};

// An event of the core; the fields past `code` are those of its code.
struct RollbackEventRecord {
    int32_t code = 0;
    int32_t fromPlayer = 0;
    int32_t toPlayer = 0;
    char text[RollbackChatMaxChars] = {};
    int32_t player = 0;
    uint32_t size = 0;
    uint8_t data[RollbackPrefsMaxBytes] = {};
};

class SessionListener {
public:
    virtual ~SessionListener() = default;
    virtual bool SaveGameState(std::vector<uint8_t>& state, std::vector<int32_t>& instanceIds) = 0;
    // `instanceIds` is null for a state received from elsewhere.
    virtual bool LoadGameState(const uint8_t* state, int32_t size, const std::vector<int32_t>* instanceIds) = 0;
    virtual void LogGameState(const char* name, const uint8_t* state, int32_t size) = 0;
    virtual bool DiffGameStates(const uint8_t* first, int32_t firstSize, const uint8_t* second, int32_t secondSize) = 0;
    virtual bool SimulateFrame() = 0;
    virtual bool OnEvent(const RollbackEventRecord& event) = 0;
};
