// The live pointer table: 128 slots for the mouse's left button (slot 0, id 0) and touch contacts,
// written by the pointer messages and the mouse handlers, and its once-per-frame snapshot that the
// on-screen virtual keys read. Slots 0 to 9 are mirrored into the input state as pointer devices
// 0 to 9 (position published at once, contact through the pending state). A free slot has state 0
// and id 0; touch ids start at 1. Main thread only.
#pragma once

#include <cstdint>

inline constexpr int kPointerSlotCount = 128;
inline constexpr uint32_t kPointerStateDown = 0x80000003;
inline constexpr uint32_t kPointerStateMoved = 0x80000002;

struct PointerRecord {
    uint32_t state;   // 0 free, kPointerStateDown just down, kPointerStateMoved moved
    int32_t x;
    int32_t y;
    int32_t unused;
    int32_t pointerId;
};

extern PointerRecord PointerTable[kPointerSlotCount];
extern PointerRecord PointerSnapshot[kPointerSlotCount];

// Touch contacts by id (1 and above), positions in the client area. A down takes the first free
// slot and is dropped when none is free; a move or up whose id holds no slot does nothing.
void Pointer_Down(int32_t pointerId, int32_t x, int32_t y);
void Pointer_Update(int32_t pointerId, int32_t x, int32_t y);
void Pointer_Up(int32_t pointerId, int32_t x, int32_t y);

// Copies the live table into the snapshot (once per frame, before the tick).
void Pointer_TakeSnapshot();
