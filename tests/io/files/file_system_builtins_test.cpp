/*
 * Exercises the builtins that split file names, search folders, and change files and folders, each
 * called through the builtin table. Reads and searches see the save area and the game's folder,
 * while changes are confined to the save area. The central check runs a list of hostile names
 * through the builtins and compares snapshots of the folders that must not change. Other tests pin
 * down the search filter, the result codes, links that lead out of the save area, and the
 * temporary folder.
 */
#include "io/files/file_builtins_fixture.h"
#include "io/files/file_system_builtins.h"
#include "io/os/temp_folder.h"
#include "core/memory/memory_manager.h"

#include <filesystem>
#include <set>

namespace {

namespace fs = std::filesystem;

class FileSystemBuiltins : public FileBuiltins {
protected:
    void TearDown() override
    {
        FileFind_Close();
        FileBuiltins::TearDown();
    }

    // Gathers names in the order they are found, up to the first empty one. file_find_next takes
    // no argument and goes on with the search last started, so searches cannot be nested.
    std::vector<std::string> FindAll(const char* mask, int32_t attributes)
    {
        std::vector<std::string> names;
        for (std::string name = Text("file_find_first", {S(mask), N(attributes)}); !name.empty();
             name = Text("file_find_next", {}))
            names.push_back(name);
        return names;
    }

