// Opening operating-system files by UTF-8 name and mode. The names here are already resolved:
// nothing is looked up in the bundle or the save area and no sandbox rule applies.
#pragma once

#include <cstdio>

// The stdio stream, or null when the file cannot be opened.
std::FILE* FOpenUTF8(const char* name, const char* mode);
