/*
 * Runs a session on this machine alone, either plainly or as a self-check that simulates frames
 * twice. The caller polls until the running event has gone out, adds inputs, reads them back with
 * SynchronizeInputs and then calls AdvanceFrame, which clears the bits for the next frame. In the
 * self-check the outer AdvanceFrame loads the last verified state and has the listener simulate
 * again; that run comes back into SynchronizeInputs and AdvanceFrame, and rollingBack_ tells these
 * nested calls from the outer ones.
 */
#include "net/rollback/rollback_backend.h"

#include "core/consoles/console.h"
#include "core/errors/fatal_exit.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

int32_t LocalBackend::Poll()
{
    // Without manual start or preferences the first poll starts the session; with either,
    // StartGame must have succeeded before. running_ is set after the event returns, so inputs
    // added inside its handler are still refused.
    if (!running_ && ((!manualStart_ && !usePrefs_) || started_)) {
        RollbackEventRecord event;
        event.code = RollbackEvent_Running;
        listener_->OnEvent(event);
        running_ = true;
    }
    return RollbackResult_Ok;
}

int32_t LocalBackend::StartGame()
{
    // With preferences in use, SendPrefs must have succeeded first. Starting sends nothing itself:
    // the next Poll sends the running event.
    if (usePrefs_ && !prefsSet_) return RollbackResult_InvalidRequest;
    started_ = true;
    return RollbackResult_Ok;
}

int32_t LocalBackend::SendChat(const char* text, int32_t toPlayer)
{
    RollbackEventRecord event;
    event.code = RollbackEvent_Chat;
    event.fromPlayer = 0;
    event.toPlayer = toPlayer;
    std::snprintf(event.text, sizeof event.text, "%s", text != nullptr ? text : "");
    listener_->OnEvent(event);
    return RollbackResult_Ok;
}

int32_t LocalBackend::SetPlayerPrefs(const uint8_t* bytes, int32_t size)
{
    return SendPrefs(bytes, size, 0);
}

int32_t LocalBackend::SendPrefs(const uint8_t* bytes, int32_t size, int32_t player)
{
    if (!usePrefs_ || running_) return RollbackResult_InvalidRequest;
    if (size < 0 || size > RollbackPrefsMaxBytes) return RollbackResult_PrefsTooLarge;
    RollbackEventRecord event;
    event.code = RollbackEvent_PlayerPrefs;
    event.player = player;
    event.size = uint32_t(size);
    if (size > 0) std::memcpy(event.data, bytes, size_t(size));
    listener_->OnEvent(event);
    // A size of 0 is valid too: empty preferences also satisfy StartGame.
    prefsSet_ = true;
    return RollbackResult_Ok;
}

SinglePlayerBackend::SinglePlayerBackend(SessionListener* listener, bool manualStart, bool usePrefs)
    : LocalBackend(listener, manualStart, usePrefs)
{
    GameInput_Init(input_, nullptr, GameInputMaxBytes);
}

int32_t SinglePlayerBackend::AddPlayer(const RollbackPlayer& player, int32_t& handle)
{
    if (player.number != 1) return RollbackResult_PlayerOutOfRange;
    handle = 0;
    return RollbackResult_Ok;
}

int32_t SinglePlayerBackend::AddLocalInput(int32_t, const uint8_t* bytes, int32_t size)
{
    if (!running_) return RollbackResult_NotSynchronized;
    if (size < 0 || size > GameInputMaxBytes) return RollbackResult_InvalidRequest;
    // Calls within one frame merge: 0x01 and then 0x04 give 0x05. A bit once set stays until
    // AdvanceFrame clears it.
    for (int32_t i = 0; i < size; ++i) input_.bits[i] |= bytes[i];
    return RollbackResult_Ok;
}

int32_t SinglePlayerBackend::SynchronizeInputs(uint8_t* bytes, int32_t size, int32_t* disconnectFlags)
{
    if (size < 0 || size > GameInputMaxBytes) return RollbackResult_InvalidRequest;
    std::memcpy(bytes, input_.bits, size_t(size));
    if (disconnectFlags != nullptr) disconnectFlags[0] = 0;
    return RollbackResult_Ok;
}

int32_t SinglePlayerBackend::AdvanceFrame()
{
    ++currentFrame_;
    std::memset(input_.bits, 0, sizeof input_.bits);
    return RollbackResult_Ok;
}

// The vectors are sized from players_, already clamped to 0 or more. This relies on the class
// declaring players_ before them, because members initialize in declaration order.
SyncTestBackend::SyncTestBackend(SessionListener* listener, int32_t players, int32_t inputSize, bool manualStart,
                                 bool usePrefs)
    : LocalBackend(listener, manualStart, usePrefs), sync_(listener), players_(std::max(players, 0)),
      inputSize_(inputSize), current_(size_t(players_)), last_(size_t(players_))
{
    // An input definition of no bits still gets a record of one byte; none of it is exchanged.
    for (int32_t i = 0; i < players_; ++i) {
        GameInput_Init(current_[size_t(i)], nullptr, std::max(inputSize_, 1));
        GameInput_Init(last_[size_t(i)], nullptr, std::max(inputSize_, 1));
    }
    saved_ = last_;
}

int32_t SyncTestBackend::AddPlayer(const RollbackPlayer& player, int32_t& handle)
{
    if (player.number < 1 || player.number > players_) return RollbackResult_PlayerOutOfRange;
    handle = player.number - 1;
    return RollbackResult_Ok;
}

