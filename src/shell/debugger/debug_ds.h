// The debugger's ds commands: the contents of containers (13), at most 50 elements a query from
// a start the debugger gives (a start beyond the size sends none), and setting one element (17).
#pragma once

class DebugPacketReader;
class DebugReply;

// u32 count; per query u32 type (0 list, 1 map, 2 stack, 3 queue, 4 priority, 5 grid), u32 index,
// s32 start.
void DebugDs_Contents(DebugPacketReader& in, DebugReply& out);
// u32 type, index, key, second key, u32 value kind (1 string, else number), the string or an f64;
// answers u32 1 when the element was set.
void DebugDs_SetElement(DebugPacketReader& in, DebugReply& out);
