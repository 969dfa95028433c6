// The names and ids of every variable that is not a builtin: instance variables and struct
// members (id 100000 + position in the instance-name list), global variables (their position in
// the global-name list), the name map from name to id, and the older list that data files before
// format 15 use. The data-file loader fills them; struct and method code adds names at run time.
// Invariant: every list grows before it is written, ids are never reused, and each name is the
// tables' own copy. Main thread only.
#pragma once

#include <cstdint>

struct SharedText;

constexpr int32_t VariableId_InstanceBase = 100000;

// Empties the global and instance lists, gives them room for the given counts, and starts a new
// empty name map. The older list is left alone.
void VarName_InitTables(int32_t globalCapacity, int32_t instanceCapacity);

// The older list with room for `count` names and that many empty positions.
void VarName_InitOldTable(int32_t count);

// Appends a global variable's name; its position is its global slot.
int32_t VarName_AddGlobal(const char* name);

// The number of global variable names: the game's global-variable count.
int32_t VarName_GlobalCount();

// For names read from the game data: a global slot, a mapped id, a builtin id, or a new instance id.
int32_t VarName_Resolve(const char* name);

// For names met at run time: a mapped id, a builtin id, or a new instance id that reuses the first
// empty position of the instance list.
int32_t VarName_FindOrAdd(const char* name);

// VarName_FindOrAdd of the text a string record holds. Struct literals name their members by the
// same constant strings on every run, so the answers are remembered by record: each remembered
// record is held by a reference, so no other text can take its address, and a record's text never
// changes.
int32_t VarName_FindOrAddRecord(SharedText* record);

// The mapped id, or -1.
int32_t VarName_Find(const char* name);

// The id VarName_FindOrAdd gives a name it has met (a builtin variable's name among them), or -1:
// members named at run time are found by it.
int32_t VarName_FindMemberId(const char* name);

// A name whose id hot paths look up once. A load starts the name tables afresh and may give the
// name another id, so the cache holds only for the tables it was filled from.
struct CachedVarId {
    const char* name;
    int32_t id = -1;
    uint32_t tables = 0;
};

// VarName_Find through the cache; a name without an id is looked up again next time.
int32_t VarName_FindCached(CachedVarId* cache);

void VarName_AddMapping(const char* name, int32_t id);

// A name whose instance id (100000 or more) the compiled game fixed: stored at its position in
// both the older and the instance list, and mapped.
void VarName_AddFixed(const char* name, int32_t id);

// For data files before format 15: a builtin id, else the older list's id, added when new.
int32_t VarName_FindOrAddOld(const char* name);

// Makes an older-list id known by name to the instance-name list and the name map, unless either
// already gives that position or that name to another variable. The compiled game's own records
// get older-list ids; without this a lookup by name at run time would not find them and would
// give the same variable a second id, or give a new name an id the compiled game already uses.
void VarName_ShareOldName(int32_t id);

// The instance-variable ids the game data and the compiled game declared (names given ids by
// VarName_Resolve, VarName_AddFixed and VarName_FindOrAddOld since the tables last started), at
// most VariableSlots_Max of them: the ids new instances hold in variable slots.
struct VariableIdRange {
    int32_t first;
    uint32_t count;
};
constexpr uint32_t VariableSlots_Max = 4096;
VariableIdRange VarName_DeclaredInstanceIds();

// "<unknown variable>" (or "<unknown built-in variable>" below 100000) for an id without a name.
const char* VarName_GetName(int32_t id);

// For the debugger: a builtin id, else for variable kinds 0, 1, 2 and 4 the mapped id; else -1.
int32_t VarName_FindByKind(const char* name, int32_t kind);
