/*
 * Turns touch messages into slot changes and mirrors them into the input state. Down, update and
 * up each pick a slot, and PlacePointer then writes the record and, for the low slots, the
 * device's position and contact. Positions can be read at once, while contacts wait in
 * PendingWindowInput for WinInput_Update.
 */
#include "shell/input/pointer_table.h"

#include "shell/input/input_state.h"
#include "shell/input/win_input.h"

#include <algorithm>
#include <cstring>

PointerRecord PointerTable[kPointerSlotCount];
PointerRecord PointerSnapshot[kPointerSlotCount];

namespace {

// Finds the live slot of a touch id; ids below 1 belong to no touch.
PointerRecord* FindSlot(int32_t pointerId)
{
    // The mouse's record in slot 0 carries id 0, so without this guard a lookup for 0 could match
    // it.
    if (pointerId < 1) return nullptr;
    auto* end = PointerTable + kPointerSlotCount;
    auto* slot = std::find_if(PointerTable, end, [pointerId](const PointerRecord& record) {
        return record.state != 0 && record.pointerId == pointerId;
    });
    return slot == end ? nullptr : slot;
}

void PlacePointer(PointerRecord* slot, uint32_t state, int32_t pointerId, int32_t x, int32_t y)
{
    slot->state = state;
    slot->pointerId = pointerId;
    slot->x = x;
    slot->y = y;
    // The slot index doubles as the device number. A touch in slot 12 is past the mirrored devices
    // and lives in the table alone.
    const auto device = static_cast<int>(slot - PointerTable);
    if (device >= kPointerDeviceCount) return;
    PublishedInput.pointerX[device] = x;
    PublishedInput.pointerY[device] = y;
    PendingWindowInput.contact[device] = state != 0 ? 1 : 0;
}

}  // namespace

void Pointer_Down(int32_t pointerId, int32_t x, int32_t y)
{
    if (pointerId < 1) return;
    auto* end = PointerTable + kPointerSlotCount;
    auto* slot = std::find_if(PointerTable, end, [](const PointerRecord& record) { return record.state == 0; });
    if (slot != end) PlacePointer(slot, kPointerStateDown, pointerId, x, y);
}

void Pointer_Update(int32_t pointerId, int32_t x, int32_t y)
{
    if (auto* slot = FindSlot(pointerId)) PlacePointer(slot, kPointerStateMoved, pointerId, x, y);
}

void Pointer_Up(int32_t pointerId, int32_t x, int32_t y)
{
    // Frees the slot but keeps the last position, so pointerX and pointerY still tell where the
    // finger lifted.
    if (auto* slot = FindSlot(pointerId)) PlacePointer(slot, 0, 0, x, y);
}

void Pointer_TakeSnapshot() { std::memcpy(PointerSnapshot, PointerTable, sizeof PointerTable); }
