// The saved-state ring of the session core: every frame's state, instance-id list and checksum in
// slot frame mod RollbackRingSlots, so the last 22 frames can be loaded again. Loading a frame the
// ring no longer holds is a fault of the core and stops the process through its assertion. The
// states are made and read by the listener; the ring only keeps them. Main thread only.
#pragma once

#include "net/rollback/session_listener.h"

#include <cstddef>
#include <cstdint>
#include <vector>

inline constexpr int32_t RollbackRingSlots = 22;

// Fletcher-32 over little-endian signed 16-bit words, folded every 360 words; an odd last byte
// is added unsigned. The empty state sums to 0xFFFFFFFF.
uint32_t Sync_Checksum(const uint8_t* bytes, size_t size);

struct SavedFrame {
    std::vector<uint8_t> state;
    std::vector<int32_t> instanceIds;
    int32_t frame = -1;
    uint32_t checksum = 0;
};

class Sync {
public:
    explicit Sync(SessionListener* listener) : listener_(listener) {}
    virtual ~Sync() = default;

    void SaveCurrentFrame();
    // Loads frame `frame` back through the listener; the frame count becomes that frame.
    int32_t LoadFrame(int32_t frame);
    void IncrementFrame();

    int32_t FrameCount() const { return frameCount_; }
    const SavedFrame& LastSavedFrame() const;

private:
    SessionListener* listener_;
    SavedFrame ring_[RollbackRingSlots];
    int32_t lastSavedFrame_ = -1;
    int32_t frameCount_ = 0;
};
