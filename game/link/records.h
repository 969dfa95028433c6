// The game's name records: one per variable and builtin name its code uses, whose ids the runner
// writes when it loads the game; the code reads an id from its record at every use.
#pragma once

#include "script/code/script.h"

#define ZOROVE_VARIABLE(record, text) extern LinkRecord record;
#include "game/link/variable_names.inc"
#undef ZOROVE_VARIABLE

// The scripts' own records, whose ids the runner sets to the script ids (100000 + script index).
#define ZOROVE_SCRIPT(name) extern LinkRecord script_##name;
#include "game/link/script_names.inc"
#undef ZOROVE_SCRIPT

#define ZOROVE_BUILTIN(record, text) extern LinkRecord record;
#include "game/link/builtin_names.inc"
#undef ZOROVE_BUILTIN

// Null-terminated, in the link's order.
extern LinkRecord* VariableRecords[];
extern LinkRecord* BuiltinRecords[];

// The game's own names come first among the variable records.
constexpr int32_t OwnVariableCount = 127;
