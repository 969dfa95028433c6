// Files by descriptor beneath a root folder: the layer under the file sandbox. A file opened
// beneath a root cannot leave it, whether by "..", an absolute name or a symbolic link (also one
// swapped in after the name was checked); links that stay inside still work. Only regular files
// open, without blocking, so a folder or a FIFO is refused at once. Files are replaced whole: a
// temporary file beside the old one is renamed over it, so a failed write keeps the old file.
#pragma once

#include <cstdint>
#include <string>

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

// Writes the bytes as the whole file, creating missing parent folders beneath the root.
bool FileSystem_WriteReplacing(FileHandle root, const char* relative, const void* bytes, int64_t count);
bool FileSystem_Delete(FileHandle root, const char* relative);

// The process's working folder, without a trailing '/'; the runner never changes it.
std::string FileSystem_WorkingFolder();
// $XDG_DATA_HOME when set and absolute, else the home folder's ".local/share"; no trailing '/'.
std::string FileSystem_UserDataFolder();
