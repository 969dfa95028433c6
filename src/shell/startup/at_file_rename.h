// The start-up move of '@' files: a file named "a@b@c.txt" in the program's folder is moved to
// "a/b/c.txt" there, creating the folders. Called once per process by RunnerMain. It never
// replaces an existing file, never leaves the folder it is given and leaves hidden, read-only
// and non-regular files where they are.
#pragma once

#include <filesystem>

void RenameAtFiles(const std::filesystem::path& folder);
