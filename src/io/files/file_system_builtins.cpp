/*
 * Gives scripts their file and folder operations by resolving each name through the sandbox and
 * then acting on the resolved path. Questions about existing files look in the save area first and
 * beside the game second, while changes go to the save area. A search collects its matches in one
 * go into a single shared state, which file_find_next then walks and FileFind_Close empties. The
 * filename builtins mostly work on the text alone, but the folder ones fall back to looking the
 * file up when the name has no folder part.
 */
#include "io/files/file_system_builtins.h"

#include "core/builtins/builtin_arguments.h"
#include "core/builtins/builtin_function_table.h"
#include "core/consoles/console.h"
#include "core/errors/script_error.h"
#include "core/memory/memory_manager.h"
#include "core/text/shared_text.h"
#include "core/values/folder_result.h"
#include "core/values/value_copy.h"
#include "io/files/file_names.h"
#include "io/sandbox/sandbox_file_system.h"
#include "io/sandbox/sandbox_files.h"
#include "platform/system/environment.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

// Attribute bits as scripts see them.
constexpr int32_t kReadOnly = 1;
// Derived from the name, as a leading '.', and not from an attribute stored on disk.
constexpr int32_t kHidden = 2;
constexpr int32_t kFolder = 16;
constexpr int32_t kArchive = 32;
// Covers the four bits above, 1 + 2 + 16 + 32 = 0x33, and also bit 4, which AttributesOf never
// sets.
constexpr int32_t kAttributeMask = 0x37;

// `names` is filled completely by file_find_first, so files made or removed afterwards do not
// change a running search. `next` is the index of the name returned last, not of the one to come.
struct FindState {
    std::vector<std::string> names;
    size_t next = 0;
    bool open = false;
};
FindState findState;

void SetText(RValue& result, const std::string& text) { RValueSetString(&result, text.c_str()); }

// The name resolved where it exists: the save area first, then beside the game.
bool ResolveExisting(const char* name, SandboxPath* path)
{
    // When the first place fails, the second call resolves into the same `path`, so its content
    // may be used only when the function returns true.
    if (File_ResolveSave(name, path) && Sandbox_Status(*path).kind != FileKind_None) return true;
    return File_ResolveBundle(name, path) && Sandbox_Status(*path).kind != FileKind_None;
}

// Anything that is not a folder gets the archive bit, so an existing file never has 0. A ".cfg"
// its owner may not write gives 32 + 1 + 2 = 35.
int32_t AttributesOf(const std::string& leaf, const FileStatus& status)
{
    int32_t bits = status.kind == FileKind_Folder ? kFolder : kArchive;
    if (!status.ownerMayWrite) bits |= kReadOnly;
    if (!leaf.empty() && leaf[0] == '.') bits |= kHidden;
    return bits;
}

// Folders appear only when asked for. For files, 0 or 16 alone lets every one through, and any
// other value needs a shared bit: 2 passes ".cfg" with 34 but not "a.txt" with 32, and 32 passes
// them both.
bool PassesFilter(int32_t attributes, int32_t wanted)
{
    if (attributes & kFolder) return (wanted & kFolder) != 0;
    if ((wanted & ~kFolder) == 0) return true;
    return (attributes & kAttributeMask & wanted) != 0;
}

// ".name.tmp<pid>-<n>": what the whole-file writer leaves should it be stopped midway.
bool IsRunnerTemporary(const std::string& name)
{
    // The last ".tmp" is used, so a name may contain another one earlier. ".save.tmp412-7" leaves
    // "412-7", and both halves are digits, so it is skipped. ".tmp412-7" has nothing before the
    // ".tmp" and stays an ordinary file.
    const size_t tmp = name.rfind(".tmp");
    if (name.empty() || name[0] != '.' || tmp == std::string::npos || tmp == 0) return false;
    const std::string tail = name.substr(tmp + 4);
    const size_t dash = tail.find('-');
    const auto digits = [](const std::string& text) {
        return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
    };
    return dash != std::string::npos && digits(tail.substr(0, dash)) && digits(tail.substr(dash + 1));
}

// Adds the matches from one place to those already in findState, so the caller decides the order
// of places and must empty the state first. A folder that is refused or cannot be listed adds
// nothing.
void FindIn(bool (*resolve)(const char*, SandboxPath*), const std::string& folder, const std::string& mask,
            int32_t wanted)
{
    SandboxPath path;
    std::vector<FolderEntry> entries;
    if (!resolve(folder.c_str(), &path) || !Sandbox_ListFolder(path, &entries)) return;
    // Sorting makes the order independent of how the system lists the folder. It compares bytes,
    // so "B" comes before "a".
    std::sort(entries.begin(), entries.end(), [](const FolderEntry& a, const FolderEntry& b) { return a.name < b.name; });
    for (const FolderEntry& entry : entries) {
        if (IsRunnerTemporary(entry.name) || !FileSystem_NameMatches(mask.c_str(), entry.name.c_str())) continue;
        if (!PassesFilter(AttributesOf(entry.name, entry.status), wanted)) continue;
        // A name present both in the save area and beside the game is returned once, at its first
        // position.
        if (std::find(findState.names.begin(), findState.names.end(), entry.name) == findState.names.end())
            findState.names.push_back(entry.name);
    }
}

