/*
 * Runs a set of stream channels in passes about 16 ms apart, on a thread of its own or, when there
 * is none, from Service. Tick copies the requests under the mutex and then lets Serve act on each
 * copy without Tick's own lock, so that on the separate thread slow decoding does not hold up
 * whoever posts requests. A channel that finishes or fails to open has its active flag cleared
 * through Deactivate. Stop ends the passes before the channels and the mutex go away.
 */
#include "audio/streaming/ogg_thread.h"

#include "audio/engine/voice_table.h"
#include "core/consoles/console.h"
#include "platform/system/clock.h"

#include <climits>

namespace {

constexpr int64_t kPassMicroseconds = 16000;
constexpr int64_t kPollMicroseconds = 15000;

// Whole milliseconds of a start position, which the request may hold at any size.
int Milliseconds(float seconds)
{
    const double milliseconds = static_cast<double>(seconds) * 1000.0;
    // 1.5 seconds give 1500, and 3,000,000 seconds would pass the int range and give INT_MAX.
    // Negative values and NaN fail both comparisons and give 0.
    return milliseconds >= INT_MAX ? INT_MAX : milliseconds > 0.0 ? static_cast<int>(milliseconds) : 0;
}

uint32_t StreamingThread(ThreadRecord* record)
{
    auto* self = reinterpret_cast<SOggThread*>(record->argument);
    int64_t passStart = MicrosecondClock();
    while (!self->Tick()) {
        // Counted from the start of the pass: after 5 ms of work it sleeps 11 ms, and after more
        // than 16 ms the next pass follows at once.
        const int64_t wait = kPassMicroseconds - (MicrosecondClock() - passStart);
        if (wait > 0) {
            SleepMicroseconds(wait, false);
        }
        passStart = MicrosecondClock();
    }
    return 0;
}

bool StreamOpen(int state)
{
    return state == OggState_Playing || state == OggState_Looping || state == OggState_Ended;
}

}  // namespace

bool SOggThread::Start(int threadIndex, int threads, int perThread, int sourceCount)
{
    // The left side is the highest source index used: thread 1 of 2 with 4 channels reaches 1 + 2
    // * 3 = 7, so at least 8 sources are needed.
    if (threadIndex + threads * (perThread - 1) >= sourceCount) {
        return false;
    }
    index = threadIndex;
    channelCount = perThread;
    channels = std::make_unique<SOggChannel[]>(static_cast<size_t>(perThread));
    for (int i = 0; i < perThread; ++i) {
        const int sourceIndex = threadIndex + threads * i;
        channels[i].Init(Audio_SourceId(sourceIndex), sourceIndex);
    }
    commands = std::make_unique<uint8_t[]>(static_cast<size_t>(perThread));
    mutex = CriticalSectionCreate("OggMutex");
    started = true;
    if (handDriven) {
        return true;
    }
    // Set before the thread exists, so that it cannot overwrite the false the thread itself stores
    // when it quits.
    running = true;
    threadStarted = ThreadStart(&thread, StreamingThread, reinterpret_cast<uint64_t>(this), "OggThread",
                                ThreadPriority_TimeCritical);
    if (!threadStarted) {
        running = false;
        DebugConsolePrintf("Error %d creating ogg thread, swapping to main thread polling\n",
                           static_cast<int>(thread.lastError));
    }
    return true;
}

void SOggThread::Stop()
{
    if (!started) {
        return;
    }
    {
        CriticalSectionLock lock(mutex);
        quit = true;
    }
    if (threadStarted) {
        ThreadJoin(&thread);
        threadStarted = false;
    } else {
        // Without a thread nobody else runs the quitting pass, which stops the channels before
        // they are freed.
        Tick();
    }
    for (int i = 0; i < channelCount; ++i) {
        channels[i].Free();
    }
    CriticalSectionDelete(mutex);
    mutex = nullptr;
    started = false;
}

bool SOggThread::Tick()
{
    bool quitting = false;
    {
        CriticalSectionLock lock(mutex);
        quitting = quit;
        for (int i = 0; i < channelCount; ++i) {
            SOggChannel& channel = channels[i];
            commands[i] = channel.command;
            // Cleared under the same lock as the copy, so a command posted after this point waits
            // for the next pass instead of being lost.
            channel.command = 0;
            channel.sound = channel.requestedSound;
            channel.playMask = channel.listenerMask;
            channel.startMilliseconds = Milliseconds(channel.startSeconds);
        }
    }
    if (quitting) {
        CriticalSectionLock lock(mutex);
        for (int i = 0; i < channelCount; ++i) {
            channels[i].Stop();
            channels[i].active = false;
        }
        running = false;
        return true;
    }
    for (int i = 0; i < channelCount; ++i) {
        Serve(channels[i], commands[i]);
    }
    return false;
}

void SOggThread::Serve(SOggChannel& channel, uint8_t command)
{
    if (channel.state == OggState_Opening) {
        return;
    }
    if (channel.state == OggState_Opened) {
        channel.Start(*this);
        return;
    }
    if (command == 0 && channel.state == OggState_Idle) {
        return;
    }
    // The command is a set of bits: 0x13 plays in a loop from a given position, while 0x10 alone
    // moves a stream that is already open. A play first stops whatever the channel had.
    const bool play = (command & OggCommand_Play) != 0;
    if (play || command == OggCommand_Stop) {
        channel.Stop();
        if (command == OggCommand_Stop) {
            Deactivate(channel);
        }
    }
    if (play) {
        // The snapshot fills in the start position on every pass, so it has to be cleared when the
        // command did not ask for one.
        if (!(command & OggCommand_StartPosition)) {
            channel.startMilliseconds = 0;
        }
        channel.loop = (command & OggCommand_Loop) != 0;
        // A stream that cannot be opened ends the play: its voice is released like any other.
        if (channel.Open(this)) {
            channel.Start(*this);
        } else {
            Deactivate(channel);
        }
    } else if ((command & OggCommand_StartPosition) && StreamOpen(channel.state)) {
        channel.Seek(*this, channel.startMilliseconds);
    }
    if (StreamOpen(channel.state) && channel.Service(*this)) {
        Deactivate(channel);
    }
}

void SOggThread::Service()
{
    // PrintErrors, Tick and Deactivate take this mutex again while it is held here, so it has to
    // be one that the same thread can enter repeatedly.
    CriticalSectionLock lock(mutex);
    PrintErrors(index);
    const int64_t now = MicrosecondClock();
    if (!threadStarted && (handDriven || now - lastPoll > kPollMicroseconds)) {
        lastPoll = now;
        Tick();
    }
}

bool SOggThread::ChannelActive(const SOggChannel& channel)
{
    CriticalSectionLock lock(mutex);
    return channel.active;
}

void SOggThread::Deactivate(SOggChannel& channel)
{
    CriticalSectionLock lock(mutex);
    channel.active = false;
}
