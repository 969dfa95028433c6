// Unpacking archives written here with libzip into the save area of the test's own folders: entries by
// index (two names differing in case keep their own bytes), names that would leave the folder,
// folders and empty entries, an entry over the size cap, and a libzip that cannot be loaded.
#include "io/files/libzip_library.h"
#include "io/files/unzip.h"
#include "io/sandbox/sandbox_folders_fixture.h"
#include "platform/system/platform_log.h"

#include <gtest/gtest.h>
#include <zip.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

namespace {

// A name ending in a slash makes a folder entry, whose bytes are ignored. The name must not be
// empty, because its last character is looked at.
struct Entry {
    std::string name;
    std::string bytes;
};

class Unzip : public SandboxFolders {
protected:

    // The archive "test.zip" in the save area, or beside the game; its name is returned.
    std::string Write(const std::vector<Entry>& entries, const fs::path& folder = {})
    {
        const fs::path where = folder.empty() ? saveArea : folder;
        fs::create_directories(where);
        const std::string path = (where / "test.zip").string();
        int error = 0;
        // Truncating drops whatever an earlier archive at this path held, so the archive has just
        // the given entries, in their order.
        zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
        EXPECT_NE(archive, nullptr);
        for (const Entry& entry : entries) {
            if (entry.name.back() == '/') {
                zip_dir_add(archive, entry.name.c_str(), ZIP_FL_ENC_UTF_8);
                continue;
            }
            // The source refers to the entry's bytes without copying or owning them; they have to
            // live until zip_close reads them, which the caller's vector guarantees.
            zip_source_t* source = zip_source_buffer(archive, entry.bytes.data(), entry.bytes.size(), 0);
            EXPECT_GE(zip_file_add(archive, entry.name.c_str(), source, ZIP_FL_ENC_UTF_8), 0) << entry.name;
        }
        // libzip writes the file only here, so a bad source would show up at this call.
        EXPECT_EQ(zip_close(archive), 0);
        return "test.zip";
    }

    std::string Saved(const std::string& name) const
    {
        // A missing file reads as empty text, so the tests check with fs::exists that a file was
        // not made.
        std::ifstream file(saveArea / name, std::ios::binary);
        std::stringstream bytes;
        bytes << file.rdbuf();
        return bytes.str();
    }
};

}  // namespace

TEST_F(Unzip, EntriesAreReadByIndexAndUnsafeNamesAreRefused)
{
    const std::string archive = Write({{"A.txt", "upper"},
                                       {"a.txt", "the lower-case one"},
                                       {"../x", "escape"},
                                       {"/x", "absolute"},
                                       {"dir/", ""},
                                       {"dir/inner.txt", "inside"},
                                       {"empty.txt", ""}});
    // Eight slots of 32 characters, passed as one flat block together with both sizes.
    char names[8][32] = {};
    const int32_t count = Command_Unzip(archive.c_str(), "out", 8, 32, &names[0][0]);
    // Of the seven entries "../x" and "/x" are refused. The folder and the empty file count and
    // are listed, though the empty one makes no file.
    EXPECT_EQ(count, 5);
    EXPECT_EQ(Saved("out/A.txt"), "upper");
    EXPECT_EQ(Saved("out/a.txt"), "the lower-case one");
    EXPECT_EQ(Saved("out/dir/inner.txt"), "inside");
    EXPECT_FALSE(fs::exists(root / "x"));
    // This is where "out/../x" would land.
    EXPECT_FALSE(fs::exists(saveArea / "x"));
    EXPECT_FALSE(fs::exists(saveArea / "out" / "empty.txt")) << "an empty entry makes no file";
    const std::vector<std::string> listed(std::begin(names), std::begin(names) + count);
    EXPECT_EQ(listed, (std::vector<std::string>{"out/A.txt", "out/a.txt", "out/dir/", "out/dir/inner.txt",
                                                "out/empty.txt"}));
}

TEST_F(Unzip, NamesAreCutToTheirSlots)
{
    const std::string archive = Write({{"a-rather-long-name.txt", "x"}});
    char names[2][8];
    // Only one slot is offered. It takes seven characters and the terminator, so
    // "o/a-rather-long-name.txt" is cut to "o/a-rat".
    EXPECT_EQ(Command_Unzip(archive.c_str(), "o", 1, 8, &names[0][0]), 1);
    EXPECT_STREQ(names[0], "o/a-rat");
}

