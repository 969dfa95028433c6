// The loader's binding of the compiled game's records: the game's own (global) variable names
// before the chunks are read, and after them every variable, builtin and function record, whose
// ids the compiled code reads from then on. Run inside the loader's second pass; a name that
// cannot be bound is a bad game (DataFileError with the loader's fatal message).
#pragma once

#include <cstdint>

// Resolves the first `globalCount` variable records as global variables.
void GameLink_BindGlobals(int32_t globalCount);

// Binds the remaining ids: variable records by the older name rule (ids the compiled game fixed
// keep their places), builtin records by function name, and function records when found.
void GameLink_BindRecords();
