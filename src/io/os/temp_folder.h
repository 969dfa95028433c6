// The system's temporary folder: TMPDIR, then TEMP, then TMP, else /tmp, always ending in '/'.
#pragma once

void TempFolder_Init();

// A new text from the memory manager, which the caller frees.
char* GetTempFolder();