// A string value without text counts as no name at all.
bool IsAbsentText(const RValue* args, int32_t i)
{
    return RValueKind(&args[i]) == ValueKind_String && RValueStringText(&args[i]) == nullptr;
}

// The folder of the resolved name, with or without its separator; empty when found nowhere.
std::string ResolvedFolder(const char* name, bool keepSeparator)
{
    SandboxPath path;
    if (!ResolveExisting(name, &path)) return "";
    char* folder = ExtractFolderPath(path.path.c_str(), keepSeparator);
    std::string text = folder != nullptr ? folder : "";
    MemoryManager_Free(folder);
    return text;
}

// The folder written in the name wins and needs no lookup: "x/a.txt" yields its own folder whether
// or not the file exists. A bare "a.txt" yields the folder where the file is found, or nothing.
std::string FolderPart(const char* name, bool keepSeparator)
{
    char* folder = ExtractFolderPath(name, keepSeparator);
    std::string text = folder != nullptr ? folder : "";
    MemoryManager_Free(folder);
    return text.empty() ? ResolvedFolder(name, keepSeparator) : text;
}

void F_FileExists(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    const char* name = ArgString(args, 0);
    RValueSetReal(&result, File_ExistsInSaveArea(name) || File_ExistsInBundle(name) ? 1 : 0);
}

void F_FileDelete(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    SandboxPath path;
    // Folders, missing names and paths Sandbox_MayDestroy refuses give 0 without a delete being
    // tried.
    const bool deletable = File_ResolveSave(ArgString(args, 0), &path) && Sandbox_MayDestroy(path) &&
                           Sandbox_Status(path).kind == FileKind_File;
    RValueSetReal(&result, deletable && File_DeleteSaveFile(ArgString(args, 0)) ? 1 : 0);
}

void F_FileRename(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    SandboxPath from, to;
    // A missing source leaves the result unset, while a rename that fails sets it to 0. A file
    // only beside the game counts as missing.
    if (!File_ResolveSave(ArgString(args, 0), &from) || Sandbox_Status(from).kind == FileKind_None) return;
    RValueSetReal(&result, File_ResolveSave(ArgString(args, 1), &to) && Sandbox_Rename(from, to) ? 1 : 0);
}

void F_FileCopy(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    // Here 0 means success and -1 failure, unlike the 1 and 0 of the neighbouring builtins.
    RValueSetReal(&result, -1);
    const char* source = ArgString(args, 0);
    const char* destination = ArgString(args, 1);
    uint64_t size = 0;
    // The whole file is held in memory between reading and writing, and the buffer must be freed
    // on both outcomes of the write.
    uint8_t* bytes = File_ExistsInSaveArea(source) ? File_ReadSaveFile(source, &size) : File_ReadBundleFile(source, &size);
    if (bytes == nullptr) {
        DebugConsolePrintf("Unable to open source file %s\n", source);
        return;
    }
    const bool written = File_WriteSaveFile(destination, bytes, static_cast<int64_t>(size));
    MemoryManager_Free(bytes);
    if (!written) DebugConsolePrintf("Unable to open destination file %s\n", destination);
    else RValueSetReal(&result, 0);
}

void F_DirectoryExists(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    const char* name = ArgString(args, 0);
    SandboxPath path;
    const bool inSave = File_ResolveSave(name, &path) && Sandbox_Status(path).kind == FileKind_Folder;
    const bool inGame = !inSave && File_ResolveBundle(name, &path) && Sandbox_Status(path).kind == FileKind_Folder;
    RValueSetReal(&result, inSave || inGame ? 1 : 0);
}

void F_DirectoryCreate(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    SandboxPath path;
    RValueSetReal(&result, File_ResolveSave(ArgString(args, 0), &path) && Directory_CreateTree(path) ? 1 : 0);
}

// A file is no folder to destroy; a link is removed itself, never what it leads to.
void F_DirectoryDestroy(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    SandboxPath path;
    // Only a plain file is turned away, so a missing name also reaches Directory_DeleteTree.
    if (File_ResolveSave(ArgString(args, 0), &path) && Sandbox_Status(path).kind != FileKind_File)
        Directory_DeleteTree(path);
}

