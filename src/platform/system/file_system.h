// Files by descriptor beneath a root folder: the layer under the file sandbox. A file opened
// beneath a root cannot leave it, whether by "..", an absolute name or a symbolic link (also one
// swapped in after the name was checked); links that stay inside still work. Only regular files
// open, without blocking, so a folder or a FIFO is refused at once. Files are replaced whole: a
// temporary file beside the old one is renamed over it, so a failed write keeps the old file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// A descriptor of an open folder or file; -1 for none.
using FileHandle = int32_t;
constexpr FileHandle kNoFile = -1;

// The folder, which the runner chose, as a root; with `create`, the missing folders are made
// first. kNoFile when it cannot be opened.
FileHandle FileSystem_OpenRoot(const char* folder, bool create);
void FileSystem_Close(FileHandle handle);

// A regular file beneath the root for reading; `relative` has no "." or ".." parts. With
// root kNoFile the name is opened as given (paths the runner or the player chose).
FileHandle FileSystem_OpenRead(FileHandle root, const char* relative);
// The size of an open regular file, or -1.
int64_t FileSystem_Size(FileHandle file);
// Bytes read, stopping early only at the end of the file; -1 on error.
int64_t FileSystem_Read(FileHandle file, void* bytes, int64_t count);
// As FileSystem_Read from `offset`, leaving the file's own position alone, so threads that share
// the descriptor each keep their own place.
int64_t FileSystem_ReadAt(FileHandle file, int64_t offset, void* bytes, int64_t count);

// Writes the bytes as the whole file, creating missing parent folders beneath the root. False,
// with nothing changed, when the name is a symbolic link.
bool FileSystem_WriteReplacing(FileHandle root, const char* relative, const void* bytes, int64_t count);
bool FileSystem_Delete(FileHandle root, const char* relative);

// Folder work beneath a root. An empty `relative` names the root itself; with root kNoFile the
// name is used as given. Links are followed only where they stay beneath the root.
enum FileKind { FileKind_None, FileKind_File, FileKind_Folder };
struct FileStatus {
    FileKind kind = FileKind_None;
    bool ownerMayWrite = false;
};
struct FolderEntry {
    std::string name;
    FileStatus status;
};
// What the name resolves to; kind None when it is missing or leads out of the root.
FileStatus FileSystem_Status(FileHandle root, const char* relative);
// The folder's entries by what each resolves to, leaving out "." and ".." and links that lead out.
bool FileSystem_ListFolder(FileHandle root, const char* relative, std::vector<FolderEntry>* entries);
// Makes the missing folders one component at a time; true when the folder exists afterwards.
bool FileSystem_MakeFolders(FileHandle root, const char* relative);
// Removes a file, a link (never what it leads to) or a folder with everything in it; entries
// without write permission go too. False, leaving what was not reached, on any failure.
bool FileSystem_RemoveTree(FileHandle root, const char* relative);
// Moves `from` to `to` in one step, never replacing an existing `to`; a link is moved itself.
bool FileSystem_RenameNoReplace(FileHandle root, const char* from, const char* to);

// A shell wildcard mask against one name, ignoring letter case; "*.*" matches every name.
bool FileSystem_NameMatches(const char* mask, const char* name);

// The process's working folder, without a trailing '/'; the runner never changes it.
std::string FileSystem_WorkingFolder();
// $XDG_DATA_HOME when set and absolute, else the home folder's ".local/share"; no trailing '/'.
std::string FileSystem_UserDataFolder();
