/*
 * Logs the unsplit list as failed; fileList must not be null, being printed with %s.
 */
#include "core/extension_pre_graphics.h"

#include "core/console.h"

void PreGraphicsInit(const char* fileList, const char*, const char*)
{
    DebugConsolePrintf("Failed to initialized extension, tried files: %s.\n", fileList);
}
