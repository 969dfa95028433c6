#include "platform/system/environment.h"

#include "core/memory/memory_manager.h"

#include <cstdlib>
#include <cstring>

char* GetEnvUTF8(const char* name)
{
    const char* value = std::getenv(name);
    return value ? MemoryManager_StrDup(value) : nullptr;
}

char* ExtractFolderPath(const char* path, bool keepSeparator)
{
    const char* slash = std::strrchr(path, '/');
    const char* backslash = std::strrchr(path, '\\');
    const char* last = slash > backslash ? slash : backslash;
    size_t length = last ? static_cast<size_t>(last - path) + (keepSeparator ? 1 : 0) : 0;
    char* folder = static_cast<char*>(MM_Alloc(length + 1, true));
    std::memcpy(folder, path, length);
    return folder;
}
