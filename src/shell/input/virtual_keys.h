// On-screen virtual keys: rectangles in GUI space that act as a keyboard key (or a mouse button)
// while a pointer touches them. The input module owns the table (IO_Init makes it); the update
// turns the frame's pointer snapshot into key edges on top of the published state, the frame
// driver draws the shown keys, room end removes them all, and saved games keep the table.
// Every record of the table can be hit. Main thread only.
#pragma once

#include <cstdint>
#include <memory>

class IBuffer;

inline constexpr int kVirtualKeyRecords = 128;

enum VirtualKeyFlags : uint16_t { VirtualKey_InUse = 1, VirtualKey_Shown = 2 };

struct VirtualKey {
    uint16_t flags = 0;
    uint16_t id = 0;  // the record's index; scripts hold id + 1
    int32_t left = 0, top = 0, right = 0, bottom = 0;
    int32_t width = 0, height = 0;
    int32_t reserved[2] = {};
    int32_t key = 0;     // 1 to 255, or 0 for the button
    int32_t button = 0;  // mouse button 1 to 5 of device 0 when key is 0
};

struct VirtualKeyTable {
    VirtualKey records[kVirtualKeyRecords];
    int32_t count = kVirtualKeyRecords;
};

void VirtualKeys_Create();
void VirtualKeys_Free();
// The first record not in use, or null.
VirtualKey* VirtualKeys_FindFree();
// The record at the index below the count, or null.
VirtualKey* VirtualKeys_At(int32_t index);
void VirtualKeys_Remove(int32_t index);
void VirtualKeys_RemoveAll();
// Step 4 of IO_Update, after the gamepads.
void VirtualKeys_Update();
// After the tick, before the frame is presented.
void VirtualKeys_Draw();
void VirtualKeys_Save(IBuffer* buffer);
// The saved table as a scratch table; null for a wrong mark, a count outside 0 to 128 or a short
// record. Adopting it replaces the live table (a saved game's load adopts it once the whole save
// has been read).
std::unique_ptr<VirtualKeyTable> VirtualKeys_Read(IBuffer* buffer);
void VirtualKeys_Adopt(std::unique_ptr<VirtualKeyTable> table);
// Read and adopt; false, with the table unchanged, when the read fails.
bool VirtualKeys_Load(IBuffer* buffer);
