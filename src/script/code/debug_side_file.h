// The debug side file ("<game>.kwdebug"): a "FORM" container whose DBGI chunk maps code indices to
// line records and whose SCPT chunk gives each code's source text. The whole file is checked when
// it is loaded: every count, offset and text lies inside the file, or the game runs with no
// debug information and one console line says why. Main thread only.
#pragma once

#include <cstdint>
#include <vector>

// Takes the file's bytes; false (with the console line) when they are refused.
bool DebugSideFile_Load(std::vector<uint8_t> bytes);
void DebugSideFile_Free();
bool DebugSideFile_Loaded();
// The file as it was read (empty without one), for the debugger.
const std::vector<uint8_t>& DebugSideFile_Bytes();

// The DBGI record of a code index: its first word (the count) and its words after it; null when
// there is none. `pairs` receives the number of whole (offset, position) pairs.
const uint8_t* DebugInfo_FindForCode(int32_t index, uint32_t* pairs);
// The SCPT source text of a code index, or null.
const char* DebugInfo_SourceForCode(int32_t index);
