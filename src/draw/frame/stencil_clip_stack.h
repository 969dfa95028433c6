// The stencil clip stack: clip records for drawing that cuts itself to a rectangle through the
// stencil (a sequence's wrapped text that overflows its frame). Each record holds values for the
// nine render states of stencil clipping; the first push saves those states and the last pop
// puts them back. Main thread only.
// Invariant: while the stack is not empty, the saved states are those in force before its first push.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

// A record value that leaves its state as it is.
constexpr int32_t StencilClip_Unchanged = INT32_MIN;

// The states a record holds, in record order: stencil reference, stencil enable, stencil
// comparison, stencil pass operation, colour write mask, depth write, alpha test, alpha test
// reference, alpha test comparison.
inline constexpr std::array<int, 9> StencilClipStates = {30, 25, 29, 28, 24, 4, 5, 10, 11};

struct StencilClipRecord {
    std::array<int32_t, 9> values;

    StencilClipRecord() { values.fill(StencilClip_Unchanged); }
    // Sets the value for one render state of StencilClipStates.
    void Set(int state, int32_t value);
};

class StencilClipStack {
public:
    // Saves the nine states when the stack is empty, then keeps the record and applies it.
    void Push(const StencilClipRecord& record);
    // Drops the top record and applies the one below it; the last pop restores the saved states.
    void Pop();
    // Sets every state the record holds a value for.
    static void Apply(const StencilClipRecord& record);
    int32_t Size() const { return int32_t(records_.size()); }
    // A state as the first push found it (one of StencilClipStates; 0 for any other).
    int32_t Saved(int state) const;

private:
    std::vector<StencilClipRecord> records_;
    std::array<int32_t, 9> saved_{};
};

extern StencilClipStack GR_StencilClips;
