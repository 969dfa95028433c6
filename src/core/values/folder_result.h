// Folder paths handed back to scripts (working, save, temporary and program folders) as string
// values that always end in a separator, so scripts can append a file name directly.
#pragma once

#include "core/values/value.h"

// `result` (released first) becomes `path` as a string, with '/' appended unless the path already
// ends in '/' or '\\'. An empty or null path stays empty rather than becoming the root folder.
void SetFolderResult(RValue* result, const char* path);
