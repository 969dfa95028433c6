#include "game/link/records.h"

// A variable's id is -1 until the runner binds it.
#define ZOROVE_VARIABLE(record, text) LinkRecord record{text, -1};
#include "game/link/variable_names.inc"
#undef ZOROVE_VARIABLE

LinkRecord* VariableRecords[] = {
#define ZOROVE_VARIABLE(record, text) &record,
#include "game/link/variable_names.inc"
#undef ZOROVE_VARIABLE
    nullptr};

#define ZOROVE_SCRIPT(name) LinkRecord script_##name{#name, 0};
#include "game/link/script_names.inc"
#undef ZOROVE_SCRIPT

// A builtin's id is its index in the builtin table once bound.
#define ZOROVE_BUILTIN(record, text) LinkRecord record{text, 0};
#include "game/link/builtin_names.inc"
#undef ZOROVE_BUILTIN

LinkRecord* BuiltinRecords[] = {
#define ZOROVE_BUILTIN(record, text) &record,
#include "game/link/builtin_names.inc"
#undef ZOROVE_BUILTIN
    nullptr};
