// The date_* builtins. A datetime is a real number of days since 1899-12-30 00:00 UTC; every
// datetime they make carries a half-second bias, (t + 0.5) / 86400 + 25569 for the instant t in
// seconds since 1970. The process-wide timezone switch (local time at start) chooses how
// datetimes split into calendar fields and back. Main thread only.
#pragma once

#include "core/builtins/builtin_function_table.h"

#include <ctime>

// The current time's calendar fields in the selected timezone, for the current_* variables.
std::tm Date_CurrentTm();

// Local time again, as at start; each game starts so.
void Date_ResetTimezone();

// Registration entries for the miscellaneous module, in its order from date_current_datetime
// to date_get_timezone; each reads its registered number of arguments.
struct DateBuiltin {
    const char* name;
    BuiltinFn function;
    int32_t argumentCount;
};
extern const DateBuiltin DateBuiltins[43];
