// The file_bin_* and file_text_* builtins: files opened by number (1 to 31 of each kind) as
// whole-file streams, read and written in memory and written back on close. Names are resolved by
// the file sandbox before the stream opens, so each builtin keeps its own search order.
// Main thread only.
#pragma once

// Registers file_bin_open to file_text_writeln, in that order.
void FileSlots_Register();
// Both tables emptied without writing anything (the module's registration).
void FileSlots_Clear();
// Game end: every open slot, binary and text, is closed as its close builtin closes it, so
// what was written reaches the save area.
void FileSlots_CloseAll();
