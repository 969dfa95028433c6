/*
 * Returns a string literal, which callers must not free or change.
 */
#include "io/files/save_prefix.h"

const char* GetSavePrePend() { return ""; }
