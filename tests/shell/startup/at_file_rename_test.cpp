/*
 * Checks on a real temporary folder that RenameAtFiles turns each @ in a file's name into a folder
 * step, and that it leaves in place what it must not move. The tests lay out files with Write, run
 * the rename once, then look at the outcome through Read and filesystem queries. Most files hold a
 * text of their own, so a lost or replaced file shows as wrong contents.
 */
#include "shell/startup/at_file_rename.h"

#include "temp_folder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

namespace fs = std::filesystem;

namespace {

class AtFileRename : public ::testing::Test {
protected:
    void Write(const fs::path& relative, const std::string& text)
    {
        // The temporary stream closes at the end of the statement, so the text is on disk before
        // the rename runs. It makes no parent folders: a test creates those first.
        std::ofstream(folder_ / relative) << text;
    }
    std::string Read(const fs::path& relative)
    {
        // A file that can't be opened reads as empty text, so matching a non-empty text also
        // proves the file is there.
        std::ifstream in(folder_ / relative);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    const TempFolder folder_{"at"};
};

}  // namespace

TEST_F(AtFileRename, MovesFilesIntoTheFoldersTheirNamesSpell)
{
    Write("music@theme.ogg", "theme");
    Write("a@b@c@d.txt", "deep");
    Write("plain.txt", "plain");
    fs::create_directory(folder_ / "existing");
    Write("existing@inside.txt", "inside");
    RenameAtFiles(folder_);
    EXPECT_EQ(Read("music/theme.ogg"), "theme");
    EXPECT_EQ(Read("a/b/c/d.txt"), "deep");
    EXPECT_EQ(Read("existing/inside.txt"), "inside");
    EXPECT_EQ(Read("plain.txt"), "plain");
    EXPECT_FALSE(fs::exists(folder_ / "music@theme.ogg"));
    EXPECT_FALSE(fs::exists(folder_ / "a@b@c@d.txt"));
}

TEST_F(AtFileRename, RefusesNamesThatNameNothingOrLeaveTheFolder)
{
    const char* names[] = {"@lead.txt", "trail@", "double@@gap.txt", "a@.@b.txt", "a@..@b.txt", "a@..",
                           "..@escape.txt", ".hidden@file.txt"};
    for (const char* name : names) Write(name, name);
    RenameAtFiles(folder_);
    for (const char* name : names) EXPECT_EQ(Read(name), name) << "left in place";
    EXPECT_FALSE(fs::exists(folder_.parent_path() / "escape.txt"));
    // Three of the names start with the good segment "a", so a name must be refused before its
    // first folder is made.
    EXPECT_FALSE(fs::exists(folder_ / "a")) << "no folder is made for a refused name";
}

TEST_F(AtFileRename, NeverReplacesAnExistingFile)
{
    fs::create_directory(folder_ / "saves");
    Write("saves/slot.dat", "kept");
    Write("saves@slot.dat", "newer");
    RenameAtFiles(folder_);
    EXPECT_EQ(Read("saves/slot.dat"), "kept");
    EXPECT_EQ(Read("saves@slot.dat"), "newer");
}

TEST_F(AtFileRename, LeavesFoldersReadOnlyFilesAndLinksAlone)
{
    fs::create_directory(folder_ / "dir@name");
    Write("locked@file.txt", "locked");
    fs::permissions(folder_ / "locked@file.txt", fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
    Write("target.txt", "target");
    fs::create_symlink(folder_ / "target.txt", folder_ / "link@target.txt");
    RenameAtFiles(folder_);
    EXPECT_TRUE(fs::is_directory(folder_ / "dir@name"));
    EXPECT_EQ(Read("locked@file.txt"), "locked");
    EXPECT_TRUE(fs::is_symlink(folder_ / "link@target.txt"));
    EXPECT_FALSE(fs::exists(folder_ / "dir"));
    EXPECT_FALSE(fs::exists(folder_ / "locked"));
    EXPECT_FALSE(fs::exists(folder_ / "link"));
}

// A folder segment that is a file or a link to elsewhere is not a folder to move into.
TEST_F(AtFileRename, MovesOnlyIntoRealFolders)
{
    Write("taken", "a file");
    Write("taken@x.txt", "x");
    fs::path outside = folder_ / "outside";
    fs::create_directory(outside);
    fs::create_directory_symlink(outside, folder_ / "link");
    Write("link@y.txt", "y");
    RenameAtFiles(folder_);
    EXPECT_EQ(Read("taken@x.txt"), "x");
    EXPECT_EQ(Read("link@y.txt"), "y");
    EXPECT_FALSE(fs::exists(outside / "y.txt"));
}

TEST_F(AtFileRename, MissingFolderIsNoError)
{
    RenameAtFiles(folder_ / "absent");
    EXPECT_FALSE(fs::exists(folder_ / "absent"));
}
