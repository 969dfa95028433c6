// The runner's own file work on script names: each name is resolved by the file sandbox and the
// file opened beneath its root folder, never by a path string handed to the C library, so a link
// or a folder swapped after the resolution cannot lead outside. Writes go only to the save area
// and replace the file whole. Reads are capped at the largest buffer size. Main thread only.
#pragma once

#include <cstdint>

// New memory-manager blocks of size + 1 bytes ending in 0, or null.
uint8_t* File_ReadSaveFile(const char* name, uint64_t* size);
uint8_t* File_ReadBundleFile(const char* name, uint64_t* size);
bool File_ExistsInSaveArea(const char* name);
bool File_ExistsInBundle(const char* name);
// The file opened for reading beneath its root (a descriptor the caller closes with
// FileSystem_Close), or kNoFile: for a reader that comes back to the file later, which keeps the
// descriptor and never reopens the file by its name.
int32_t File_OpenSaveFile(const char* name);
int32_t File_OpenBundleFile(const char* name);
// Creates the missing folders; false when the file cannot be written whole (the old one stays).
bool File_WriteSaveFile(const char* name, const void* bytes, int64_t count);
bool File_DeleteSaveFile(const char* name);

// Receives a whole file on a job worker: the bytes (the callback owns them) and their size, or
// null and 0 when the file cannot be read.
using FileReadCallback = void (*)(uint8_t* bytes, uint64_t size, void* user);
// Resolves the name beside the game now and reads the file on a job worker (the texture loader's
// pool). False for a null name or callback, or when no job can be queued.
bool File_ReadBundleFileAsync(const char* name, FileReadCallback callback, void* user);