TEST_F(Unzip, AnEntryOverTheCapIsLeftOut)
{
    // One byte past 256 MiB. The zeros compress to very little, so the archive itself stays small.
    std::string huge((256u << 20) + 1, '\0');
    const std::string archive = Write({{"huge.bin", std::move(huge)}, {"small.txt", "ok"}});
    // The entry that is too large is passed over and the one after it is still unpacked. Without
    // slots for names only the count is returned.
    EXPECT_EQ(Command_Unzip(archive.c_str(), "out", 0, 0, nullptr), 1);
    EXPECT_FALSE(fs::exists(saveArea / "out" / "huge.bin"));
    EXPECT_EQ(Saved("out/small.txt"), "ok");
}

TEST_F(Unzip, AnArchiveThatDoesNotOpenUnpacksNothing)
{
    EXPECT_EQ(Command_Unzip("missing.zip", "out", 0, 0, nullptr), 0);
}

TEST_F(Unzip, AnArchiveBesideTheGameIsReadWhenTheSaveAreaHasNone)
{
    const std::string archive = Write({{"beside.txt", "from the game's folder"}}, game);
    // Only the reading falls back to the game's folder; the entry is still unpacked into the save
    // area.
    EXPECT_EQ(Command_Unzip(archive.c_str(), "out", 0, 0, nullptr), 1);
    EXPECT_EQ(Saved("out/beside.txt"), "from the game's folder");
}

TEST_F(Unzip, ALinkInTheSaveAreaLeadingOutIsNotFollowed)
{
    const fs::path outside = root / "outside";
    Write({{"secret.txt", "outside the sandbox"}}, outside);
    // Write put the archive elsewhere, so the save area may not exist yet and the link needs a
    // folder to stand in.
    fs::create_directories(saveArea);
    fs::create_symlink(outside / "test.zip", saveArea / "test.zip");
    // The link's target is a good archive, so a result of 0 comes from refusing the link and not
    // from a failure to read it.
    EXPECT_EQ(Command_Unzip("test.zip", "out", 0, 0, nullptr), 0);
    EXPECT_FALSE(fs::exists(saveArea / "out" / "secret.txt"));
}

TEST_F(Unzip, BackslashesSeparateFoldersAndTheRefusalsStillApply)
{
    const std::string archive = Write({{"dir\\inner.txt", "inside"}, {"..\\up.txt", "escape"}, {"\\abs.txt", "absolute"}});
    EXPECT_EQ(Command_Unzip(archive.c_str(), "out", 0, 0, nullptr), 1);
    EXPECT_EQ(Saved("out/dir/inner.txt"), "inside");
    EXPECT_FALSE(fs::exists(saveArea / "up.txt"));
    EXPECT_FALSE(fs::exists(saveArea / "out" / "abs.txt"));
}

namespace {

// The log sink is a plain function that cannot capture anything, so it reaches the test's vector
// through this pointer. It must be set before the sink is installed.
std::vector<std::string>* libzipLogLines = nullptr;

// Puts the installed library and the log sink back however a case ends.
struct LibzipPointedElsewhere {
    // The sink that was installed before, kept so that the destructor can put it back.
    PlatformLogSink sink;
    explicit LibzipPointedElsewhere(const std::string& soname)
        : sink(PlatformLog_SetSink([](const char* line) { libzipLogLines->emplace_back(line); }))
    {
        LibzipLibrary_SetSoname(soname);
    }
    ~LibzipPointedElsewhere()
    {
        LibzipLibrary_SetSoname(LibzipLibrary_InstalledSoname());
        PlatformLog_SetSink(sink);
    }
};

}  // namespace

// libzip is loaded at the first archive: a library or a function that cannot be found unpacks
// nothing, with one line naming it, and the installed library loads again afterwards.
TEST_F(Unzip, ALibzipThatCannotBeLoadedUnpacksNothingWithOneLine)
{
    struct Case {
        const char* soname;
        const char* named;
    };
    // The first name matches no library at all. The second is zlib, which loads but has none of
    // the zip_ functions, so the line has to name the function as well.
    const Case cases[] = {
        {"libzip.so.0-absent", "libzip.so.0-absent"},
        {"libz.so.1", "libz.so.1 has no zip_"},
    };
    const std::string archive = Write({{"a.txt", "bytes"}});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.soname);
        std::vector<std::string> lines;
        libzipLogLines = &lines;
        {
            const LibzipPointedElsewhere pointed(c.soname);
            EXPECT_EQ(Command_Unzip(archive.c_str(), "missing", 0, 0, nullptr), 0);
        }
        EXPECT_FALSE(fs::exists(saveArea / "missing"));
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_NE(lines[0].find(c.named), std::string::npos) << lines[0];
        // The failed load is not remembered: the same archive unpacks as soon as the library's
        // name is right again.
        EXPECT_EQ(Command_Unzip(archive.c_str(), "found", 0, 0, nullptr), 1);
        EXPECT_EQ(Saved("found/a.txt"), "bytes");
    }
}
