/*
 * Gives the records of a compiled game the ids that their names have in this run.
 * GameLink_BindGlobals registers and resolves the first variable records as globals;
 * GameLink_BindRecords goes through the null-terminated variable and builtin lists and the counted
 * function table. Both do nothing without a current link. A variable or builtin that cannot be
 * bound throws through Fail, while a function that is not found is passed over.
 */
#include "shell/datafile/game_link_binding.h"

#include "core/builtins/builtin_function_table.h"
#include "core/data_image/data_image_reader.h"
#include "core/objects/variable_names.h"
#include "script/code/compiled_calls.h"
#include "script/code/function_lookup.h"
#include "script/code/game_link.h"

#include <algorithm>
#include <string>

namespace {

[[noreturn]] void Fail(const char* what, const char* name)
{
    throw DataFileError{std::string("Error on load\nUnable to find ") + what + " " + (name ? name : "")};
}

[[noreturn]] void FailVariable(const char* name) { Fail("variable", name); }

void BindVariable(LinkRecord* record)
{
    if (record->name == nullptr) FailVariable(record->name);
    record->lastObjectRead = {};  // it was found under the id the record had before
    // An id at or above the base was fixed beforehand, so the name is registered under it; a lower
    // id is replaced by the one the name gets here.
    if (record->id >= VariableId_InstanceBase) {
        VarName_AddFixed(record->name, record->id);
        return;
    }
    record->id = VarName_FindOrAddOld(record->name);
    if (record->id < 0) FailVariable(record->name);
    VarName_ShareOldName(record->id);
}

void BindBuiltin(LinkRecord* record)
{
    int32_t index = -1;
    if (record->name == nullptr || !Function_Find(record->name, &index))
        Fail("function", record->name);
    record->id = index;
    CompiledBuiltin_Bind(record);
}

void BindFunction(const LinkFunctionEntry& entry)
{
    int32_t id = -1;
    // Only an id above 0 is stored; a name not found, or found at 0, leaves the record as it was.
    if (entry.record && entry.record->name && Function_Find(entry.record->name, &id) && id > 0) entry.record->id = id;
}

}  // namespace

void GameLink_BindGlobals(int32_t globalCount)
{
    if (CurrentGameLink == nullptr || CurrentGameLink->variableRecords == nullptr) return;
    LinkRecord** records = CurrentGameLink->variableRecords;
    for (int32_t i = 0; i < globalCount && records[i] != nullptr; ++i) {
        if (records[i]->name == nullptr || VarName_AddGlobal(records[i]->name) < 0) FailVariable(records[i]->name);
        records[i]->id = VarName_Resolve(records[i]->name);
        records[i]->lastObjectRead = {};
    }
}

void GameLink_BindRecords()
{
    if (CurrentGameLink == nullptr) return;
    // The old-name table is set up before BindVariable adds names to it; a negative slot count is
    // taken as 0.
    VarName_InitOldTable(std::max(CurrentGameLink->instanceSlotCount, 0));
    if (LinkRecord** records = CurrentGameLink->variableRecords)
        for (; *records != nullptr; ++records) BindVariable(*records);
    if (LinkRecord** records = CurrentGameLink->builtinRecords)
        for (; *records != nullptr; ++records) BindBuiltin(*records);
    if (CurrentGameLink->functionTable)
        for (int32_t i = 0; i < CurrentGameLink->functionCount; ++i) BindFunction(CurrentGameLink->functionTable[i]);
}
