/*
 * Owns the game's paths in one list of slots, where the index is the id. Additions go through
 * AddSlot and deletions only empty a slot, so ids stay stable until the whole table is replaced or
 * freed. Each path is held by pointer, so a CPath* survives the list growing, but not its own
 * deletion.
 */
#include "motion/paths/path_table.h"

#include "core/errors/script_error.h"

namespace {

// Made on first use and never freed, so that no static destructor runs after the memory manager.
std::vector<PathSlot>& Slots()
{
    static auto* slots = new std::vector<PathSlot>();
    return *slots;
}

std::string NewPathName(int32_t id) { return "__newpath" + std::to_string(id); }

int32_t AddSlot(std::unique_ptr<CPath> path)
{
    std::vector<PathSlot>& slots = Slots();
    const auto id = int32_t(slots.size());
    slots.push_back({std::move(path), NewPathName(id)});
    return id;
}

}  // namespace

int32_t Path_Add() { return AddSlot(std::make_unique<CPath>()); }

int32_t Path_Duplicate(int32_t id)
{
    const CPath* source = Path_Get(id);
    if (source == nullptr) return -1;
    auto copy = std::make_unique<CPath>();
    copy->Assign(*source);
    return AddSlot(std::move(copy));
}

bool Path_Assign(int32_t target, int32_t source)
{
    const CPath* from = Path_Get(source);
    // Only the target's range is checked, since an empty target slot is allowed and gets a path
    // below.
    if (from == nullptr || target < 0 || target >= Path_Count()) return false;
    if (target == source) {
        ScriptError("ERROR: Can not assign a path to itself!");
        return false;
    }
    PathSlot& slot = Slots()[size_t(target)];
    if (!slot.path) slot.path = std::make_unique<CPath>();
    slot.path->Assign(*from);
    return true;
}

bool Path_Delete(int32_t id)
{
    if (Path_Get(id) == nullptr) return false;
    PathSlot& slot = Slots()[size_t(id)];
    // The slot itself stays, because erasing it would renumber every later path.
    slot.path.reset();
    slot.name.clear();
    return true;
}

CPath* Path_Get(int32_t id) { return id < 0 || id >= Path_Count() ? nullptr : Slots()[size_t(id)].path.get(); }

int32_t Path_Count() { return int32_t(Slots().size()); }

const char* Path_SlotName(int32_t id) { return Path_Get(id) == nullptr ? nullptr : Slots()[size_t(id)].name.c_str(); }

void Path_ReplaceAll(std::vector<PathSlot> slots) { Slots() = std::move(slots); }

// Swapping with an empty vector releases the slot storage too, and leaves a table that can be
// filled again.
void Path_FreeAll() { std::vector<PathSlot>().swap(Slots()); }
