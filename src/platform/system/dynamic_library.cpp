/*
 * Wraps the dlfcn calls, passing the loader's own handle around as an opaque DynamicLibrary
 * pointer.
 */
#include "platform/system/dynamic_library.h"

#include <dlfcn.h>

DynamicLibrary* DynamicLibrary_Open(const std::string& path, std::string* error)
{
    // Drops an error left by an earlier call, so the text read below belongs to this dlopen.
    dlerror();
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        const char* text = dlerror();
        *error = text != nullptr ? text : "";
    }
    return static_cast<DynamicLibrary*>(handle);
}

void* DynamicLibrary_Symbol(DynamicLibrary* library, const char* name) { return dlsym(library, name); }

void DynamicLibrary_Close(DynamicLibrary* library) { dlclose(library); }
