/*
 * Performs folder operations on resolved sandbox names. With a root, OnRoot opens that folder,
 * runs the operation on the relative part and closes the descriptor again; without one, the
 * operation gets kNoFile and the full path. Sandbox_MayDestroy guards Directory_DeleteTree and
 * both names of Sandbox_Rename, and runs before OnRoot touches the disk.
 */
#include "io/sandbox/sandbox_file_system.h"

#include "io/sandbox/sandbox_folders.h"

#include <cstdlib>

namespace {

// Runs the operation on the root's descriptor and the relative part, or on the path as given
// when the name has no root (the sandbox is off, or a whitelist names the file).
template <typename Operation>
auto OnRoot(const SandboxPath& path, bool create, Operation operation)
{
    if (path.root.empty()) return operation(kNoFile, path.path.c_str());
    const FileHandle root = FileSystem_OpenRoot(path.root.c_str(), create);
    // A root that cannot be opened yields the value-initialised result, which is false for the
    // bool operations.
    if (root == kNoFile) return decltype(operation(root, ""))();
    auto result = operation(root, path.relative.c_str());
    FileSystem_Close(root);
    return result;
}

// The folder, or one inside it, is `inner`.
bool Holds(const std::string& folder, std::string inner)
{
    while (inner.size() > 1 && inner.back() == '/') inner.pop_back();
    // Handled apart because the check below would look for a second slash at inner[1].
    if (folder == "/") return true;
    // The character after the prefix must be a slash, so /home/al holds /home/al/x but not
    // /home/alice.
    return inner.compare(0, folder.size(), folder) == 0 && (inner.size() == folder.size() || inner[folder.size()] == '/');
}

}  // namespace

bool Sandbox_MayDestroy(const SandboxPath& path)
{
    if (path.path.empty()) return false;
    if (!path.root.empty()) return !path.relative.empty();
    const char* home = std::getenv("HOME");
    for (const std::string& kept : {GetSavePrePend(), GetGameFileFolder(), std::string(home != nullptr ? home : "")}) {
        // An empty entry means that folder is not known, so it is skipped.
        if (!kept.empty() && Holds(path.path, kept)) return false;
    }
    return true;
}

FileStatus Sandbox_Status(const SandboxPath& path)
{
    return OnRoot(path, false, [](FileHandle root, const char* relative) { return FileSystem_Status(root, relative); });
}

bool Sandbox_ListFolder(const SandboxPath& folder, std::vector<FolderEntry>* entries)
{
    entries->clear();
    return OnRoot(folder, false, [&](FileHandle root, const char* relative) {
        return FileSystem_ListFolder(root, relative, entries);
    });
}

bool Directory_CreateTree(const SandboxPath& folder)
{
    return OnRoot(folder, true, [](FileHandle root, const char* relative) { return FileSystem_MakeFolders(root, relative); });
}

bool Directory_DeleteTree(const SandboxPath& path)
{
    return Sandbox_MayDestroy(path) &&
           OnRoot(path, false, [](FileHandle root, const char* relative) { return FileSystem_RemoveTree(root, relative); });
}

bool Sandbox_Rename(const SandboxPath& from, const SandboxPath& to)
{
    if (!Sandbox_MayDestroy(from) || !Sandbox_MayDestroy(to) || from.root != to.root) return false;
    // One descriptor serves both names, which is why differing roots were refused above.
    return OnRoot(from, false, [&](FileHandle root, const char* relative) {
        return FileSystem_RenameNoReplace(root, relative, root == kNoFile ? to.path.c_str() : to.relative.c_str());
    });
}
