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

// The code built so far calls no builtin by record; each name joins when code that calls it does.
LinkRecord* BuiltinRecords[] = {nullptr};
