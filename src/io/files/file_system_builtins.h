// The builtins that test, delete, rename, copy and find files, make and destroy folders, read
// attributes and split file names. Every name goes through the file sandbox; the destructive
// ones work in the save area only and never on a root itself. Main thread only.
#pragma once

// Registers file_exists to filename_change_ext, in that order.
void FileSystemBuiltins_Register();
// Ends an open file_find_first search (game end).
void FileFind_Close();
