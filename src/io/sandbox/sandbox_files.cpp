/*
 * Reads, checks, writes and deletes files by script name. A Resolver turns the name into a
 * SandboxPath in the save area or the bundle, and the file is then opened relative to its root's
 * descriptor, or by plain path when the root is empty. Reads and existence checks share
 * OpenResolved; the asynchronous read resolves on the calling thread and hands the finished path
 * to a worker, which calls OpenPath itself.
 */
#include "io/sandbox/sandbox_files.h"

#include "core/runtime/job_worker.h"
#include "core/streams/buffer.h"
#include "io/files/whole_file.h"
#include "io/sandbox/file_sandbox.h"
#include "platform/system/file_system.h"

namespace {

using Resolver = bool (*)(const char*, SandboxPath*);

FileHandle OpenPath(const SandboxPath& path)
{
    if (path.root.empty()) return FileSystem_OpenRead(kNoFile, path.path.c_str());
    const FileHandle root = FileSystem_OpenRoot(path.root.c_str(), false);
    if (root == kNoFile) return kNoFile;
    const FileHandle file = FileSystem_OpenRead(root, path.relative.c_str());
    // The root is needed only for the lookup; the opened file has its own descriptor, so closing
    // the root here leaves it readable.
    FileSystem_Close(root);
    return file;
}

FileHandle OpenResolved(Resolver resolve, const char* name)
{
    SandboxPath path;
    return resolve(name, &path) ? OpenPath(path) : kNoFile;
}

// Allocated by File_ReadBundleFileAsync and deleted by RunBundleRead, or by the submitter when
// queueing fails.
struct BundleReadJob {
    SandboxPath path;
    FileReadCallback callback;
    void* user;
};

void RunBundleRead(void* argument)
{
    auto* job = static_cast<BundleReadJob*>(argument);
    uint64_t size = 0;
    uint8_t* bytes = File_ReadOpened(OpenPath(job->path), uint64_t(kBufferMaxSize), &size);
    job->callback(bytes, size, job->user);
    delete job;
}

uint8_t* ReadResolved(Resolver resolve, const char* name, uint64_t* size)
{
    return File_ReadOpened(OpenResolved(resolve, name), uint64_t(kBufferMaxSize), size);
}

// Existence means the file can be opened for reading, so an unreadable one counts as absent.
bool Exists(Resolver resolve, const char* name)
{
    const FileHandle file = OpenResolved(resolve, name);
    FileSystem_Close(file);
    return file != kNoFile;
}

}  // namespace

uint8_t* File_ReadSaveFile(const char* name, uint64_t* size) { return ReadResolved(File_ResolveSave, name, size); }

uint8_t* File_ReadBundleFile(const char* name, uint64_t* size) { return ReadResolved(File_ResolveBundle, name, size); }

bool File_ExistsInSaveArea(const char* name) { return Exists(File_ResolveSave, name); }

bool File_ExistsInBundle(const char* name) { return Exists(File_ResolveBundle, name); }

FileHandle File_OpenSaveFile(const char* name) { return OpenResolved(File_ResolveSave, name); }

FileHandle File_OpenBundleFile(const char* name) { return OpenResolved(File_ResolveBundle, name); }

bool File_WriteSaveFile(const char* name, const void* bytes, int64_t count)
{
    SandboxPath path;
    if (!File_ResolveSave(name, &path) || count < 0) return false;
    if (path.root.empty()) return FileSystem_WriteReplacing(kNoFile, path.path.c_str(), bytes, count);
    // Passing true lets a first save create the root; deleting passes false, as a missing root
    // holds nothing to delete.
    const FileHandle root = FileSystem_OpenRoot(path.root.c_str(), true);
    if (root == kNoFile) return false;
    const bool written = FileSystem_WriteReplacing(root, path.relative.c_str(), bytes, count);
    FileSystem_Close(root);
    return written;
}

bool File_DeleteSaveFile(const char* name)
{
    SandboxPath path;
    if (!File_ResolveSave(name, &path)) return false;
    if (path.root.empty()) return FileSystem_Delete(kNoFile, path.path.c_str());
    const FileHandle root = FileSystem_OpenRoot(path.root.c_str(), false);
    const bool deleted = root != kNoFile && FileSystem_Delete(root, path.relative.c_str());
    FileSystem_Close(root);
    return deleted;
}

bool File_ReadBundleFileAsync(const char* name, FileReadCallback callback, void* user)
{
    SandboxPath path;
    if (name == nullptr || callback == nullptr || AssetJobPool == nullptr) return false;
    const bool resolved = File_ResolveBundle(name, &path);
    // An unresolved name is still queued, with an empty path, so a true result says only that the
    // job was queued, not that the file exists.
    auto* job = new BundleReadJob{resolved ? path : SandboxPath{}, callback, user};
    if (JobWorkerPool_Submit(AssetJobPool, RunBundleRead, nullptr, job) >= 0) return true;
    delete job;
    return false;
}
