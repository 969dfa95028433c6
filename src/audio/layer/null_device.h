// The silent output device: its thread keeps real time by mixing blocks into a private block that
// nothing plays. Used when no real output device opens.
#pragma once

#include "audio/layer/al_device.h"
#include "platform/system/thread.h"

#include <atomic>
#include <cstdint>
#include <vector>

namespace zorove_al {

// After a stall the thread mixes at most this many blocks and moves the sources on over the rest
// unmixed, so a long stop does not hold the locks for minutes of mixing.
constexpr int64_t kMostCatchUpBlocks = 10;

class ALCdevice_null : public ALCdevice_struct {
public:
    ~ALCdevice_null() override;
    void StartPlayback() override;
    void StopPlayback() override;

    // Mixes the blocks due between `start` and `now` (microseconds); answers the new start.
    int64_t CatchUp(int64_t start, int64_t now);

private:
    static uint32_t ThreadProc(ThreadRecord* record);

    ThreadRecord thread_;
    std::atomic<bool> quit_{false};
    bool started_ = false;
    std::vector<uint8_t> block_;
};

}  // namespace zorove_al
