/*
 * Keeps one growable array of curve pointers indexed by id, where a null marks an empty slot.
 * Creating a curve makes room first, then stores it, gives it its id, counts it and roots it in
 * one shared step; destroying it undoes the slot, the count and the root. Because gaps can lie
 * between curves, searches run over the whole capacity, not over the count.
 */
#include "sequences/curves/anim_curve_table.h"

#include "core/gc/garbage_collector.h"
#include "core/memory/memory_manager.h"
#include "sequences/curves/anim_curve.h"

#include <algorithm>
#include <cstring>

int32_t g_CurveAssetCount = 0;

namespace {

// Plain data, so that nothing of it runs at process exit.
struct CurveTable {
    int32_t count = 0;
    int32_t capacity = 0;
    CAnimCurve** curves = nullptr;
};

CurveTable table;

// The slot must lie inside the capacity and be empty: the count goes up without a check, and
// CreateCurve relies on it to tell a full table.
void Enter(CAnimCurve* curve, int32_t slot)
{
    // The table holds its curves as roots: when the collector lets the roots go, it empties the
    // table first, so that no slot points at what it frees next.
    [[maybe_unused]] static const bool registered = (GcRegisterRootTable(CAnimCurveManager::FreeAll), true);
    table.curves[slot] = curve;
    curve->id = slot;
    ++table.count;
    GcAddRoot(curve);
}

}  // namespace

void CAnimCurveManager::Reserve(int32_t slots)
{
    if (slots <= table.capacity) return;
    MemoryManager_ReallocPtr(table.curves, sizeof(CAnimCurve*) * uint64_t(slots), __FILE__, __LINE__);
    // The searches read up to the capacity, so the slots gained must be null before anything looks
    // at them.
    std::fill(table.curves + table.capacity, table.curves + slots, nullptr);
    table.capacity = slots;
}

CAnimCurve* CAnimCurveManager::CreateCurve()
{
    // Growing a full table (0, 1, 2, 4 slots and so on) ensures that the search below meets a
    // null.
    if (table.count == table.capacity) Reserve(table.capacity == 0 ? 1 : table.capacity * 2);
    CAnimCurve** empty = std::find(table.curves, table.curves + table.capacity, nullptr);
    CAnimCurve* curve = new CAnimCurve;
    Enter(curve, int32_t(empty - table.curves));
    return curve;
}

CAnimCurve* CAnimCurveManager::CreateCurveAt(int32_t id)
{
    // Grows to exactly id + 1 slots: id 5 in an empty table leaves 0 to 4 null, for CreateCurve to
    // fill later.
    Reserve(id + 1);
    if (table.curves[id] != nullptr) return nullptr;
    CAnimCurve* curve = new CAnimCurve;
    Enter(curve, id);
    return curve;
}

CAnimCurve* CAnimCurveManager::GetCurve(int32_t id)
{
    return id < 0 || id >= table.capacity ? nullptr : table.curves[id];
}

bool CAnimCurveManager::Contains(const CAnimCurve* curve)
{
    return curve != nullptr && std::find(table.curves, table.curves + table.capacity, curve) != table.curves + table.capacity;
}

const char* CAnimCurveManager::GetName(int32_t id)
{
    const CAnimCurve* curve = GetCurve(id);
    return curve != nullptr ? curve->name : nullptr;
}

int32_t CAnimCurveManager::FindByName(const char* name)
{
    if (name == nullptr) return -1;
    for (int32_t i = 0; i < table.capacity; ++i) {
        const CAnimCurve* curve = table.curves[i];
        if (curve != nullptr && curve->name != nullptr && std::strcmp(curve->name, name) == 0) return i;
    }
    return -1;
}

void CAnimCurveManager::DestroyCurve(CAnimCurve* curve)
{
    // An unlisted curve with id -1 stops here, as does one destroyed before: it keeps its old id,
    // but that slot is now null or holds another curve.
    if (curve == nullptr || GetCurve(curve->id) != curve) return;
    table.curves[curve->id] = nullptr;
    --table.count;
    GcRemoveRoot(curve);
}

void CAnimCurveManager::FreeAll()
{
    for (int32_t i = 0; i < table.capacity; ++i) DestroyCurve(table.curves[i]);
    MemoryManager_Free(table.curves);
    table = CurveTable{};
    g_CurveAssetCount = 0;
}

int32_t CAnimCurveManager::Count() { return table.count; }
int32_t CAnimCurveManager::Capacity() { return table.capacity; }
