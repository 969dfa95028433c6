/*
 * Turns a folder path into a string value that ends in a separator.
 */
#include "core/values/folder_result.h"

#include "core/memory/memory_manager.h"
#include "core/text/shared_text.h"

#include <cstring>

void SetFolderResult(RValue* result, const char* path)
{
    size_t length = path ? std::strlen(path) : 0;
    // The length test must come first, or length - 1 would wrap on an empty path.
    if (length == 0 || path[length - 1] == '/' || path[length - 1] == '\\') {
        RValueSetString(result, path ? path : "");
        return;
    }
    // Two extra bytes: the separator and the NUL.
    char* withSeparator = static_cast<char*>(MM_Alloc(length + 2, false));
    if (!withSeparator) return;
    std::memcpy(withSeparator, path, length);
    withSeparator[length] = '/';
    withSeparator[length + 1] = '\0';
    RValueSetStringOwned(result, withSeparator, length + 1);
}
