// Moving a file without ever replacing another. The '@' renaming at start-up relies on it: a
// name that already exists at the target keeps its file, whatever races the move.
#pragma once

// Moves `from` to `to` in one step; fails, changing nothing, when `to` exists or the move is
// impossible (another file system, no permission, a system without no-replace moves).
bool MoveFileNoReplace(const char* from, const char* to);
