// The file sandbox: every file name a script gives lands in the save area (where everything is
// written) or the game's folder (read only by convention), or in a folder or file the whitelists
// allow. Names are well-formed UTF-8 of at most 2047 bytes; '\' counts as '/', nothing else is
// decoded, "." and ".." are removed lexically and every comparison is byte-wise over whole
// components. Each resolver tests its own target folder first, then the game folder, then the
// working folder, so a save area inside the working folder keeps its own paths.
// The runner opens resolved files beneath their root folder (sandbox_files.h); the text forms
// here serve extensions and messages. Main thread only.
#pragma once

#include <string>

// Longest resolved path, in bytes.
constexpr size_t kSandboxMaxPath = 2047;

// Where a resolved name opens: beneath `root` as `relative`, or, with an empty root, as `path`.
struct SandboxPath {
    std::string path;
    std::string root;
    std::string relative;
};

enum FileWhitelist { FileWhitelist_Read, FileWhitelist_Write };

// False, with the reason printed where the save area refuses, when the name cannot be used.
bool File_ResolveSave(const char* name, SandboxPath* out);
bool File_ResolveBundle(const char* name, SandboxPath* out);

// The text forms: 0 with the full path, or -1 with an empty destination; a result that does not
// fit the capacity (with its NUL) is refused.
int32_t File_ResolveBundlePath(char* destination, size_t capacity, const char* name);
int32_t File_ResolveSavePath(char* destination, size_t capacity, const char* name);

// Directory entries are normalised and match whole leading components; file entries match the
// whole normalised path exactly (Linux names are case-sensitive).
const char* FileWhitelist_Add(FileWhitelist list, const char* path, bool isDirectory);
bool FileWhitelist_HasDirectoryFor(FileWhitelist list, const char* path);
bool FileWhitelist_Allows(FileWhitelist list, const char* path);
// Both lists emptied: a restarted game starts without the first game's entries.
void FileWhitelist_ClearAll();

// The name as an absolute, lexically normal path ("" for a refused name).
std::string File_FullPath(const char* name);
