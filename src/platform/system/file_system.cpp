#include "platform/system/file_system.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

std::vector<std::string> Components(const char* relative)
{
    std::vector<std::string> parts;
    std::string part;
    for (const char* at = relative;; ++at) {
        if (*at == '/' || *at == 0) {
            if (!part.empty()) parts.push_back(part);
            part.clear();
            if (*at == 0) break;
        } else {
            part += *at;
        }
    }
    return parts;
}

// Kernels without openat2, and seccomp profiles that deny it: each folder is opened without
// following links, and so is the last part.
int WalkBeneath(int root, const char* relative, int flags, mode_t mode)
{
    const std::vector<std::string> parts = Components(relative);
    if (parts.empty()) return -1;
    int folder = fcntl(root, F_DUPFD_CLOEXEC, 0);
    for (size_t i = 0; folder >= 0 && i + 1 < parts.size(); ++i) {
        const int next = parts[i] == ".." ? -1 : openat(folder, parts[i].c_str(), O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        close(folder);
        folder = next;
    }
    if (folder < 0 || parts.back() == "..") {
        if (folder >= 0) close(folder);
        errno = EXDEV;
        return -1;
    }
    const int file = openat(folder, parts.back().c_str(), flags | O_NOFOLLOW | O_CLOEXEC, mode);
    close(folder);
    return file;
}

// Folders the runner makes hold the player's saves: only the player reads them.
constexpr mode_t kPrivateFolder = 0700;

int OpenBeneath(int root, const char* relative, int flags, mode_t mode)
{
    open_how how{};
    how.flags = static_cast<uint64_t>(flags | O_CLOEXEC);
    how.mode = (flags & O_CREAT) ? mode : 0;
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
    const long file = syscall(SYS_openat2, root, relative, &how, sizeof how);
    if (file >= 0) return static_cast<int>(file);
    if (errno != ENOSYS && errno != EPERM) return -1;
    return WalkBeneath(root, relative, flags, mode);
}

// The parent folder of the last part, made where missing, beneath the root.
int OpenParent(int root, const std::vector<std::string>& parts)
{
    int folder = fcntl(root, F_DUPFD_CLOEXEC, 0);
    for (size_t i = 0; folder >= 0 && i + 1 < parts.size(); ++i) {
        int next = OpenBeneath(folder, parts[i].c_str(), O_RDONLY | O_DIRECTORY, 0);
        if (next < 0 && errno == ENOENT && mkdirat(folder, parts[i].c_str(), kPrivateFolder) == 0)
            next = OpenBeneath(folder, parts[i].c_str(), O_RDONLY | O_DIRECTORY, 0);
        close(folder);
        folder = next;
    }
    return folder;
}

bool WriteAll(int file, const uint8_t* bytes, int64_t count)
{
    while (count > 0) {
        const ssize_t written = write(file, bytes, static_cast<size_t>(count));
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        bytes += written;
        count -= written;
    }
    return true;
}

// A new temporary file beside `leaf`; its name is left in `name`.
int CreateTemporary(int folder, const std::string& leaf, std::string* name)
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        *name = "." + leaf + ".tmp" + std::to_string(getpid()) + "-" + std::to_string(attempt);
        const int file = openat(folder, name->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (file >= 0 || errno != EEXIST) return file;
    }
    return -1;
}

bool ReplaceInFolder(int folder, const std::string& leaf, const uint8_t* bytes, int64_t count)
{
    std::string temporary;
    const int file = CreateTemporary(folder, leaf, &temporary);
    if (file < 0) return false;
    bool done = WriteAll(file, bytes, count) && fsync(file) == 0;
    done = close(file) == 0 && done;
    done = done && renameat(folder, temporary.c_str(), folder, leaf.c_str()) == 0;
    if (!done) unlinkat(folder, temporary.c_str(), 0);
    return done;
}

}  // namespace