    // Every file beneath the folder with its bytes.
    static std::set<std::string> Snapshot(const fs::path& folder)
    {
        std::set<std::string> entries;
        // The iterator does not follow links to folders by default, so the snapshot stays within
        // the given folder.
        for (const auto& entry : fs::recursive_directory_iterator(folder)) {
            const std::string relative = fs::relative(entry.path(), folder).string();
            // A file is recorded as "keep=OUTSIDE" and a folder as "made/", so a changed byte
            // shows up as well as an entry added or removed.
            entries.insert(entry.is_regular_file() ? relative + "=" + ReadFile(entry.path()) : relative + "/");
        }
        return entries;
    }
};

TEST_F(FileSystemBuiltins, FileNamesSplitAsScriptsExpect)
{
    // A null extension selects the call with one argument. The extension starts at the last dot of
    // the whole path, even one in a folder's name, so "C:\dir.old\file" gives ".old\file".
    // filename_change_ext adds the dot when the new extension lacks it.
    struct Case {
        const char* builtin;
        const char* path;
        const char* extension;
        const char* expected;
    } cases[] = {
        {"filename_name", "C:\\a\\b.txt", nullptr, "b.txt"},   {"filename_name", "dir/file", nullptr, "file"},
        {"filename_name", "plain", nullptr, "plain"},          {"filename_ext", "C:\\dir.old\\file", nullptr, ".old\\file"},
        {"filename_ext", "noext", nullptr, ""},                {"filename_drive", "C:\\a\\b.txt", nullptr, "C:"},
        {"filename_drive", "a/b.txt", nullptr, ""},            {"filename_dir", "C:\\a\\b.txt", nullptr, "C:\\a"},
        {"filename_path", "C:\\a\\b.txt", nullptr, "C:\\a\\"}, {"filename_path", "", nullptr, ""},
        {"filename_dir", "missing.txt", nullptr, ""},          {"filename_change_ext", "a.txt", ".ini", "a.ini"},
        {"filename_change_ext", "a", "ini", "a.ini"},          {"filename_change_ext", "a", ".ini", "a.ini"},
        {"filename_change_ext", "a", "", "a"},
    };
    for (const Case& c : cases) {
        const std::string result = c.extension ? Text(c.builtin, {S(c.path), S(c.extension)}) : Text(c.builtin, {S(c.path)});
        EXPECT_EQ(result, c.expected) << c.builtin << "(" << c.path << ")";
    }
    // The file has to exist for this: "missing.txt" in the table above gives an empty folder.
    WriteFile(saveArea / "found.txt", "x");
    EXPECT_EQ(Text("filename_dir", {S("found.txt")}), saveArea.string()) << "a bare name takes its resolved folder";
    EXPECT_EQ(Text("filename_path", {S("found.txt")}), saveArea.string() + "/");
}

TEST_F(FileSystemBuiltins, FindListsBothPlacesOnceThroughItsFilter)
{
    WriteFile(saveArea / "b.txt", "1");
    WriteFile(saveArea / "Save", "1");
    // None of the lists below contains this name, not even for "*.*".
    WriteFile(saveArea / ".b.txt.tmp12-0", "left by a crash");
    WriteFile(game / "a.TXT", "1");
    WriteFile(game / "b.txt", "1");
    WriteFile(game / "data.win", "1");
    fs::create_directories(saveArea / "sub.txt");
    WriteFile(saveArea / "locked.txt", "1");
    fs::permissions(saveArea / "locked.txt", fs::perms::owner_write, fs::perm_options::remove);

    // The save area comes first, then the game's folder, each in sorted order. b.txt is in both
    // and is listed once, and the read-only file is listed without being asked for.
    EXPECT_EQ(FindAll("*.txt", 0), (std::vector<std::string>{"b.txt", "locked.txt", "a.TXT"}));
    // 16 adds folders to the ordinary files.
    EXPECT_EQ(FindAll("*.txt", 16), (std::vector<std::string>{"b.txt", "locked.txt", "sub.txt", "a.TXT"}));
    // 1 does not add but narrows: only the read-only file is left.
    EXPECT_EQ(FindAll("*.txt", 1), (std::vector<std::string>{"locked.txt"}));
    // "*.*" also matches "Save", which has no dot, and capitals sort before small letters.
    EXPECT_EQ(FindAll("*.*", 0), (std::vector<std::string>{"Save", "b.txt", "locked.txt", "a.TXT", "data.win"}));
    EXPECT_EQ(FindAll("B.TXT", 0), (std::vector<std::string>{"b.txt"})) << "masks ignore letter case";
    EXPECT_EQ(FindAll("sub.txt/*", 0), std::vector<std::string>{});

    EXPECT_EQ(Text("file_find_first", {S("*.txt"), N(0)}), "b.txt");
    // Three names match, so the first call and these two use them up.
    for (int i = 0; i < 2; ++i) Text("file_find_next", {});
    EXPECT_EQ(Text("file_find_next", {}), "");
    EXPECT_EQ(Text("file_find_next", {}), "") << "an exhausted search stays exhausted";

    // A read-only file answers 33, a folder 16, and a missing name 0.
    EXPECT_EQ(Number("file_attributes", {S("locked.txt"), N(0xFF)}), 1 + 32);
    EXPECT_EQ(Number("file_attributes", {S("sub.txt"), N(0xFF)}), 16);
    EXPECT_EQ(Number("file_attributes", {S("missing"), N(0xFF)}), 0);
    fs::permissions(saveArea / "locked.txt", fs::perms::owner_write, fs::perm_options::add);
}

TEST_F(FileSystemBuiltins, FilesAndFoldersChangeOnlyInTheSaveArea)
{
    WriteFile(game / "shipped.txt", "shipped");
    WriteFile(saveArea / "a.txt", "A");
    WriteFile(saveArea / "b.txt", "B");
    EXPECT_EQ(Number("file_exists", {S("shipped.txt")}), 1);
    // file_exists sees the shipped file, but file_delete looks only in the save area and answers
    // 0.
    EXPECT_EQ(Number("file_delete", {S("shipped.txt")}), 0);
    EXPECT_TRUE(fs::exists(game / "shipped.txt"));
    // -999 is what Number gives for a result that is no number.
    EXPECT_EQ(Number("file_rename", {S("shipped.txt"), S("x.txt")}), -999) << "undefined: not in the save area";
    EXPECT_EQ(Number("file_rename", {S("a.txt"), S("b.txt")}), 0) << "an existing target is never replaced";
    EXPECT_EQ(ReadFile(saveArea / "a.txt"), "A");
    EXPECT_EQ(ReadFile(saveArea / "b.txt"), "B");
    EXPECT_EQ(Number("file_rename", {S("a.txt"), S("c.txt")}), 1);
    EXPECT_EQ(ReadFile(saveArea / "c.txt"), "A");
    // file_copy answers 0 for success and -1 for a missing source, whereas file_rename answers 1
    // and 0. The source may be a shipped file; the copy and its new folder go to the save area.
    EXPECT_EQ(Number("file_copy", {S("shipped.txt"), S("copies/s.txt")}), 0);
    EXPECT_EQ(ReadFile(saveArea / "copies/s.txt"), "shipped");
    EXPECT_EQ(Number("file_copy", {S("nothing.txt"), S("n.txt")}), -1);

    EXPECT_EQ(Number("directory_create", {S("x/y/z")}), 1);
    EXPECT_EQ(Number("directory_exists", {S("x/y")}), 1);
    WriteFile(saveArea / "x/y/z/locked", "1");
    fs::permissions(saveArea / "x/y/z/locked", fs::perms::owner_write, fs::perm_options::remove);
    // On Unix, deleting an entry needs write permission on the folder that holds it, so z cannot
    // simply be removed from x/y; directory_destroy has to get past this.
    fs::permissions(saveArea / "x/y", fs::perms::owner_write, fs::perm_options::remove);
    Call("directory_destroy", {S("x")});
    EXPECT_FALSE(fs::exists(saveArea / "x")) << "read-only entries go with their tree";
    EXPECT_EQ(Number("directory_exists", {S("x")}), 0);
}

TEST_F(FileSystemBuiltins, NamesNeverReachOutsideTheirFolders)
{
    const fs::path outside = root / "outside";
    WriteFile(outside / "keep", "OUTSIDE");
    WriteFile(game / "keep.txt", "game");
    WriteFile(saveArea / "keep.txt", "save");
    WriteFile(saveArea / "spare.txt", "spare");
    // Names that pass through this link contain no "..", so looking for dots in the name would not
    // stop them.
    fs::create_directory_symlink(outside, saveArea / "link");
    const std::set<std::string> outsideBefore = Snapshot(outside);
    const std::set<std::string> gameBefore = Snapshot(game);

    const std::string longName(2048, 'a');
    // This path begins with the same characters as the game's folder but lies beside it, so
    // comparing prefixes without the separator would let it in.
    const std::string gameNeighbour = game.string() + "2/x";
    // The names climb with either slash, start at a root or a drive, pass through the link, or
    // spell "/" and "." as overlong UTF-8, which a lax decoder would accept. The long one exceeds
    // the usual limit of 255 bytes for a name, and the last is empty.
    const char* corpus[] = {
        "../x", "../../etc/passwd", "a/../../x", "./../x", "..\\x", "a\\..\\..\\x", "..", ".", "/", "/etc/passwd",
        "//etc", "\\\\?\\C:\\x", "C:\\Windows\\x", "../outside", "../outside/keep", "link", "link/keep", "link/..",
        gameNeighbour.c_str(), "\xC0\xAF", "\xC0\xAE\xC0\xAE/x", longName.c_str(), "",
    };
    testing::internal::CaptureStdout();
    for (const char* name : corpus) {
        Call("file_delete", {S(name)});
        // Each name is tried both as the source and as the target, since either end could lead
        // outside.
        Call("file_rename", {S(name), S("moved")});
        Call("file_rename", {S("spare.txt"), S(name)});
        Call("file_copy", {S(name), S("copied")});
        Call("file_copy", {S("keep.txt"), S(name)});
        Call("directory_create", {S(std::string(name) + "/made")});
        Call("file_attributes", {S(name), N(0xFF)});
        Call("directory_exists", {S(name)});
        Text("filename_dir", {S(name)});
        EXPECT_NE(Text("file_find_first", {S(std::string(name) + "/*"), N(16)}), "keep") << name;
        // Destroying "link" would remove the link, and "link/keep" and "link/.." further on would
        // have nothing left to pass through.
        if (std::string(name) != "link") Call("directory_destroy", {S(name)});
        // Some names may be copied rightly, so the content is what counts: it must not come from
        // the outside folder.
        if (fs::exists(saveArea / "copied")) {
            EXPECT_NE(ReadFile(saveArea / "copied"), "OUTSIDE") << name;
        }
    }
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(Snapshot(outside), outsideBefore);
    EXPECT_EQ(Snapshot(game), gameBefore);
    EXPECT_EQ(ReadFile(saveArea / "keep.txt"), "save") << "directory_destroy(\".\") leaves the save area whole";
    // The snapshots cover only two folders, so this looks for anything new beside them, where a
    // name such as "../x" could have landed.
    for (const auto& entry : fs::directory_iterator(root))
        EXPECT_TRUE(entry.path() == data || entry.path() == game || entry.path() == work || entry.path() == outside)
            << entry.path();

}

TEST_F(FileSystemBuiltins, AFolderLinkLeadingOutIsNeitherListedNorFollowed)
{
    const fs::path outside = root / "outside";
    WriteFile(outside / "keep", "OUTSIDE");
    WriteFile(saveArea / "keep.txt", "save");
    fs::create_directory_symlink(outside, saveArea / "link");
    // 16 asks for folders too, and the link is still left out of the list.
    EXPECT_EQ(FindAll("*", 16), (std::vector<std::string>{"keep.txt"}));
    EXPECT_EQ(FindAll("link/*", 16), std::vector<std::string>{});
    EXPECT_EQ(Number("file_attributes", {S("link"), N(0xFF)}), 0);
    testing::internal::CaptureStdout();
    EXPECT_EQ(Number("file_copy", {S("link/keep"), S("stolen")}), -1);
    testing::internal::GetCapturedStdout();
    // Naming the link itself removes it from the save area without going into the folder it points
    // to.
    Call("directory_destroy", {S("link")});
    EXPECT_FALSE(fs::is_symlink(saveArea / "link")) << "the link itself goes";
    EXPECT_EQ(ReadFile(outside / "keep"), "OUTSIDE") << "what it led to stays";
}

TEST_F(FileSystemBuiltins, EnvironmentAndTemporaryFolder)
{
    unsetenv("ZOROVE_UNSET_VARIABLE");
    EXPECT_EQ(Text("environment_get_variable", {S("ZOROVE_UNSET_VARIABLE")}), "");
    setenv("ZOROVE_SET_VARIABLE", "value", 1);
    EXPECT_EQ(Text("environment_get_variable", {S("ZOROVE_SET_VARIABLE")}), "value");
    unsetenv("ZOROVE_SET_VARIABLE");

    std::vector<std::pair<std::string, std::string>> saved;
    // The environment belongs to the whole test program, so the three values are copied before
    // they are unset and put back at the end.
    for (const char* name : {"TMPDIR", "TEMP", "TMP"}) {
        if (const char* value = std::getenv(name)) saved.emplace_back(name, value);
        unsetenv(name);
    }
    // With none of the three variables set, the folder falls back to "/tmp/", with its closing
    // slash.
    TempDirectory_Init();
    char* folder = TempDirectory_Get();
    EXPECT_STREQ(folder, "/tmp/");
    // The caller owns the returned text and frees it through the memory manager.
    MemoryManager_Free(folder);
    for (const auto& [name, value] : saved) setenv(name.c_str(), value.c_str(), 1);
    // Run again once the variables are back, so that later tests do not keep the fallback folder.
    TempDirectory_Init();
}

}  // namespace
