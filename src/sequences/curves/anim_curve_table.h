// The curve table: every animation curve by id, an id being the curve's slot. The game data's
// curves keep their chunk positions as ids; curves made later take the first empty slot. A curve
// is a collector root while the table lists it; the collector empties the table when it lets the
// roots go. Main thread only.
#pragma once

#include <cstdint>

class CAnimCurve;

class CAnimCurveManager {
public:
    // A new empty curve in the first empty slot.
    static CAnimCurve* CreateCurve();
    // A new empty curve in slot `id`, which must be empty; the table grows to hold it.
    static CAnimCurve* CreateCurveAt(int32_t id);
    // Null for an id outside the table or an empty slot.
    static CAnimCurve* GetCurve(int32_t id);
    static bool Exists(int32_t id) { return GetCurve(id) != nullptr; }
    static bool Contains(const CAnimCurve* curve);
    static const char* GetName(int32_t id);
    // The lowest id of a curve of exactly that name; -1 when none.
    static int32_t FindByName(const char* name);
    // Empties the curve's slot and unroots it; nothing when the table does not list it.
    static void DestroyCurve(CAnimCurve* curve);
    static void FreeAll();
    static int32_t Count();
    static int32_t Capacity();
    // Grows the table to at least `slots` slots.
    static void Reserve(int32_t slots);
};

// The number of curves the game data's chunk stored.
extern int32_t g_CurveAssetCount;
