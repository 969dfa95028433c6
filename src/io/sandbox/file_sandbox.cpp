/*
 * Maps script file names to the places they may open. A name is first made an absolute, lexically
 * normal path; the resolvers then look for a folder that holds it and rebase the remainder onto
 * the save area or the game's folder. A path outside those folders needs a whitelist entry or a
 * game whose header turns the sandbox off. The two whitelists are the shared state: adding entries
 * changes later answers, and clearing them ends the life of the texts handed out.
 */
#include "io/sandbox/file_sandbox.h"

#include "core/consoles/console.h"
#include "core/data_image/game_header.h"
#include "io/sandbox/sandbox_folders.h"
#include "platform/system/file_system.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <vector>

namespace {

constexpr uint64_t OptionFlag_SandboxOff = uint64_t{1} << 28;

// `path` is a result of File_FullPath, so it can be compared byte by byte with other full paths.
struct WhitelistEntry {
    std::string path;
    bool isDirectory;
};

// Newest first, as the entries are tested; a deque keeps the stored texts in place.
std::deque<WhitelistEntry> whitelists[2];

bool SandboxOff()
{
    // Static, so the notice is printed once in the process however many files are resolved.
    static bool told = false;
    const bool off = (LoadedGameHeader.optionFlags & OptionFlag_SandboxOff) != 0;
    if (off && !told) DebugConsolePrintf("file sandbox is off for this game\n");
    told = told || off;
    return off;
}

// Continuation bytes of a lead byte, with the allowed range of the first one; false for bytes
// that start nothing (overlong leads C0 and C1, and F5 up).
bool LeadOf(uint8_t lead, int* count, uint8_t* low, uint8_t* high)
{
    *low = 0x80;
    *high = 0xBF;
    if (lead < 0x80) *count = 0;
    else if (lead >= 0xC2 && lead <= 0xDF) *count = 1;
    else if (lead >= 0xE0 && lead <= 0xEF) {
        *count = 2;
        if (lead == 0xE0) *low = 0xA0;   // overlong
        if (lead == 0xED) *high = 0x9F;  // surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        *count = 3;
        if (lead == 0xF0) *low = 0x90;   // overlong
        if (lead == 0xF4) *high = 0x8F;  // past U+10FFFF
    } else {
        return false;
    }
    return true;
}

bool IsWellFormedUtf8(const char* text)
{
    for (const auto* at = reinterpret_cast<const uint8_t*>(text); *at != 0;) {
        int count = 0;
        uint8_t low = 0, high = 0;
        if (!LeadOf(*at++, &count, &low, &high)) return false;
        for (int i = 0; i < count; ++i, ++at) {
            // A text that ends inside a sequence fails here, as its NUL is below `low`; the loop
            // therefore never steps past the end.
            if (*at < low || *at > high) return false;
            // Only the first continuation byte has a narrowed range; the later ones take the full
            // 80 to BF.
            low = 0x80;
            high = 0xBF;
        }
    }
    return true;
}

bool UsableName(const char* name)
{
    // The null test must come first. The length counts bytes, not characters, and an empty name is
    // refused.
    return name != nullptr && name[0] != 0 && std::strlen(name) <= kSandboxMaxPath && IsWellFormedUtf8(name);
}

// The path without a trailing '/', except the root itself.
std::string FolderOf(std::string folder)
{
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    return folder;
}

bool Contains(const std::string& folder, const std::string& path)
{
    // Without this an empty folder would match every absolute path.
    if (folder.empty()) return false;
    if (folder == "/") return path[0] == '/';
    // The next byte must be '/' or the end: "/games/a" holds "/games/a/x" and itself, but not
    // "/games/ab".
    return path.compare(0, folder.size(), folder) == 0 && (path.size() == folder.size() || path[folder.size()] == '/');
}

std::string Rest(const std::string& folder, const std::string& path)
{
    // Skips the folder and its '/', which for the root are one and the same character. A path
    // equal to the folder has no '/' to skip, so the minimum keeps substr in range and the rest is
    // empty.
    const size_t skip = folder == "/" ? 1 : std::min(path.size(), folder.size() + 1);
    return path.substr(skip);
}

std::string Joined(const std::string& folder, const std::string& relative)
{
    // An empty remainder names the folder itself, without a trailing '/'.
    if (relative.empty()) return folder;
    return folder == "/" ? "/" + relative : folder + "/" + relative;
}

SandboxPath Beneath(const std::string& root, const std::string& relative)
{
    return SandboxPath{Joined(root, relative), root, relative};
}

// A directory entry covering the path gives that folder as the root; a file entry the path.
bool Whitelisted(FileWhitelist list, const std::string& full, SandboxPath* out)
{
    // The first match decides, so a newer entry sets the root even when an older one covers the
    // path as well.
    for (const WhitelistEntry& entry : whitelists[list]) {
        if (entry.isDirectory ? Contains(entry.path, full) : entry.path == full) {
            *out = entry.isDirectory ? Beneath(entry.path, Rest(entry.path, full)) : SandboxPath{full, "", ""};
            return true;
        }
    }
    return false;
}

bool FitsPath(SandboxPath* out)
{
    // Checked again after resolving, because rebasing onto a longer root can push a name that was
    // short enough over the limit.
    if (out->path.size() <= kSandboxMaxPath) return true;
    *out = {};
    return false;
}

}  // namespace