FileHandle FileSystem_OpenRoot(const char* folder, bool create)
{
    if (create) {
        std::string path;
        for (const std::string& part : Components(folder)) {
            path += "/" + part;
            mkdir(path.c_str(), kPrivateFolder);
        }
    }
    return open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

void FileSystem_Close(FileHandle handle)
{
    if (handle >= 0) close(handle);
}

FileHandle FileSystem_OpenRead(FileHandle root, const char* relative)
{
    const int flags = O_RDONLY | O_NONBLOCK;
    const int file = root == kNoFile ? open(relative, flags | O_CLOEXEC) : OpenBeneath(root, relative, flags, 0);
    if (file < 0) return kNoFile;
    struct stat status {};
    if (fstat(file, &status) != 0 || !S_ISREG(status.st_mode)) {
        close(file);
        return kNoFile;
    }
    return file;
}

int64_t FileSystem_Size(FileHandle file)
{
    struct stat status {};
    if (fstat(file, &status) != 0 || !S_ISREG(status.st_mode)) return -1;
    return status.st_size;
}

int64_t FileSystem_Read(FileHandle file, void* bytes, int64_t count)
{
    int64_t total = 0;
    while (total < count) {
        const ssize_t got = read(file, static_cast<uint8_t*>(bytes) + total, static_cast<size_t>(count - total));
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return -1;
        if (got == 0) break;
        total += got;
    }
    return total;
}

bool FileSystem_WriteReplacing(FileHandle root, const char* relative, const void* bytes, int64_t count)
{
    int folder = -1;
    std::string leaf;
    if (root == kNoFile) {
        const std::string path = relative;
        const size_t slash = path.rfind('/');
        const std::string parent = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
        leaf = slash == std::string::npos ? path : path.substr(slash + 1);
        folder = open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    } else {
        const std::vector<std::string> parts = Components(relative);
        if (parts.empty()) return false;
        leaf = parts.back();
        folder = OpenParent(root, parts);
    }
    if (folder < 0 || leaf.empty()) {
        if (folder >= 0) close(folder);
        return false;
    }
    const bool written = ReplaceInFolder(folder, leaf, static_cast<const uint8_t*>(bytes), count);
    close(folder);
    return written;
}

bool FileSystem_Delete(FileHandle root, const char* relative)
{
    if (root == kNoFile) return unlink(relative) == 0;
    const std::vector<std::string> parts = Components(relative);
    if (parts.empty()) return false;
    std::string parentPath;
    for (size_t i = 0; i + 1 < parts.size(); ++i) parentPath += (i ? "/" : "") + parts[i];
    const int folder = parentPath.empty() ? fcntl(root, F_DUPFD_CLOEXEC, 0)
                                          : OpenBeneath(root, parentPath.c_str(), O_RDONLY | O_DIRECTORY, 0);
    if (folder < 0) return false;
    const bool deleted = unlinkat(folder, parts.back().c_str(), 0) == 0;
    close(folder);
    return deleted;
}

std::string FileSystem_WorkingFolder()
{
    std::vector<char> path(4096);
    while (getcwd(path.data(), path.size()) == nullptr) {
        if (errno != ERANGE) return "/";
        path.resize(path.size() * 2);
    }
    std::string folder = path.data();
    if (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    return folder;
}

std::string FileSystem_UserDataFolder()
{
    const char* data = std::getenv("XDG_DATA_HOME");
    if (data != nullptr && data[0] == '/') return data;
    std::string home;
    if (const char* variable = std::getenv("HOME"); variable != nullptr && variable[0] != 0) {
        home = variable;
    } else {
        passwd entry{};
        passwd* found = nullptr;
        std::vector<char> scratch(16384);
        if (getpwuid_r(getuid(), &entry, scratch.data(), scratch.size(), &found) == 0 && found != nullptr)
            home = found->pw_dir;
    }
    while (home.size() > 1 && home.back() == '/') home.pop_back();
    return home + "/.local/share";
}
