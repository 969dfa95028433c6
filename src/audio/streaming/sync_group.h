// A sync group: compressed sounds decoded on one thread ("Ogg Sync Thread") and added sample by
// sample, each with its own gain, into 16-bit mix blocks queued on one source of the group's own,
// so that the members advance in lockstep and cannot drift apart. The main thread writes the
// command and the members' requests and reads the state under the group's mutex; the source, its
// buffers and the mix blocks belong to the group's thread once it runs.
#pragma once

#include "audio/streaming/ogg_channel.h"
#include "audio/streaming/ogg_error_log.h"
#include "platform/system/thread.h"

#include <atomic>
#include <cstdint>
#include <memory>

enum SyncCommand { SyncCommand_None, SyncCommand_Stop, SyncCommand_Start, SyncCommand_Pause, SyncCommand_Resume };

struct SSyncGroup : OggErrorLog {
    bool failed = false;
    bool quit = false;
    bool started = false;
    std::atomic<bool> running{false};
    std::unique_ptr<SOggChannel[]> members;
    int memberCount = 0;
    int added = 0;
    int index = 0;
    int64_t position = 0;  // samples, under the mutex, as are the members' stream lengths
    // Written by the group's thread, read by the debug view.
    std::atomic<int> restarts{0};
    std::atomic<int> format{0};
    int rate = 44100;
    int command = SyncCommand_None;
    bool looping = false;
    int source = 0;
    int buffers[2] = {0, 0};
    ThreadRecord thread;
    bool threadStarted = false;

    // Makes the members, the mix blocks, the source and its buffers, and starts the thread; false,
    // with everything freed again, when the thread cannot start.
    bool Start(int perThread);
    // Quits and joins the thread and frees what Start made.
    void Stop();
    // The member index the sound takes, or -1 when the group is full.
    int AddSound(cAudio_Sound* sound);
    void SetCommand(int value);
    // 0 stopped, 1 playing, 2 paused.
    int State();
    double TrackPosition();
    // Prints the kept errors; true when a member could not be opened.
    bool FlushErrors();
    // One pass of the thread; false once it ends.
    bool Pass();

private:
    static constexpr int kBlockBytes = 16384;
    bool StartPlaying();
    void Refill(bool restart);
    void MixChannels(int count);
    int MixInto(SOggChannel& member);
    void MixPCM(const int16_t* samples, int bytes, float from, float to);
    void UpdatePosition();
    void CloseMembers();
    void EmptySource();
    int16_t* Block(int which) { return blocks_[which]; }

    std::unique_ptr<uint8_t[]> mixMemory_;
    int16_t* blocks_[2] = {nullptr, nullptr};
    int current_ = 0;
    int inPlay_ = 0;
};