// "/a/./b/../c//d" gives "/a/c/d". This works on the text alone: no link is followed and the file
// need not exist.
std::string File_FullPath(const char* name)
{
    if (!UsableName(name)) return "";
    std::string text = name;
    std::replace(text.begin(), text.end(), '\\', '/');
    if (text[0] != '/') text = Joined(FileSystem_WorkingFolder(), text);
    std::vector<std::string> parts;
    size_t start = 0;
    // The <= lets the part after a final '/' be seen as empty; `end` is held to the size, so start
    // = end + 1 then ends the loop.
    while (start <= text.size()) {
        const size_t end = std::min(text.find('/', start), text.size());
        const std::string part = text.substr(start, end - start);
        if (part == "..") {
            // A ".." with nothing left to remove is dropped, so the path stays at the root.
            if (!parts.empty()) parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        start = end + 1;
    }
    std::string full;
    for (const std::string& part : parts) full += "/" + part;
    return full.empty() ? "/" : full;
}

bool File_ResolveSave(const char* name, SandboxPath* out)
{
    *out = {};
    const std::string full = File_FullPath(name);
    if (full.empty()) return false;
    // Folders lose their trailing '/' here because Contains looks for the '/' right after the
    // folder's text.
    const std::string save = FolderOf(GetSavePrePend());
    const std::string game = FolderOf(GetGameFileFolder());
    const std::string working = FileSystem_WorkingFolder();
    SandboxPath allowed;
    const bool whitelisted = Whitelisted(FileWhitelist_Write, full, &allowed);
    // The save area must be tested first. With the working folder "/w" and the save area "/w/s",
    // the name "/w/s/a" stays as it is; tested against "/w" first, it would become "/w/s/s/a".
    const std::string* inside = Contains(save, full)      ? &save
                                : Contains(game, full)    ? &game
                                : Contains(working, full) ? &working
                                                          : nullptr;
    // A name in one of the three folders is rebased onto the save area, even when the write
    // whitelist allows it where it stands: with save "/s" and game "/g", "/g/a.txt" becomes
    // "/s/a.txt". Without a save area the whitelist and the sandbox switch decide.
    if (inside != nullptr && !save.empty()) {
        *out = Beneath(save, Rest(*inside, full));
        if (whitelisted) DebugConsolePrintf("Warning! Save location - redirected to: '%s'\n", out->path.c_str());
        return FitsPath(out);
    }
    if (whitelisted) *out = allowed;
    else if (SandboxOff()) *out = SandboxPath{full, "", ""};
    else {
        DebugConsolePrintf("Error! not allowing file operation with filename '%s'.\n", full.c_str());
        return false;
    }
    return FitsPath(out);
}

bool File_ResolveBundle(const char* name, SandboxPath* out)
{
    *out = {};
    const std::string full = File_FullPath(name);
    if (full.empty()) return false;
    const std::string game = FolderOf(GetGameFileFolder());
    const std::string working = FileSystem_WorkingFolder();
    const std::string* inside = Contains(game, full) ? &game : Contains(working, full) ? &working : nullptr;
    // Whitelisted fills `out` on a match, so a path still empty in the last branch means that the
    // sandbox is off and the name is used as it stands.
    if (inside != nullptr && !game.empty()) *out = Beneath(game, Rest(*inside, full));
    else if (!Whitelisted(FileWhitelist_Read, full, out) && !SandboxOff()) return false;
    else if (out->path.empty()) *out = SandboxPath{full, "", ""};
    return FitsPath(out);
}

namespace {

int32_t CopyResolved(bool resolved, const SandboxPath& path, char* destination, size_t capacity)
{
    // With no room even for the NUL, nothing is written.
    if (destination == nullptr || capacity == 0) return -1;
    destination[0] = 0;
    // The path and its NUL must both fit: a capacity of 10 takes at most 9 bytes. A longer path is
    // refused whole, never cut short.
    if (!resolved || path.path.size() + 1 > capacity) return -1;
    std::memcpy(destination, path.path.c_str(), path.path.size() + 1);
    return 0;
}

}  // namespace

int32_t File_ResolveBundlePath(char* destination, size_t capacity, const char* name)
{
    SandboxPath path;
    const bool resolved = File_ResolveBundle(name, &path);
    return CopyResolved(resolved, path, destination, capacity);
}

int32_t File_ResolveSavePath(char* destination, size_t capacity, const char* name)
{
    SandboxPath path;
    const bool resolved = File_ResolveSave(name, &path);
    return CopyResolved(resolved, path, destination, capacity);
}

const char* FileWhitelist_Add(FileWhitelist list, const char* path, bool isDirectory)
{
    const std::string full = File_FullPath(path);
    if (full.empty()) return nullptr;
    // Adding at the front moves no stored entry, so texts returned earlier stay valid. A repeated
    // path is simply stored again.
    whitelists[list].push_front(WhitelistEntry{full, isDirectory});
    // The text belongs to the list and lasts until FileWhitelist_ClearAll; the caller must not
    // free it.
    return whitelists[list].front().path.c_str();
}

bool FileWhitelist_HasDirectoryFor(FileWhitelist list, const char* path)
{
    const std::string full = File_FullPath(path);
    // File entries are passed over, even one that names this very path.
    return !full.empty() && std::any_of(whitelists[list].begin(), whitelists[list].end(), [&](const WhitelistEntry& e) {
        return e.isDirectory && Contains(e.path, full);
    });
}

bool FileWhitelist_Allows(FileWhitelist list, const char* path)
{
    const std::string full = File_FullPath(path);
    SandboxPath ignored;
    // Asks the list alone: a path in the save area or the game's folder is not allowed here unless
    // an entry covers it.
    return !full.empty() && Whitelisted(list, full, &ignored);
}

void FileWhitelist_ClearAll()
{
    for (std::deque<WhitelistEntry>& list : whitelists) list.clear();
}
