/*
 * Stands in for an output by working out from the clock how many blocks are due, mixing them and
 * moving the sources on. StartPlayback runs ThreadProc, which calls CatchUp in a loop and feeds
 * each returned start into the next call. StopPlayback raises quit_ and joins, and the destructor
 * goes through it too, so the thread never outlives the device.
 */
#include "audio/layer/null_device.h"

#include "audio/layer/al.h"
#include "audio/layer/mixer.h"
#include "platform/system/clock.h"

#include <algorithm>
#include <cstdint>

namespace zorove_al {

namespace {

constexpr int64_t kMicrosecondsPerSecond = 1000000;
constexpr int64_t kIdleSleepMicroseconds = 1000;

}  // namespace

ALCdevice_null::~ALCdevice_null()
{
    StopPlayback();
}

void ALCdevice_null::StartPlayback()
{
    if (started_) {
        return;
    }
    // Cleared before the thread starts: after an earlier stop it is still true, and ThreadProc
    // would return at once.
    quit_.store(false);
    started_ = ThreadStart(&thread_, ThreadProc, reinterpret_cast<uintptr_t>(this), "ALCdevice_null thread",
                           ThreadPriority_Normal);
}

// Joins the thread, so that once stopped no source moves on behind the caller's back.
void ALCdevice_null::StopPlayback()
{
    if (!started_) {
        return;
    }
    quit_.store(true);
    ThreadJoin(&thread_);
    started_ = false;
}

int64_t ALCdevice_null::CatchUp(int64_t start, int64_t now)
{
    if (frequency <= 0 || updateSize <= 0) {
        return now;
    }
    // Rounds down to whole blocks. At 48000 Hz with 480-frame blocks, 25000 microseconds are 1200
    // frames, so 2 blocks; the returned start moves on 20000 and the other 5000 count towards the
    // next call.
    const int64_t blocks = (now - start) * frequency / kMicrosecondsPerSecond / updateSize;
    if (blocks < 1) {
        return start;
    }
    block_.resize(static_cast<size_t>(updateSize) * static_cast<size_t>(FormatChannels(format)) *
                  static_cast<size_t>(FormatBytesPerSample(format)));
    const int64_t mixed = std::min(blocks, kMostCatchUpBlocks);
    for (int64_t i = 0; i < mixed; ++i) {
        ALC_MixBlock(this, block_.data(), updateSize, true);
        ALC_AdvanceSources(this, updateSize);
    }
    const int64_t skipped = (blocks - mixed) * updateSize;
    if (skipped > 0) {
        ALC_AdvanceSources(this, static_cast<int>(std::min<int64_t>(skipped, INT32_MAX)));
    }
    return start + blocks * updateSize * kMicrosecondsPerSecond / frequency;
}

uint32_t ALCdevice_null::ThreadProc(ThreadRecord* record)
{
    auto* device = reinterpret_cast<ALCdevice_null*>(static_cast<uintptr_t>(record->argument));
    int64_t start = MicrosecondClock();
    while (!device->quit_.load()) {
        const int64_t next = device->CatchUp(start, MicrosecondClock());
        // An unchanged start means less than one block is due.
        if (next == start) {
            SleepMicroseconds(kIdleSleepMicroseconds, false);
        }
        start = next;
    }
    return 0;
}

}  // namespace zorove_al
