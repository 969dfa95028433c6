// The debug side file's lookups: a code object's debug-info table ({u32 bytecode offset, u32
// source position} entries, sorted by offset, in `CCode::lineTable`) and the line table of each
// source text, built on first use and kept for the program's life. Source positions count code
// points, not bytes. Main thread only.
#pragma once

#include <cstdint>
#include <string>

class VMBuffer;

// The last entry whose offset is not above `offset`; null without a table, or when the first
// entry is already above it. Entries are the table's size / 8; a partial one is not read.
const uint8_t* DebugInfo_FindEntry(const VMBuffer* table, int32_t offset);
// The source position an entry names.
uint32_t DebugInfo_Position(const uint8_t* entry);
// The source line of an entry in `source` (a "#line NAME N" directive renumbers the lines after
// it and names their file): -1 without an entry, a source or lines.
int32_t DebugInfo_GetLine(const uint8_t* entry, const char* source, std::string* file = nullptr);
// The text of the entry's source line, at most 255 bytes; "<unknown source line>" without an entry.
std::string DebugInfo_SourceLineText(const uint8_t* entry, const char* source);
// Forgets every line table (the texts they were built over are going).
void DebugInfo_ClearLineTables();
