/*
 * Owns the timelines in a vector of slots whose index is the timeline id. Lookups go through Slot,
 * which turns a bad id and an emptied slot into the same null. Slots are added at the end and
 * emptied in place, so ids stay put until the whole table is cleared.
 */
#include "sequences/timelines/timeline_table.h"

#include "sequences/timelines/timeline_names.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

struct TimeLineSlot {
    std::unique_ptr<CTimeLine> timeline;
    const char* imageName = nullptr;  // in the data image
    std::string ownName;              // a timeline made at run time

    const char* Name() const
    {
        // An own name wins over an image name. Its pointer may die when the table grows or the
        // slot is emptied, so callers should not keep it.
        if (!ownName.empty()) return ownName.c_str();
        return imageName != nullptr ? imageName : "";
    }
};

std::vector<TimeLineSlot> Slots;

const TimeLineSlot* Slot(int32_t index)
{
    if (index < 0 || size_t(index) >= Slots.size() || !Slots[size_t(index)].timeline) return nullptr;
    return &Slots[size_t(index)];
}

}  // namespace

void TimeLine_Init() { Slots.clear(); }

void TimeLine_FreeAll()
{
    Slots.clear();
    Slots.shrink_to_fit();
}

CTimeLine* TimeLine_Get(int32_t index)
{
    const TimeLineSlot* slot = Slot(index);
    return slot != nullptr ? slot->timeline.get() : nullptr;
}

int32_t TimeLine_GetCount() { return int32_t(Slots.size()); }

int32_t TimeLine_CountExisting()
{
    int32_t count = 0;
    for (const TimeLineSlot& slot : Slots) count += slot.timeline ? 1 : 0;
    return count;
}

int32_t TimeLine_Create()
{
    // Taken before the push, so it is the new slot's index: with 3 slots the timeline gets id 3
    // and the name "__newtimeline3".
    const int32_t id = TimeLine_GetCount();
    Slots.push_back({std::make_unique<CTimeLine>(), nullptr, "__newtimeline" + std::to_string(id)});
    return id;
}

bool TimeLine_Delete(int32_t index)
{
    if (Slot(index) == nullptr) return false;
    // Assigning a fresh slot frees the timeline and its name without moving the slots after it.
    Slots[size_t(index)] = TimeLineSlot{};
    return true;
}

void TimeLine_AddLoaded(CTimeLine* timeline, const char* name)
{
    // The slot takes ownership of the timeline, but only borrows the name.
    Slots.push_back({std::unique_ptr<CTimeLine>(timeline), timeline != nullptr ? name : nullptr, {}});
}

const char* TimeLine_GetName(int32_t index)
{
    const TimeLineSlot* slot = Slot(index);
    return slot != nullptr ? slot->Name() : "<undefined>";
}

bool TimeLine_IndexValid(int32_t index) { return Slot(index) != nullptr; }

int32_t TimeLine_FindByName(const char* name)
{
    if (name == nullptr) return -1;
    for (size_t i = 0; i < Slots.size(); ++i) {
        // Emptied slots are skipped, since their name would read as "" and match a search for an
        // empty name.
        if (Slots[i].timeline && std::strcmp(Slots[i].Name(), name) == 0) return int32_t(i);
    }
    return -1;
}