int32_t SyncTestBackend::AddLocalInput(int32_t handle, const uint8_t* bytes, int32_t size)
{
    if (!running_) return RollbackResult_NotSynchronized;
    if (handle < 0 || handle >= players_) return RollbackResult_PlayerOutOfRange;
    if (size < 0 || size > inputSize_) return RollbackResult_InvalidRequest;
    GameInput& input = current_[size_t(handle)];
    for (int32_t i = 0; i < size; ++i) input.bits[i] |= bytes[i];
    return RollbackResult_Ok;
}

int32_t SyncTestBackend::SynchronizeInputs(uint8_t* bytes, int32_t size, int32_t* disconnectFlags)
{
    // Inputs lie back to back: two players of 4 bytes need 8, with the second player's at offset
    // 4.
    if (size < players_ * inputSize_) return RollbackResult_InvalidRequest;
    std::vector<GameInput>* source = &saved_;
    if (!rollingBack_) {
        // No IncrementFrame comes before frame 0 to save its state, so it is saved here.
        if (sync_.FrameCount() == 0) sync_.SaveCurrentFrame();
        // Random bits replace the inputs of every player but the first, in the first run only; the
        // second run replays them from saved_.
        if (randomInput_ && players_ >= 2) {
            for (int32_t player = 1; player < players_; ++player)
                for (int32_t i = 0; i < inputSize_; ++i) current_[size_t(player)].bits[i] = uint8_t(std::rand());
        }
        source = &current_;
    }
    last_ = *source;
    for (int32_t player = 0; player < players_; ++player)
        std::memcpy(bytes + player * inputSize_, last_[size_t(player)].bits, size_t(inputSize_));
    if (disconnectFlags != nullptr) disconnectFlags[0] = 0;
    return RollbackResult_Ok;
}

int32_t SyncTestBackend::AdvanceFrame()
{
    int32_t before = sync_.FrameCount();
    sync_.IncrementFrame();
    for (GameInput& input : current_) std::memset(input.bits, 0, sizeof input.bits);
    // The nested call ends here: the outer one needs just the new count and saved state, and going
    // on would start another rollback.
    if (rollingBack_) return RollbackResult_Ok;

    int32_t frame = sync_.FrameCount();
    const SavedFrame& saved = sync_.LastSavedFrame();
    checkedFrame_ = frame;
    saved_ = last_;
    // `saved` refers to a ring slot that the second run overwrites, as it saves the same frame
    // number. State and checksum must therefore be copied out before LoadFrame.
    checkedState_ = saved.state;
    checkedSum_ = saved.checksum;

    // A frame around a sync point (a room change) is taken as verified without a second run.
    if (before == syncPoint_ || before == syncPoint_ + 1) {
        // syncPoint_ starts at -1, so the first advance (before = 0) passes here and frame 1 is
        // the first verified one. A sync point at frame 10 skips the check for the advances from
        // 10 and 11.
        lastVerified_ = frame;
        return RollbackResult_Ok;
    }
    if (lastVerified_ >= frame) return RollbackResult_Ok;

    // With frame 11 to check and 10 verified, the count goes back to 10, and SimulateFrame has to
    // bring it to 11 again through the nested AdvanceFrame.
    sync_.LoadFrame(lastVerified_);
    rollingBack_ = true;
    listener_->SimulateFrame();

    if (sync_.FrameCount() != checkedFrame_) {
        DebugConsolePrintf("Frame number %d does not match saved frame number %d\n", sync_.FrameCount(),
                           checkedFrame_);
        Fail(frame);
    }
    const SavedFrame& again = sync_.LastSavedFrame();
    if (again.checksum != checkedSum_) {
        listener_->LogGameState("state-original.log", checkedState_.data(), int32_t(checkedState_.size()));
        listener_->LogGameState("state-rollback.log", again.state.data(), int32_t(again.state.size()));
        listener_->DiffGameStates(checkedState_.data(), int32_t(checkedState_.size()), again.state.data(),
                                  int32_t(again.state.size()));
        DebugConsolePrintf("Checksum for frame %d does not match saved (%u != %u)\n", frame, again.checksum,
                           checkedSum_);
        Fail(frame);
    }
    lastVerified_ = frame;
    rollingBack_ = false;
    return RollbackResult_Ok;
}

void SyncTestBackend::Fail(int32_t frame)
{
    ErrorConsolePrintf("Rollback sync test failed at frame %d\n", frame);
    FatalExit(1);
}

int32_t SyncTestBackend::SetRandomInput(bool on)
{
    randomInput_ = on;
    return RollbackResult_Ok;
}

int32_t SyncTestBackend::SyncOnFrame(int32_t)
{
    // The argument is ignored; the sync point is the current frame count.
    syncPoint_ = sync_.FrameCount();
    return RollbackResult_Ok;
}

int32_t SyncTestBackend::SetPlayerPrefsFor(const uint8_t* bytes, int32_t size, int32_t player)
{
    return SendPrefs(bytes, size, player);
}

int32_t SyncTestBackend::GetConfirmedFrame()
{
    // Outside a second run the current frame is still open, so a count of 7 gives 6; at frame 0
    // the result stays 0.
    int32_t frame = sync_.FrameCount();
    if (!rollingBack_) frame -= 1;
    return std::max(frame, 0);
}
