// Environment variables and folder paths.
#pragma once

// The environment variable `name` as a new text from the memory manager, or null when unset.
char* GetEnvUTF8(const char* name);

// The folder part of `path` (up to its last '/' or '\\', with that separator when
// `keepSeparator` is set) as a new text from the memory manager; empty when there is none.
char* ExtractFolderPath(const char* path, bool keepSeparator);
