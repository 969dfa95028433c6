// The profiler's outputs: the "-profiledump" text report (every interval and at game end) and the
// debugger's packets, with the names of builtins, code objects and runner sections. Main thread only.
#pragma once

class IBuffer;

// At the start of the run, unless the header disables debugging: "-profiledump"'s file (a bare
// name lands in the save area) and interval.
void Profiler_StartRun();
void Profiler_Dump();
void Profiler_DumpAtEnd();
// The frames since the last packet, or the single 0 during a frame or when none was counted.
void Profiler_WritePacket(IBuffer* buffer);
