/*
 * Cuts paths by plain text search alone; a path is never normalised, and it must not be null.
 */
#include "io/files/file_names.h"

#include "stdlib/text/utf8_text.h"

#include <cctype>
#include <cstring>

std::string Filename_Name(const char* path)
{
    const char* last = UTF8_FindLastOf(path, '\\', '/');
    return last != nullptr ? last + 1 : path;
}

std::string Filename_Ext(const char* path)
{
    const char* dot = std::strrchr(path, '.');
    return dot != nullptr ? dot : "";
}

std::string Filename_Drive(const char* path)
{
    // The second byte is read only after a letter, so an empty path stops at its terminator.
    const bool drive = std::isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':';
    return drive ? std::string(path, 2) : "";
}

std::string Filename_ChangeExt(const char* path, const char* extension)
{
    // A '.' in a folder name counts too: "a.b/c" with ".txt" gives "a.txt".
    const char* dot = std::strrchr(path, '.');
    if (dot != nullptr) return std::string(path, size_t(dot - path)) + extension;
    const bool addDot = extension[0] != 0 && extension[0] != '.';
    return std::string(path) + (addDot ? "." : "") + extension;
}
