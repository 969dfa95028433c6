// zip_unzip: unpacks an archive into a folder of the save area. Entries are opened by their
// index; a name that would leave the folder (absolute, a ".." segment, a backslash or a NUL) is
// refused, an entry over 256 MiB or beyond 1 GiB in all is left out, and an entry that cannot be
// read whole writes nothing. Main thread only.
#pragma once

#include <cstdint>

// The number of entries unpacked (folders and empty entries included, which make no file); the
// first maxNames of them are named "<destFolder>/<name>" in slots of nameStride bytes, cut to
// nameStride - 1 characters and a NUL.
int32_t Command_Unzip(const char* archivePath, const char* destFolder, int32_t maxNames, int32_t nameStride,
                      char* namesOut);
