// A streaming thread ("OggThread") and the channels it serves: channel i of thread t plays the
// voice of engine source t + threads × i. The main thread posts requests into the channels and
// reads their active flags under "OggMutex"; each pass of the thread snapshots the requests under
// the same mutex and otherwise works on its channels alone. Errors met on the thread are kept
// and printed by the main thread.
#pragma once

#include "audio/streaming/ogg_channel.h"
#include "audio/streaming/ogg_error_log.h"
#include "platform/system/critical_section.h"
#include "platform/system/thread.h"

#include <cstdint>
#include <memory>

struct SOggThread : OggErrorLog {
    bool quit = false;
    bool started = false;
    std::atomic<bool> running{false};
    std::unique_ptr<SOggChannel[]> channels;
    int channelCount = 0;
    int index = 0;
    std::unique_ptr<uint8_t[]> commands;
    ThreadRecord thread;
    bool threadStarted = false;
    // No thread is started: each Service runs a pass, whatever the clock says.
    bool handDriven = false;
    int64_t lastPoll = 0;

    // Makes the channels and starts the thread; false when the channels would reach past the
    // engine's `sourceCount` sources. Without a thread the main thread polls instead.
    bool Start(int threadIndex, int threads, int perThread, int sourceCount);
    // Quits the thread, waits for it and frees the channels.
    void Stop();
    // One pass over the channels; true once the thread has been told to quit.
    bool Tick();
    // On the main thread: prints the kept errors and, without a thread of its own, runs a pass
    // at most every 15 ms (hand-driven, every time).
    void Service();
    bool ChannelActive(const SOggChannel& channel);
    // The channel has finished: its voice may be released.
    void Deactivate(SOggChannel& channel);

private:
    // The channel's part of a pass, given the request snapshot taken for it.
    void Serve(SOggChannel& channel, uint8_t command);
};
