/*
 * Copies an environment value or a folder prefix into memory from PlatformHeap_Alloc, which the
 * caller then owns; a failed allocation gives null.
 */
#include "platform/system/environment.h"

#include "platform/system/platform_heap.h"

#include <cstdlib>
#include <cstring>

namespace {

// The first `length` bytes of `text` as a new NUL-terminated text.
char* CopyText(const char* text, size_t length)
{
    char* copy = static_cast<char*>(PlatformHeap_Alloc(length + 1));
    if (copy) std::memcpy(copy, text, length);
    return copy;
}

}  // namespace

char* GetEnvUTF8(const char* name)
{
    const char* value = std::getenv(name);
    return value ? CopyText(value, std::strlen(value)) : nullptr;
}

char* ExtractFolderPath(const char* path, bool keepSeparator)
{
    const char* slash = std::strrchr(path, '/');
    const char* backslash = std::strrchr(path, '\\');
    const char* last = slash > backslash ? slash : backslash;
    // For "dir/file.txt" the separator is at 3, so the length is 4 with it and 3 without.
    size_t length = last ? static_cast<size_t>(last - path) + (keepSeparator ? 1 : 0) : 0;
    return CopyText(path, length);
}
