#include "core/objects/variable_names.h"

#include "core/builtins/builtin_variable_table.h"
#include "core/collections/hash.h"
#include "core/collections/pointer_array.h"
#include "core/collections/robin_hood_map.h"
#include "core/data_image/data_file_format.h"
#include "core/memory/memory_manager.h"
#include "core/text/shared_text.h"

#include <algorithm>

namespace {

// Owned name copies by position; a position below count may be empty. Every write grows the array
// first, by at least the growth step, so positions from the game data or the link never overrun it.
// The first empty position is kept as names are placed, never searched for: a name is never taken
// out, so it only moves up, past each name placed on it, and every add of a new name (each member
// of a parsed JSON object) costs the same however many names there are.
class NameList {
public:
    constexpr explicit NameList(int32_t growthStep) : growthStep_(growthStep) {}

    void Reset(int32_t capacity, int32_t count)
    {
        names_.Clear();
        names_.SetLength(std::max(capacity, 0));
        count_ = static_cast<int32_t>(std::min<int64_t>(std::max(count, 0), names_.length));
        firstFree_ = 0;
    }

    int32_t Count() const { return count_; }

    const char* At(int32_t position) const { return position >= 0 && position < count_ ? names_.data[position] : nullptr; }

    // The first position holding an equal name, or -1.
    int32_t Find(const char* name) const
    {
        for (int32_t i = 0; i < count_; ++i)
            if (names_.data[i] != nullptr && String_Equals(names_.data[i], name)) return i;
        return -1;
    }

    // The first empty position below count, or count itself.
    int32_t FirstFree() const { return firstFree_; }

    // Stores a copy at the position, replacing what it held; -1 when the array cannot grow to it.
    int32_t Put(int32_t position, const char* name)
    {
        if (position >= names_.length &&
            !names_.SetLength(std::max<int64_t>(names_.length + growthStep_, int64_t(position) + 1)))
            return -1;
        names_.ReleaseElement(position);
        names_.data[position] = MemoryManager_StrDup(name);
        count_ = std::max(count_, position + 1);
        if (names_.data[position] == nullptr) firstFree_ = std::min(firstFree_, position);
        while (firstFree_ < count_ && names_.data[firstFree_] != nullptr) ++firstFree_;
        return position;
    }

    int32_t Append(const char* name) { return Put(count_, name); }

private:
    cOwningArrayFree<char*> names_;
    int32_t count_ = 0;
    int32_t firstFree_ = 0;
    int32_t growthStep_;
};

constexpr int32_t NameMapCapacity = 128;

constinit NameList GlobalNames(8);
constinit NameList InstanceNames(8);
constinit NameList OldNames(1);
StrHashMap<int32_t> NameMap;  // keys are the map's own copies
uint32_t NameTablesStamp = 1;  // counts the starts of the name tables, for CachedVarId

void FreeNameKey(const char** key, int32_t*) { MemoryManager_Free(const_cast<char*>(*key)); }

void ResetNameMap()
{
    ++NameTablesStamp;
    NameMap.Clear();
    NameMap.Free();
    NameMap.Init(NameMapCapacity);
    NameMap.elementCallback = FreeNameKey;
}

// The positions [first, end) that names of the game data and the compiled game took.
struct DeclaredPositions {
    int32_t first = 0;
    int32_t end = 0;
};
DeclaredPositions Declared;

// Positions become ids from 100000; a failed placement stays -1.
int32_t InstanceId(int32_t position) { return position < 0 ? -1 : VariableId_InstanceBase + position; }

// The id of a name the game declared, its position added to the declared range.
int32_t DeclaredId(int32_t id)
{
    if (id < VariableId_InstanceBase) return id;
    const int32_t position = id - VariableId_InstanceBase;
    const bool empty = Declared.end == Declared.first;
    Declared.first = empty ? position : std::min(Declared.first, position);
    Declared.end = empty ? position + 1 : std::max(Declared.end, position + 1);
    return id;
}

// Places the name in the instance list and maps it to its new id.
int32_t AddInstanceName(int32_t position, const char* name)
{
    const int32_t id = InstanceId(InstanceNames.Put(position, name));
    if (id >= 0) VarName_AddMapping(name, id);
    return id;
}

}  // namespace

void VarName_InitTables(int32_t globalCapacity, int32_t instanceCapacity)
{
    GlobalNames.Reset(globalCapacity, 0);
    InstanceNames.Reset(instanceCapacity, 0);
    ResetNameMap();
    Declared = {};
}

