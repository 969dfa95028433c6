// The session core: a backend owns the frame count, the players' inputs of each frame and the
// decision to load an earlier state and simulate again. This system has a single-player backend
// (no rollback) and a sync-test backend, which re-simulates every frame from the previous frame's
// state and compares checksums; an online backend would implement the same interface. Results
// are RollbackResult codes; refusals print nothing. Main thread only, inside the tick.
#pragma once

#include "net/rollback/game_input.h"
#include "net/rollback/rollback_sync.h"
#include "net/rollback/session_listener.h"

#include <cstdint>
#include <vector>

enum RollbackResult : int32_t {
    RollbackResult_Ok = 0,
    RollbackResult_PlayerOutOfRange = 3,
    RollbackResult_NotSupported = 5,
    RollbackResult_NotSynchronized = 6,
    RollbackResult_InvalidRequest = 11,
    RollbackResult_PrefsTooLarge = 14,
};

inline constexpr int32_t RollbackDisconnectFlags = 8;

struct RollbackPlayer {
    int32_t type = 0;
    int32_t number = 0;  // counted from 1
};

struct RollbackNetworkStats {
    int32_t sendQueueLength = 0;
    int32_t pingMilliseconds = 0;
};

class Backend {
public:
    virtual ~Backend() = default;
    virtual int32_t Poll() { return RollbackResult_Ok; }
    virtual int32_t AddPlayer(const RollbackPlayer& player, int32_t& handle) = 0;
    virtual int32_t AddLocalInput(int32_t handle, const uint8_t* bytes, int32_t size) = 0;
    virtual int32_t SynchronizeInputs(uint8_t* bytes, int32_t size, int32_t* disconnectFlags) = 0;
    virtual int32_t AdvanceFrame() { return RollbackResult_Ok; }
    virtual int32_t SetFrameDelay(int32_t) { return RollbackResult_NotSupported; }
    virtual int32_t SetRandomInput(bool) { return RollbackResult_NotSupported; }
    virtual int32_t SyncOnFrame(int32_t) { return RollbackResult_NotSupported; }
    virtual int32_t StartGame() { return RollbackResult_NotSupported; }
    virtual int32_t SendChat(const char*, int32_t) { return RollbackResult_NotSupported; }
    virtual int32_t SetPlayerPrefsFor(const uint8_t*, int32_t, int32_t) { return RollbackResult_NotSupported; }
    virtual int32_t SetPlayerPrefs(const uint8_t*, int32_t) { return RollbackResult_NotSupported; }
    virtual int32_t SetExtraLatency(int32_t) { return RollbackResult_NotSupported; }
    virtual int32_t GetConfirmedFrame() { return -1; }
    virtual void GetNetworkStats(RollbackNetworkStats&) {}
};

// What both local backends share: the start conditions, chat and the preferences events.
class LocalBackend : public Backend {
public:
    LocalBackend(SessionListener* listener, bool manualStart, bool usePrefs)
        : listener_(listener), manualStart_(manualStart), usePrefs_(usePrefs) {}

    int32_t Poll() override;
    int32_t StartGame() override;
    int32_t SendChat(const char* text, int32_t toPlayer) override;
    int32_t SetPlayerPrefs(const uint8_t* bytes, int32_t size) override;
    bool Running() const { return running_; }

protected:
    int32_t SendPrefs(const uint8_t* bytes, int32_t size, int32_t player);

    SessionListener* listener_;
    bool running_ = false;

private:
    bool manualStart_;
    bool usePrefs_;
    bool prefsSet_ = false;
    bool started_ = false;
};

class SinglePlayerBackend : public LocalBackend {
public:
    SinglePlayerBackend(SessionListener* listener, bool manualStart, bool usePrefs);

    int32_t AddPlayer(const RollbackPlayer& player, int32_t& handle) override;
    int32_t AddLocalInput(int32_t handle, const uint8_t* bytes, int32_t size) override;
    int32_t SynchronizeInputs(uint8_t* bytes, int32_t size, int32_t* disconnectFlags) override;
    int32_t AdvanceFrame() override;
    int32_t SyncOnFrame(int32_t) override { return RollbackResult_Ok; }
    int32_t GetConfirmedFrame() override { return currentFrame_; }

private:
    int32_t currentFrame_ = -1;
    GameInput input_;
};

// Every frame is simulated, then the previous frame's state is loaded, the frame simulated again
// with the same inputs and the two saved states compared by checksum. A difference prints both
// states, their comparison and the checksum line, then ends the game with exit code 1.
class SyncTestBackend : public LocalBackend {
public:
    SyncTestBackend(SessionListener* listener, int32_t players, int32_t inputSize, bool manualStart, bool usePrefs);

    int32_t AddPlayer(const RollbackPlayer& player, int32_t& handle) override;
    int32_t AddLocalInput(int32_t handle, const uint8_t* bytes, int32_t size) override;
    int32_t SynchronizeInputs(uint8_t* bytes, int32_t size, int32_t* disconnectFlags) override;
    int32_t AdvanceFrame() override;
    int32_t SetRandomInput(bool on) override;
    int32_t SyncOnFrame(int32_t) override;
    int32_t SetPlayerPrefsFor(const uint8_t* bytes, int32_t size, int32_t player) override;
    int32_t GetConfirmedFrame() override;

    int32_t CurrentFrame() const { return sync_.FrameCount(); }

private:
    [[noreturn]] void Fail(int32_t frame);

    Sync sync_;
    int32_t players_;
    int32_t inputSize_;
    int32_t lastVerified_ = 0;
    int32_t syncPoint_ = -1;
    bool rollingBack_ = false;
    bool randomInput_ = true;
    std::vector<GameInput> current_;
    std::vector<GameInput> last_;
    std::vector<GameInput> saved_;
    int32_t checkedFrame_ = 0;
    uint32_t checkedSum_ = 0;
    std::vector<uint8_t> checkedState_;
};
