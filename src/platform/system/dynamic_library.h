// Native shared libraries: loading one by absolute path (the extension loader, which decides which
// paths may be loaded at all) or by soname from the system's folders (soname_libraries.h),
// finding an exported symbol and releasing it.
// Invariant: every library is loaded with all its symbols bound at once, so a library that cannot
// be fully bound fails here rather than at its first call.
#pragma once

#include <string>

struct DynamicLibrary;

// Null on failure; `error` then holds the system's own text for the failure.
DynamicLibrary* DynamicLibrary_Open(const std::string& path, std::string* error);
void* DynamicLibrary_Symbol(DynamicLibrary* library, const char* name);
void DynamicLibrary_Close(DynamicLibrary* library);
