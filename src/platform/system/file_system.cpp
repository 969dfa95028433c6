/*
 * Works on files beneath an open root folder, keeping relative names from leading out of it; with
 * kNoFile as the root, a name is an ordinary path from "/" or the working folder. Names are split
 * into parts, and folders under a root are opened through OpenBeneath, which has openat2 enforce
 * the limit and falls back to WalkBeneath. Entries under a root are then changed by their last
 * part against an open parent descriptor. Helpers that return a descriptor hand it to their
 * caller, who must close it.
 */
#include "platform/system/file_system.h"

#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <linux/openat2.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// Empty parts are dropped, so "/a//b/" gives "a" and "b" and an absolute name loses its leading
// slash. "." and ".." are kept for the callers to judge.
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
    // The root is duplicated so the loop can close each folder it leaves without closing the
    // caller's handle.
    int folder = fcntl(root, F_DUPFD_CLOEXEC, 0);
    for (size_t i = 0; folder >= 0 && i + 1 < parts.size(); ++i) {
        // A ".." becomes -1 here, which ends the loop; a link in place of a folder fails the open
        // through O_NOFOLLOW.
        const int next = parts[i] == ".." ? -1 : openat(folder, parts[i].c_str(), O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        close(folder);
        folder = next;
    }
    if (folder < 0 || parts.back() == "..") {
        if (folder >= 0) close(folder);
        // EXDEV is what openat2 reports for a path that leaves the root, so both ways of opening
        // refuse with the same code. A folder that did not open on the way ends here too.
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
    // openat2 rejects a mode other than zero when the flags do not create a file.
    how.mode = (flags & O_CREAT) ? mode : 0;
    // Links are still followed while they stay beneath `root`; an absolute link, or a ".." that
    // climbs above it, makes the call fail.
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
    const long file = syscall(SYS_openat2, root, relative, &how, sizeof how);
    if (file >= 0) return static_cast<int>(file);
    // Just these two errors mean openat2 itself is unavailable. Others, such as EXDEV for an
    // escape or ENOENT, are final and must not be tried again by the walk.
    if (errno != ENOSYS && errno != EPERM) return -1;
    return WalkBeneath(root, relative, flags, mode);
}

// The folder of the first `count` parts beneath the root, each made where missing when `create`.
int OpenFolders(int root, const std::vector<std::string>& parts, size_t count, bool create)
{
    int folder = fcntl(root, F_DUPFD_CLOEXEC, 0);
    for (size_t i = 0; folder >= 0 && i < count; ++i) {
        // Each part is opened beneath the folder before it, not beneath the root, so a link such
        // as "a/b" to "../c" is refused here though it stays inside the root.
        int next = OpenBeneath(folder, parts[i].c_str(), O_RDONLY | O_DIRECTORY, 0);
        // Only a missing folder is made, and it is then opened under the same limit as one that
        // was there. Any other failure ends the walk with -1.
        if (create && next < 0 && errno == ENOENT && mkdirat(folder, parts[i].c_str(), kPrivateFolder) == 0)
            next = OpenBeneath(folder, parts[i].c_str(), O_RDONLY | O_DIRECTORY, 0);
        close(folder);
        folder = next;
    }
    return folder;
}

// The parent folder of the last part, made where missing, beneath the root.
int OpenParent(int root, const std::vector<std::string>& parts) { return OpenFolders(root, parts, parts.size() - 1, true); }

// RootOf refuses names holding these parts, and folder listings skip them, since following them
// would recurse into the same or the parent folder.
bool IsDotPart(const std::string& part) { return part == "." || part == ".."; }

// A name used as given (root kNoFile) is taken beneath "/"; the caller closes what it gets.
class RootOf {
public:
    RootOf(FileHandle root, const char* relative) : owned_(root == kNoFile)
    {
        // "/home/x" is opened from "/" and "saves/x" from the working folder. Only a handle opened
        // here is owned and closed by the destructor; a root passed in stays the caller's.
        handle_ = owned_ ? open(relative[0] == '/' ? "/" : ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC) : root;
        parts_ = Components(relative);
        // One dot part anywhere makes the whole name unusable, even a harmless "./saves". Callers
        // must test Usable before using the handle or parts.
        for (const std::string& part : parts_) valid_ = valid_ && !IsDotPart(part);
    }
    ~RootOf()
    {
        if (owned_ && handle_ >= 0) close(handle_);
    }
    RootOf(const RootOf&) = delete;
    RootOf& operator=(const RootOf&) = delete;

    bool Usable() const { return handle_ >= 0 && valid_; }
    int Handle() const { return handle_; }
    const std::vector<std::string>& Parts() const { return parts_; }
    // Gives a name without a leading slash, as RESOLVE_BENEATH refuses absolute ones: "/home//x"
    // becomes "home/x". It is empty when the name is the base itself.
    std::string Joined() const
    {
        std::string path;
        for (const std::string& part : parts_) path += (path.empty() ? "" : "/") + part;
        return path;
    }

private:
    bool owned_;
    int handle_;
    bool valid_ = true;
    std::vector<std::string> parts_;
};

FileStatus StatusOf(const struct stat& status)
{
    FileStatus result;
    if (S_ISDIR(status.st_mode)) result.kind = FileKind_Folder;
    else if (S_ISREG(status.st_mode)) result.kind = FileKind_File;
    // Looks at the owner's mode bit alone, which says nothing about whether this process may
    // write.
    result.ownerMayWrite = (status.st_mode & S_IWUSR) != 0;
    return result;
}

// Deeper trees than this are not removed: each level holds a descriptor open.
constexpr int kMaxRemoveDepth = 256;

// Declared ahead because RemoveEntry and EmptyFolder call each other, one level deeper each round.
bool RemoveEntry(int folder, const std::string& name, int depth);

bool EmptyFolder(int folder, int depth)
{
    // closedir closes the descriptor it was given, so the listing gets a duplicate and `folder`
    // stays open for the removals below.
    const int reading = fcntl(folder, F_DUPFD_CLOEXEC, 0);
    DIR* listing = reading >= 0 ? fdopendir(reading) : nullptr;
    if (listing == nullptr) {
        if (reading >= 0) close(reading);
        return false;
    }
    // The names are collected before anything is removed, so the listing does not change while it
    // is read and its descriptor is closed before the recursion.
    std::vector<std::string> names;
    while (const dirent* entry = readdir(listing)) {
        if (!IsDotPart(entry->d_name)) names.emplace_back(entry->d_name);
    }
    closedir(listing);
    for (const std::string& name : names) {
        // The first failure stops the removal; entries already removed stay gone.
        if (!RemoveEntry(folder, name, depth + 1)) return false;
    }
    return true;
}

// A folder without the owner's permissions gets them, as read-only files lose their protection
// when a tree is removed.
bool RemoveEntry(int folder, const std::string& name, int depth)
{
    struct stat status {};
    // The status is that of the entry itself, so a symbolic link counts as no folder and is
    // unlinked below, leaving its target alone.
    if (depth > kMaxRemoveDepth || fstatat(folder, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) return false;
    if (!S_ISDIR(status.st_mode)) return unlinkat(folder, name.c_str(), 0) == 0;
    // The owner needs read to list, write to remove entries and execute to reach them. A folder
    // with 0555 becomes 0755.
    if ((status.st_mode & S_IRWXU) != S_IRWXU) fchmodat(folder, name.c_str(), (status.st_mode & 07777) | S_IRWXU, 0);
    // O_NOFOLLOW makes the open fail if a link took the folder's place since its status was read.
    const int inner = openat(folder, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (inner < 0) return false;
    const bool emptied = EmptyFolder(inner, depth);
    close(inner);
    return emptied && unlinkat(folder, name.c_str(), AT_REMOVEDIR) == 0;
}

bool WriteAll(int file, const uint8_t* bytes, int64_t count)
{
    // write may take fewer bytes than asked, so the loop goes on from where it stopped. An
    // interrupted call is repeated; a count of zero succeeds without writing.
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
    // The number moves on only when the name is taken, and O_EXCL makes that test and the creation
    // one step. For "save.dat" in process 42 the names run from ".save.dat.tmp42-0" to
    // ".save.dat.tmp42-99"; any other error returns at once.
    for (int attempt = 0; attempt < 100; ++attempt) {
        *name = "." + leaf + ".tmp" + std::to_string(getpid()) + "-" + std::to_string(attempt);
        const int file = openat(folder, name->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (file >= 0 || errno != EEXIST) return file;
    }
    return -1;
}

// A name that is a symbolic link is never replaced: the rename would put a regular file in the
// link's place, and the link may be the user's own arrangement or lead out of the root. The write
// fails and the link and what it names stay as they are.
bool ReplaceInFolder(int folder, const std::string& leaf, const uint8_t* bytes, int64_t count)
{
    struct stat existing {};
    if (fstatat(folder, leaf.c_str(), &existing, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(existing.st_mode)) {
        errno = ELOOP;
        return false;
    }
    std::string temporary;
    // The temporary file lies in the target's own folder because a rename cannot cross file
    // systems.
    const int file = CreateTemporary(folder, leaf, &temporary);
    if (file < 0) return false;
    // The bytes are flushed to disk before the rename, so after a power cut the name should not
    // stand for content that was never stored.
    bool done = WriteAll(file, bytes, count) && fsync(file) == 0;
    // close comes first in the expression so the descriptor is released even when writing failed;
    // its own error counts as a failed write too.
    done = close(file) == 0 && done;
    // The rename swaps the file in one step: readers find the old content or the complete new one.
    // On an earlier failure the old file is untouched and the temporary one is removed.
    done = done && renameat(folder, temporary.c_str(), folder, leaf.c_str()) == 0;
    if (!done) unlinkat(folder, temporary.c_str(), 0);
    return done;
}

}  // namespace

FileHandle FileSystem_OpenRoot(const char* folder, bool create)
{
    if (create) {
        std::string path;
        // The path is rebuilt from "/", so `folder` must be absolute when `create` is set:
        // "/data/game" tries "/data", then "/data/game". Results of mkdir are ignored, since
        // existing folders fail there; the open below decides.
        for (const std::string& part : Components(folder)) {
            path += "/" + part;
            mkdir(path.c_str(), kPrivateFolder);
        }
    }
    return open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

void FileSystem_Close(FileHandle handle)
{
    // A negative handle, as a failed open gives, is ignored.
    if (handle >= 0) close(handle);
}

FileHandle FileSystem_OpenRead(FileHandle root, const char* relative)
{
    // Without O_NONBLOCK, opening a named pipe that has no writer would block before the check
    // below could refuse it.
    const int flags = O_RDONLY | O_NONBLOCK;
    const int file = root == kNoFile ? open(relative, flags | O_CLOEXEC) : OpenBeneath(root, relative, flags, 0);
    if (file < 0) return kNoFile;
    struct stat status {};
    // A folder can also be opened for reading, so the type is checked on the open descriptor,
    // where the name can no longer change its meaning.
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
    // Repeats short reads until `count` bytes or the end of the file, so a result below `count`
    // means the end was reached. An error gives -1 even after some bytes arrived, with the file
    // position already moved.
    while (total < count) {
        const ssize_t got = read(file, static_cast<uint8_t*>(bytes) + total, static_cast<size_t>(count - total));
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return -1;
        if (got == 0) break;
        total += got;
    }
    return total;
}

int64_t FileSystem_ReadAt(FileHandle file, int64_t offset, void* bytes, int64_t count)
{
    if (offset < 0) return -1;
    int64_t total = 0;
    while (total < count) {
        // pread leaves the file position alone, so this can be mixed with FileSystem_Read on one
        // handle.
        const ssize_t got = pread(file, static_cast<uint8_t*>(bytes) + total, static_cast<size_t>(count - total), off_t(offset + total));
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
        // "a.txt" gives ".", "/a.txt" gives "/" and "/x/a.txt" gives "/x". This parent must exist
        // already, while the rooted branch below makes missing folders.
        const std::string parent = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
        leaf = slash == std::string::npos ? path : path.substr(slash + 1);
        folder = open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    } else {
        const std::vector<std::string> parts = Components(relative);
        if (parts.empty()) return false;
        leaf = parts.back();
        folder = OpenParent(root, parts);
    }
    // The leaf is empty when an unrooted path ends in '/', which names no file.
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
    // For "a/b/c" this is "a/b"; for "c" it is empty and the root itself serves as the parent.
    // Opened in one call, the parent may be reached through links that stay beneath the root.
    for (size_t i = 0; i + 1 < parts.size(); ++i) parentPath += (i ? "/" : "") + parts[i];
    const int folder = parentPath.empty() ? fcntl(root, F_DUPFD_CLOEXEC, 0)
                                          : OpenBeneath(root, parentPath.c_str(), O_RDONLY | O_DIRECTORY, 0);
    if (folder < 0) return false;
    // Without AT_REMOVEDIR a folder is refused, and a link is removed rather than its target.
    const bool deleted = unlinkat(folder, parts.back().c_str(), 0) == 0;
    close(folder);
    return deleted;
}

FileStatus FileSystem_Status(FileHandle root, const char* relative)
{
    const RootOf base(root, relative);
    if (!base.Usable()) return {};
    // An empty name asks about the base folder itself. O_PATH needs no read permission on the file
    // and does not really open it, so pipes and devices are left undisturbed.
    const int file = base.Parts().empty() ? fcntl(base.Handle(), F_DUPFD_CLOEXEC, 0)
                                          : OpenBeneath(base.Handle(), base.Joined().c_str(), O_PATH, 0);
    struct stat status {};
    const bool found = file >= 0 && fstat(file, &status) == 0;
    if (file >= 0) close(file);
    return found ? StatusOf(status) : FileStatus{};
}

bool FileSystem_ListFolder(FileHandle root, const char* relative, std::vector<FolderEntry>* entries)
{
    entries->clear();
    const RootOf base(root, relative);
    if (!base.Usable()) return false;
    const std::string folderPath = base.Joined();
    const int folder = folderPath.empty() ? fcntl(base.Handle(), F_DUPFD_CLOEXEC, 0)
                                          : OpenBeneath(base.Handle(), folderPath.c_str(), O_RDONLY | O_DIRECTORY, 0);
    // On success the listing takes over `folder` and closedir closes it; only when fdopendir fails
    // must it be closed here.
    DIR* listing = folder >= 0 ? fdopendir(folder) : nullptr;
    if (listing == nullptr) {
        if (folder >= 0) close(folder);
        return false;
    }
    std::vector<std::string> names;
    while (const dirent* entry = readdir(listing)) {
        if (!IsDotPart(entry->d_name)) names.emplace_back(entry->d_name);
    }
    closedir(listing);
    for (const std::string& name : names) {
        const std::string path = folderPath.empty() ? name : folderPath + "/" + name;
        // Each entry is looked up by its path from the base, so the limit on links is measured
        // from there and not from the listed folder. Results keep the order of the directory,
        // which is not sorted.
        const FileStatus status = FileSystem_Status(base.Handle(), path.c_str());
        if (status.kind != FileKind_None) entries->push_back(FolderEntry{name, status});
    }
    return true;
}

bool FileSystem_MakeFolders(FileHandle root, const char* relative)
{
    const RootOf base(root, relative);
    if (!base.Usable()) return false;
    // Folders that exist already are simply opened, so repeating the call succeeds, as does an
    // empty name.
    const int folder = OpenFolders(base.Handle(), base.Parts(), base.Parts().size(), true);
    if (folder >= 0) close(folder);
    return folder >= 0;
}

bool FileSystem_RemoveTree(FileHandle root, const char* relative)
{
    const RootOf base(root, relative);
    // An empty name would mean the root itself, which must not be removed.
    if (!base.Usable() || base.Parts().empty()) return false;
    const int parent = OpenFolders(base.Handle(), base.Parts(), base.Parts().size() - 1, false);
    if (parent < 0) return false;
    const bool removed = RemoveEntry(parent, base.Parts().back(), 0);
    close(parent);
    return removed;
}

bool FileSystem_RenameNoReplace(FileHandle root, const char* from, const char* to)
{
    const RootOf source(root, from);
    const RootOf target(root, to);
    if (!source.Usable() || !target.Usable() || source.Parts().empty() || target.Parts().empty()) return false;
    // Missing parents are not made on either side, so a rename into a folder that does not exist
    // fails.
    const int sourceParent = OpenFolders(source.Handle(), source.Parts(), source.Parts().size() - 1, false);
    const int targetParent = OpenFolders(target.Handle(), target.Parts(), target.Parts().size() - 1, false);
    const bool moved = sourceParent >= 0 && targetParent >= 0 &&
                       renameat2(sourceParent, source.Parts().back().c_str(), targetParent,
                                 target.Parts().back().c_str(), RENAME_NOREPLACE) == 0;
    // Either parent may have opened while the other failed, so each is closed on its own.
    if (sourceParent >= 0) close(sourceParent);
    if (targetParent >= 0) close(targetParent);
    return moved;
}

// fnmatch alone would refuse names without a '.' for "*.*".
bool FileSystem_NameMatches(const char* mask, const char* name)
{
    // "*.*" therefore matches "README" as well. Letter case is ignored, and '*' also matches a
    // leading dot.
    return std::strcmp(mask, "*.*") == 0 || fnmatch(mask, name, FNM_CASEFOLD) == 0;
}

std::string FileSystem_WorkingFolder()
{
    std::vector<char> path(4096);
    // ERANGE means the buffer is too small, so it doubles from 4096 to 8192 and on. Other errors,
    // such as a working folder that was deleted, give "/".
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
    // A relative value is passed over, as it would depend on the working folder.
    if (data != nullptr && data[0] == '/') return data;
    std::string home;
    if (const char* variable = std::getenv("HOME"); variable != nullptr && variable[0] != 0) {
        home = variable;
    } else {
        passwd entry{};
        passwd* found = nullptr;
        std::vector<char> scratch(16384);
        // getpwuid_r can return 0 and still find no entry, hence the test of `found`. Its strings
        // lie in `scratch`, so the folder is copied into `home` before that goes out of scope.
        if (getpwuid_r(getuid(), &entry, scratch.data(), scratch.size(), &found) == 0 && found != nullptr)
            home = found->pw_dir;
    }
    while (home.size() > 1 && home.back() == '/') home.pop_back();
    // "/home/a/" gives "/home/a/.local/share"; with no home found the result is "/.local/share".
    return home + "/.local/share";
}
