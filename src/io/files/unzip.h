// zip_unzip: unpacks an archive into a folder of the save area. The archive is read whole through
// the file sandbox (the save area first, then beside the game) and opened from memory, so no path
// string reaches libzip. Entries are opened by their index; a '\' in a name reads as '/', and a
// name that would leave the folder (absolute, a ".." segment or a NUL) is refused, an entry over
// 256 MiB or beyond 1 GiB in all is left out, and an entry that cannot be read whole writes
// nothing. libzip is loaded at the first archive (io/files/libzip_library.h). Main thread only.
#pragma once

#include <cstdint>

// The number of entries unpacked (folders and empty entries included, which make no file); the
// first maxNames of them are named "<destFolder>/<name>" in slots of nameStride bytes, cut to
// nameStride - 1 characters and a NUL. 0 when the archive is missing or does not open.
int32_t Command_Unzip(const char* archiveName, const char* destFolder, int32_t maxNames, int32_t nameStride,
                      char* namesOut);
// The same for archive bytes already in memory (the caller keeps them); the name only labels the
// console line of an archive that does not open.
int32_t Unzip_FromMemory(const uint8_t* bytes, uint64_t size, const char* archiveName, const char* destFolder,
                         int32_t maxNames, int32_t nameStride, char* namesOut);