void VarName_InitOldTable(int32_t count) { OldNames.Reset(count, count); }

int32_t VarName_AddGlobal(const char* name) { return GlobalNames.Append(name); }

int32_t VarName_GlobalCount() { return GlobalNames.Count(); }

int32_t VarName_Resolve(const char* name)
{
    if (const int32_t slot = GlobalNames.Find(name); slot >= 0) return slot;
    if (const int32_t id = VarName_Find(name); id >= 0) return id;
    if (const int32_t id = Variable_FindBuiltin(name); id >= 0) return id;
    return DeclaredId(AddInstanceName(InstanceNames.Count(), name));
}

int32_t VarName_FindMemberId(const char* name)
{
    if (const int32_t id = VarName_Find(name); id >= 0) return id;
    return Variable_FindBuiltin(name);
}

int32_t VarName_FindOrAdd(const char* name)
{
    if (const int32_t id = VarName_FindMemberId(name); id >= 0) return id;
    return AddInstanceName(InstanceNames.FirstFree(), name);
}

namespace {

struct RecordId {
    SharedText* record = nullptr;  // a counted reference
    int32_t id = -1;
    uint32_t tables = 0;
};

constexpr uintptr_t kRecordIdCount = 64;
RecordId RecordIds[kRecordIdCount];

}  // namespace

int32_t VarName_FindOrAddRecord(SharedText* record)
{
    RecordId& entry = RecordIds[(reinterpret_cast<uintptr_t>(record) / sizeof(SharedText)) % kRecordIdCount];
    if (entry.record == record && entry.tables == NameTablesStamp) return entry.id;
    const int32_t id = VarName_FindOrAdd(record->text ? record->text : "");
    if (entry.record != record) {
        SharedText_AddRef(record);
        if (entry.record) SharedText_Release(entry.record);
        entry.record = record;
    }
    entry.id = id;
    entry.tables = NameTablesStamp;
    return id;
}

int32_t VarName_Find(const char* name)
{
    const auto* found = NameMap.Find(name);
    return found != nullptr ? found->value : -1;
}

int32_t VarName_FindCached(CachedVarId* cache)
{
    if (cache->tables == NameTablesStamp && cache->id >= 0) return cache->id;
    cache->id = VarName_Find(cache->name);
    cache->tables = NameTablesStamp;
    return cache->id;
}

void VarName_AddMapping(const char* name, int32_t id)
{
    if (NameMap.entries == nullptr) ResetNameMap();
    NameMap.Insert(MemoryManager_StrDup(name), id);
}

void VarName_AddFixed(const char* name, int32_t id)
{
    if (id < VariableId_InstanceBase) return;
    const int32_t position = id - VariableId_InstanceBase;
    OldNames.Put(position, name);
    if (InstanceNames.Put(position, name) >= 0) VarName_AddMapping(name, DeclaredId(id));
}

int32_t VarName_FindOrAddOld(const char* name)
{
    if (const int32_t id = Variable_FindBuiltin(name); id >= 0) return id;
    if (const int32_t position = OldNames.Find(name); position >= 0) return InstanceId(position);
    return DeclaredId(InstanceId(OldNames.Append(name)));
}

void VarName_ShareOldName(int32_t id)
{
    if (id < VariableId_InstanceBase) return;
    const int32_t position = id - VariableId_InstanceBase;
    const char* name = OldNames.At(position);
    if (name == nullptr || VarName_Find(name) >= 0) return;
    const char* held = InstanceNames.At(position);
    if (held != nullptr && !String_Equals(held, name)) return;
    if (held == nullptr && InstanceNames.Put(position, name) < 0) return;
    VarName_AddMapping(name, id);
}

VariableIdRange VarName_DeclaredInstanceIds()
{
    const uint32_t count = static_cast<uint32_t>(Declared.end - Declared.first);
    return {VariableId_InstanceBase + Declared.first, std::min(count, VariableSlots_Max)};
}

const char* VarName_GetName(int32_t id)
{
    if (id < VariableId_InstanceBase) return Variable_BuiltinName(id);
    const NameList& names = DataFileFormat15 ? InstanceNames : OldNames;
    const char* name = names.At(id - VariableId_InstanceBase);
    return name != nullptr ? name : "<unknown variable>";
}

int32_t VarName_FindByKind(const char* name, int32_t kind)
{
    if (const int32_t id = Variable_FindBuiltin(name); id >= 0) return id;
    switch (kind) {
    case 0:
    case 1:
    case 2:
    case 4: return VarName_Find(name);
    default: return -1;
    }
}
