// The system's temporary folder: TMPDIR, then TEMP, then TMP, else /tmp, always ending in '/'.
#pragma once

void TempDirectory_Init();

// A new text from the memory manager, which the caller frees.
char* TempDirectory_Get();
