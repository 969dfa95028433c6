// Folder work on names the file sandbox resolved: status, listing, making folders, removing trees
// and renaming, each beneath the resolved root so no link or ".." leads outside it. The
// destructive operations refuse a root itself (a name such as "." resolves to the save area with
// an empty relative part) and, with the sandbox off, "/" and any folder holding the save area, the
// game's folder or the home folder. Main thread only.
#pragma once

#include "io/sandbox/file_sandbox.h"
#include "platform/system/file_system.h"

#include <vector>

FileStatus Sandbox_Status(const SandboxPath& path);
bool Sandbox_ListFolder(const SandboxPath& folder, std::vector<FolderEntry>* entries);
bool Directory_CreateTree(const SandboxPath& folder);
bool Directory_DeleteTree(const SandboxPath& path);
// Both names must lie beneath the same root; an existing target is never replaced.
bool Sandbox_Rename(const SandboxPath& from, const SandboxPath& to);
// False for a root itself and the folders the destructive operations never touch.
bool Sandbox_MayDestroy(const SandboxPath& path);
