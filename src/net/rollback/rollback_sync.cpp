/*
 * Keeps recent game states so that the simulation can return to one of them. Saving has the
 * listener fill the slot of the current frame and then sums the bytes; loading hands them back and
 * rewinds the count, so the next IncrementFrame saves over the frame that followed.
 */
#include "net/rollback/rollback_sync.h"

#include "net/rollback/rollback_log.h"

#include <algorithm>

uint32_t Sync_Checksum(const uint8_t* bytes, size_t size)
{
    // The sums wrap in 32 bits and fold with arithmetic shifts, so words read as negative
    // values pull them down exactly as the saved checksums expect.
    uint32_t a = 0xFFFF;
    uint32_t b = 0xFFFF;
    size_t words = size / 2;
    const uint8_t* at = bytes;
    while (words > 0) {
        size_t block = std::min<size_t>(words, 360);
        words -= block;
        for (; block > 0; --block, at += 2) {
            int16_t word = int16_t(uint16_t(at[0] | (at[1] << 8)));
            // The sign is kept: bytes FF FF are -1 and lower the sum by one.
            a += uint32_t(int32_t(word));
            b += a;
        }
        // Folding adds the upper half to the lower: 0x00012345 becomes 0x2346.
        a = uint32_t(int32_t(a) >> 16) + (a & 0xFFFF);
        b = uint32_t(int32_t(b) >> 16) + (b & 0xFFFF);
    }
    if ((size & 1) != 0) {
        a += *at;
        b += a;
    }
    return ((b & 0xFFFF0000u) + (b << 16)) | (uint32_t(int32_t(a) >> 16) + (a & 0xFFFF));
}

void Sync::SaveCurrentFrame()
{
    // Frame 25 goes to slot 3 and replaces frame 3.
    SavedFrame& slot = ring_[frameCount_ % RollbackRingSlots];
    slot.state.clear();
    slot.instanceIds.clear();
    slot.frame = frameCount_;
    listener_->SaveGameState(slot.state, slot.instanceIds);
    slot.checksum = Sync_Checksum(slot.state.data(), slot.state.size());
    RollbackLog("=== Saved frame info %d (size: %d  checksum: %08x).\n", slot.frame, int(slot.state.size()),
                slot.checksum);
    lastSavedFrame_ = frameCount_;
}

int32_t Sync::LoadFrame(int32_t frame)
{
    ROLLBACK_ASSERT(frame >= 0, "the frame to load is not negative");
    SavedFrame& slot = ring_[frame % RollbackRingSlots];
    // A slot reused by a later frame fails here, before a wrong state can reach the listener.
    ROLLBACK_ASSERT(slot.frame == frame, "the ring still holds the frame to load");
    RollbackLog("=== Loading frame info %d (size: %d  checksum: %08x).\n", frame, int(slot.state.size()),
                slot.checksum);
    ROLLBACK_ASSERT(!slot.state.empty(), "the frame to load has a state");
    listener_->LoadGameState(slot.state.data(), int32_t(slot.state.size()), &slot.instanceIds);
    frameCount_ = frame;
    lastSavedFrame_ = frame;
    return frame;
}

void Sync::IncrementFrame()
{
    ++frameCount_;
    SaveCurrentFrame();
}

const SavedFrame& Sync::LastSavedFrame() const
{
    // Before the first save the index is -1, which is raised to slot 0 with its default record.
    return ring_[std::max(lastSavedFrame_, 0) % RollbackRingSlots];
}
