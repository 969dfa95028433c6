// The game data reply (debugger command 2): every code object with the address of its bytecode,
// the objects with their events, the scripts, the builtins and instance variable names, the rooms'
// creation code and the timelines, in tagged sections. A compiled game's code sends address 0.
// Sets the variable limit the instance records use.
#pragma once

class DebugReply;

void Debug_SendGameData(DebugReply& out);
