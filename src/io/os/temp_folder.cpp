/*
 * Finds the temporary folder once, keeps it in a static string and hands out copies. Initialising
 * again reads the environment afresh.
 */
#include "io/os/temp_folder.h"

#include "core/memory/memory_manager.h"
#include "platform/system/environment.h"

#include <string>

namespace {

std::string tempFolder;

}  // namespace

void TempDirectory_Init()
{
    tempFolder.clear();
    for (const char* name : {"TMPDIR", "TEMP", "TMP"}) {
        char* value = GetEnvUTF8(name);
        // A variable that is set but empty counts as unset.
        bool found = value && value[0] != '\0';
        if (found) tempFolder = value;
        MemoryManager_Free(value);
        // Leaves the loop only after the value is freed.
        if (found) break;
    }
    if (tempFolder.empty()) tempFolder = "/tmp";
    if (tempFolder.back() != '/') tempFolder += '/';
}

char* TempDirectory_Get()
{
    // The stored folder is never empty once initialised, so empty means not yet set up.
    if (tempFolder.empty()) TempDirectory_Init();
    return MemoryManager_StrDup(tempFolder.c_str());
}