void F_FileFindFirst(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    // FindIn appends, so names left from an earlier search would otherwise turn up in this one.
    FileFind_Close();
    std::string mask = ArgString(args, 0);
    const int32_t wanted = ArgInt32(args, 1);
    std::replace(mask.begin(), mask.end(), '\\', '/');
    const size_t slash = mask.rfind('/');
    // "a\b\*.txt" becomes folder "a/b" and mask "*.txt"; a mask without a separator searches ".",
    // and one whose only separator comes first searches "/".
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : mask.substr(0, slash);
    const std::string leaf = slash == std::string::npos ? mask : mask.substr(slash + 1);
    // Save-area names therefore come first and the game's after them, each group sorted by itself.
    FindIn(File_ResolveSave, folder, leaf, wanted);
    FindIn(File_ResolveBundle, folder, leaf, wanted);
    findState.open = !findState.names.empty();
    SetText(result, findState.open ? findState.names[0] : "");
}

void F_FileFindNext(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue*)
{
    // The first name was already returned by file_find_first. With three names, two calls here
    // return the second and third, and later ones give empty text.
    if (findState.open && findState.next + 1 < findState.names.size()) {
        SetText(result, findState.names[++findState.next]);
        return;
    }
    if (findState.open) findState.next = findState.names.size();
    SetText(result, "");
}

void F_FileFindClose(RValue&, KWObjectBase*, KWObjectBase*, int, RValue*) { FileFind_Close(); }

void F_FileAttributes(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    const char* name = ArgString(args, 0);
    const int32_t mask = ArgInt32(args, 1);
    SandboxPath path;
    int32_t bits = 0;
    // The hidden bit is judged from the last part of the resolved path, not from the script's
    // text. A name found nowhere keeps 0.
    if (ResolveExisting(name, &path)) bits = AttributesOf(Filename_Name(path.path.c_str()), Sandbox_Status(path));
    RValueSetReal(&result, mask & bits & kAttributeMask);
}

void F_FilenameName(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    SetText(result, Filename_Name(ArgString(args, 0)));
}

void F_FilenamePath(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    if (IsAbsentText(args, 0)) {
        ScriptError("null string passed to filename_path");
        SetText(result, "");
        return;
    }
    const char* name = ArgString(args, 0);
    // An empty name stays empty; passed to FolderPart it would be looked up as a file.
    const std::string folder = name[0] != 0 ? FolderPart(name, true) : "";
    SetFolderResult(&result, folder.c_str());
}

void F_FilenameDir(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    if (IsAbsentText(args, 0)) {
        ScriptError("null string passed to filename_dir");
        SetText(result, "");
        return;
    }
    std::string folder = FolderPart(ArgString(args, 0), false);
    // Takes off one trailing separator, but the length test keeps a lone "/" whole.
    if (folder.size() >= 2 && (folder.back() == '/' || folder.back() == '\\')) folder.pop_back();
    SetText(result, folder);
}

void F_FilenameDrive(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    SetText(result, Filename_Drive(ArgString(args, 0)));
}

void F_FilenameExt(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    SetText(result, Filename_Ext(ArgString(args, 0)));
}

void F_FilenameChangeExt(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    // Unlike filename_path and filename_dir, absent text gives an empty result without a script
    // error.
    if (IsAbsentText(args, 0)) {
        SetText(result, "");
        return;
    }
    SetText(result, Filename_ChangeExt(ArgString(args, 0), ArgString(args, 1)));
}

}  // namespace

// Replacing the whole state releases the names and resets the position, so it may be called with
// no search open.
void FileFind_Close() { findState = FindState{}; }

void FileSystemBuiltins_Register()
{
    Builtin_Register("file_exists", F_FileExists, 1);
    Builtin_Register("file_delete", F_FileDelete, 1);
    Builtin_Register("file_rename", F_FileRename, 2);
    Builtin_Register("file_copy", F_FileCopy, 2);
    Builtin_Register("directory_exists", F_DirectoryExists, 1);
    Builtin_Register("directory_create", F_DirectoryCreate, 1);
    Builtin_Register("directory_destroy", F_DirectoryDestroy, 1);
    Builtin_Register("file_find_first", F_FileFindFirst, 2);
    Builtin_Register("file_find_next", F_FileFindNext, 0);
    Builtin_Register("file_find_close", F_FileFindClose, 0);
    Builtin_Register("file_attributes", F_FileAttributes, 2);
    Builtin_Register("filename_name", F_FilenameName, 1);
    Builtin_Register("filename_path", F_FilenamePath, 1);
    Builtin_Register("filename_dir", F_FilenameDir, 1);
    Builtin_Register("filename_drive", F_FilenameDrive, 1);
    Builtin_Register("filename_ext", F_FilenameExt, 1);
    Builtin_Register("filename_change_ext", F_FilenameChangeExt, 2);
}
