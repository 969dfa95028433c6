#include "script/variables/with_iterator.h"

#include "core/errors/script_error.h"
#include "core/memory/memory_manager.h"
#include "core/values/value_conversion.h"
#include "script/instances/instance.h"
#include "script/instances/instance_table.h"
#include "script/instances/object_table.h"
#include "script/instances/room_instance_lists.h"
#include "script/variables/variable_targets.h"

#include <algorithm>
#include <vector>

namespace {

constexpr int32_t Target_SelfAlias = -6;
constexpr int32_t Target_Unused = -7;

// A with over an object gathers into one list kept between statements, so that it allocates only
// its own buffer; Visit copies the list out before any body can start another with.
std::vector<KWObjectBase*>& Gathered()
{
    static std::vector<KWObjectBase*> gathered;
    gathered.clear();
    return gathered;
}

// The running room's active list in its order, kept with the list's stamp: a with over all walks
// the list itself only after the list changed, since each step of that walk waits for the load of
// the one before.
const std::vector<CInstance*>& ActiveListOrder(const CRoomInstanceList& list)
{
    static const CRoomInstanceList* walked = nullptr;
    static uint64_t walkedStamp = 0;
    static std::vector<CInstance*> order;
    if (walked != &list || walkedStamp != list.stamp) {
        order.clear();
        for (CInstance* instance = list.first; instance != nullptr; instance = instance->depthNext)
            order.push_back(instance);
        walked = &list;
        walkedStamp = list.stamp;
    }
    return order;
}

// The active instances of an object index, in the order of its instance iterator.
const std::vector<KWObjectBase*>& ActiveOf(int32_t object)
{
    std::vector<KWObjectBase*>& targets = Gathered();
    InstanceIterator it;
    InstanceIterator::Init(it, object, nullptr, nullptr, false);
    while (KWObjectBase* current = InstanceIterator::Next(it)) {
        if (Instance_IsActive(static_cast<CInstance*>(current))) targets.push_back(current);
        InstanceIterator::Advance(it);
    }
    return targets;
}

// Stores a leading null and every target but the last; the last becomes self and is visited first.
int32_t Visit(WithIterator* iterator, KWObjectBase** self, KWObjectBase** other, KWObjectBase* const* targets,
              int32_t count)
{
    if (count == 0) return 0;
    iterator->buffer = static_cast<KWObjectBase**>(MM_Alloc(sizeof(KWObjectBase*) * uint64_t(count), false));
    iterator->buffer[0] = nullptr;
    std::copy(targets, targets + count - 1, iterator->buffer + 1);
    iterator->cursor = iterator->buffer + count;
    *self = targets[count - 1];
    *other = iterator->savedSelf;
    return count;
}

int32_t BeginSingle(WithIterator* iterator, KWObjectBase** self, KWObjectBase** other, KWObjectBase* target)
{
    return Visit(iterator, self, other, &target, 1);
}

// The running room's active instances, in its active list's order, gathered straight into the
// buffer: a with over all touches every instance, and a copy through a list would double its
// stores. Laid out as Visit lays them, except that the last target, self, keeps its entry, which
// Next never reads.
int32_t BeginAll(WithIterator* iterator, KWObjectBase** self, KWObjectBase** other)
{
    RoomInstanceLists* room = CurrentRoomInstances();
    if (room == nullptr) return 0;
    const std::vector<CInstance*>& order = ActiveListOrder(room->activeInstances);
    if (order.empty()) return 0;
    KWObjectBase** buffer =
        static_cast<KWObjectBase**>(MM_Alloc(sizeof(KWObjectBase*) * (uint64_t(order.size()) + 1), false));
    buffer[0] = nullptr;
    size_t count = 0;
    for (CInstance* instance : order) {
        buffer[count + 1] = instance;
        count += Instance_IsActive(instance);
    }
    if (count == 0) {
        MemoryManager_Free(buffer);
        return 0;
    }
    iterator->buffer = buffer;
    iterator->cursor = buffer + count;
    *self = buffer[count];
    *other = iterator->savedSelf;
    return static_cast<int32_t>(count);
}

int32_t BeginInstanceId(WithIterator* iterator, KWObjectBase** self, KWObjectBase** other, int32_t id)
{
    CInstance* instance = Instance_FindById(id);
    if (instance == nullptr || !Instance_IsActive(instance)) return 0;
    return BeginSingle(iterator, self, other, instance);
}

int32_t BeginNumber(WithIterator* iterator, KWObjectBase** self, KWObjectBase** other, int32_t target)
{
    switch (target) {
    case Target_Self:
    case Target_SelfAlias: {
        const int32_t count = BeginSingle(iterator, self, other, nullptr);
        *self = iterator->savedSelf;
        return count;
    }
    case Target_Other: return BeginSingle(iterator, self, other, iterator->savedOther);
    case Target_All: return BeginAll(iterator, self, other);
    case Target_Noone:
    case Target_Global:
    case Target_Unused: return -1;
    default: break;
    }
    if (target >= InstanceIdBase) return BeginInstanceId(iterator, self, other, target);
    if (target >= 0) return WithIterator_BeginObject(iterator, self, other, target);
    return 0;
}

}  // namespace

WithIterator::~WithIterator() { WithIterator_FreeBuffer(this); }

int32_t WithIterator_Begin(WithIterator* iterator, KWObjectBase** self, KWObjectBase** other, const RValue* target)
{
    iterator->savedSelf = *self;
    iterator->savedOther = *other;
    iterator->buffer = iterator->cursor = nullptr;
    switch (RValueKind(target)) {
    case ValueKind_Undefined: return -1;
    case ValueKind_Object: return target->object ? BeginSingle(iterator, self, other, target->object) : 0;
    case ValueKind_Number:
    case ValueKind_String:
    case ValueKind_Int32:
    case ValueKind_Int64:
    case ValueKind_Bool:
    case ValueKind_Ref: return BeginNumber(iterator, self, other, RValueToInt32(target));
    default: ScriptError("invalid with reference"); return -1;
    }
}

int32_t WithIterator_BeginObject(WithIterator* iterator, KWObjectBase** self, KWObjectBase** other, int32_t index)
{
    iterator->savedSelf = *self;
    iterator->savedOther = *other;
    iterator->buffer = iterator->cursor = nullptr;
    if (!Object_IndexValid(index)) return 0;
    while (WithTargetList.next != &WithTargetList) WithTargetList.next->Unlink();
    // The with-list holds an instance once even when it is both listed and pending.
    for (KWObjectBase* instance : ActiveOf(index)) static_cast<CInstance*>(instance)->AddToWithList();
    std::vector<KWObjectBase*>& targets = Gathered();
    while (WithTargetList.next != &WithTargetList) {
        targets.push_back(WithTargetList.next->instance);
        WithTargetList.next->Unlink();
    }
    return Visit(iterator, self, other, targets.data(), static_cast<int32_t>(targets.size()));
}

void WithIterator_End(WithIterator* iterator, KWObjectBase** self, KWObjectBase** other)
{
    WithIterator_FreeBuffer(iterator);
    *self = iterator->savedSelf;
    *other = iterator->savedOther;
}

void WithIterator_FreeBuffer(WithIterator* iterator)
{
    MemoryManager_Free(iterator->buffer);
    iterator->buffer = iterator->cursor = nullptr;
}
