/*
 * Checks that file names given by a game stay inside the save area or the game folder. Names are
 * tested at two levels: the resolvers turn a name into a path or refuse it, and the read, write
 * and exists calls must also refuse links that lead out when the file is opened. Further tests
 * cover whitelist entries, files that are not regular, failed writes and reads on a job worker.
 * Many tests change process-wide state such as the working folder, option flags, resource limits
 * or the job pool.
 */
#include "io/sandbox/file_sandbox.h"

#include "core/memory/memory_manager.h"
#include "core/runtime/job_worker.h"
#include "gfx/textures/image_decode.h"
#include "io/files/whole_file.h"
#include "io/sandbox/sandbox_files.h"
#include "sandbox_folders_fixture.h"

#include <fcntl.h>
#include <linux/filter.h>
#include <linux/openat2.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstddef>
#include <cstdio>

#include <future>
#include <string>
#include <vector>

namespace {

using FileSandbox = SandboxFolders;

// Turns a refusal into a text, so that a test compares one value whatever happens. "(refused)"
// does not start with a slash and so cannot be mistaken for an absolute path.
std::string Save(const char* name)
{
    char out[kSandboxMaxPath + 1];
    return File_ResolveSavePath(out, sizeof out, name) == 0 ? out : "(refused)";
}

std::string Bundle(const char* name)
{
    char out[kSandboxMaxPath + 1];
    return File_ResolveBundlePath(out, sizeof out, name) == 0 ? out : "(refused)";
}

// The added slash makes the match end at a whole component, so "Proj-evil" is not inside "Proj".
// The folder itself does not count as inside, and callers that accept it compare for it
// separately.
bool Inside(const std::filesystem::path& folder, const std::string& path)
{
    const std::string prefix = folder.string() + "/";
    return path.compare(0, prefix.size(), prefix) == 0;
}

// Everything under the folder, as relative paths.
std::vector<std::string> Tree(const std::filesystem::path& folder)
{
    std::vector<std::string> paths;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
        paths.push_back(std::filesystem::relative(entry.path(), folder).string());
    // Directory iteration has no fixed order, so the paths are sorted before they are compared
    // with a list.
    std::sort(paths.begin(), paths.end());
    return paths;
}

// From here on this process gets ENOSYS for openat2, as on kernels older than 5.6; false when the
// filter could not be installed.
bool RefuseOpenat2()
{
    // The program loads the system call number and compares it with openat2. On a match it runs
    // the next instruction, which answers ENOSYS; otherwise it skips one and allows the call.
    sock_filter program[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_openat2, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (ENOSYS & SECCOMP_RET_DATA)),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    sock_fprog filter{.len = sizeof program / sizeof program[0], .filter = program};
    // Without this flag the kernel lets only a privileged process install a filter. An installed
    // filter cannot be removed, so the function belongs in a child process that ends soon after.
    if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) return false;
    if (syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, 0, &filter) != 0) return false;
    // A real call proves that the filter works: a read-only open of "." would otherwise succeed on
    // a kernel that has openat2.
    open_how how{};
    return syscall(SYS_openat2, AT_FDCWD, ".", &how, sizeof how) < 0 && errno == ENOSYS;
}

}  // namespace

TEST_F(FileSandbox, NamesMapIntoTheSaveAreaAndTheGameFolder)
{
    std::filesystem::current_path(game);
    EXPECT_EQ(Bundle("data\\level1.bin"), (game / "data/level1.bin").string());
    EXPECT_EQ(Save("data\\level1.bin"), (saveArea / "data/level1.bin").string());
    EXPECT_EQ(Save((saveArea / "x").c_str()), (saveArea / "x").string()) << "an absolute path in the save area";
    EXPECT_EQ(Save("../x"), "(refused)");
    EXPECT_EQ(Bundle("../x"), "(refused)");
    // With bit 28 set, the name refused just above resolves to a path outside the save area. The
    // flags go back to 0 so that the checks below run with the sandbox on.
    LoadedGameHeader.optionFlags = uint64_t{1} << 28;
    EXPECT_EQ(Save("../x"), (root / "x").string()) << "the sandbox switch";
    LoadedGameHeader.optionFlags = 0;
    EXPECT_EQ(Save(""), "(refused)");
    EXPECT_EQ(Save(nullptr), "(refused)");
    EXPECT_EQ(Bundle(nullptr), "(refused)");
    // Eight bytes cannot hold the absolute path. The caller gets an empty text rather than a
    // cut-off path, which could name some other file.
    char tiny[8];
    EXPECT_EQ(File_ResolveSavePath(tiny, sizeof tiny, "x"), -1) << "longer than the caller's room";
    EXPECT_STREQ(tiny, "");
}

TEST_F(FileSandbox, TheSaveAreaInsideTheWorkingFolderKeepsItsPaths)
{
    // An absolute path already in its own root must come back unchanged, even when it also lies
    // inside the working folder and could be taken for a path relative to that.
    for (const std::filesystem::path& working : {data, std::filesystem::path("/")}) {
        std::filesystem::current_path(working);
        EXPECT_EQ(Save((saveArea / "f").c_str()), (saveArea / "f").string()) << working;
        EXPECT_EQ(Bundle((game / "f").c_str()), (game / "f").string()) << working;
    }
    std::filesystem::current_path("/");
    // With "/" as the working folder, every absolute path lies inside it. The part after the slash
    // is placed under the save area, so the system's own file is not reached.
    EXPECT_EQ(Save("/etc/passwd"), (saveArea / "etc/passwd").string()) << "inside the working folder /";
}

TEST_F(FileSandbox, TraversalNamesAreRefusedOrStayInsideTheirRoot)
{
    // The neighbours begin with the same text as the real roots, so they would pass a plain prefix
    // comparison.
    const std::string saveNeighbour = saveArea.string() + "-evil/x";
    const std::string gameNeighbour = game.string() + "2/x";
    const std::string longName(2048, 'a');
    // One character more than the 255 bytes that Linux file systems usually allow for a single
    // component.
    const std::string longPart = std::string(256, 'b') + "/x";
    const char* corpus[] = {
        "../x", "../../etc/passwd", "a/../../x", "./../x", "a/./../../x", "..\\x", "a\\..\\..\\x", "..", ".",
        "/etc/passwd", "//etc/passwd", "/./etc/passwd", "\\\\?\\C:\\x", "\\\\server\\share\\x", "C:\\Windows\\x",
        saveNeighbour.c_str(), gameNeighbour.c_str(), "%2e%2e/x", "..%2fx", "\xC0\xAF", "\xE0\x80\xAF",
        "\xC0\xAE\xC0\xAE/x", "\xED\xA0\x80", "\xEF\xBC\x8F" "x", "\xE2\x88\x95" "x", longName.c_str(),
        longPart.c_str(), "",
    };
    // A name may be refused, give the root itself or give a path inside it. The write's result is
    // ignored because some of these names are valid; the checks after the loop look for files that
    // landed elsewhere.
    for (const char* name : corpus) {
        const std::string save = Save(name);
        const std::string bundle = Bundle(name);
        EXPECT_TRUE(save == "(refused)" || save == saveArea.string() || Inside(saveArea, save)) << name << " -> " << save;
        EXPECT_TRUE(bundle == "(refused)" || bundle == game.string() || Inside(game, bundle)) << name << " -> " << bundle;
        File_WriteSaveFile(name, "x", 1);
    }
    EXPECT_EQ(Tree(root / "game"), std::vector<std::string>{}) << "nothing written beside the game";
    EXPECT_FALSE(std::filesystem::exists(root / "data" / "Proj-evil"));
    EXPECT_FALSE(std::filesystem::exists(root / "x"));
    // Percent signs are ordinary characters here, so "%2e%2e" is a folder name and not a step up.
    // The fullwidth solidus is valid UTF-8 and is kept too, while the overlong slash is not valid
    // and is refused.
    EXPECT_EQ(Save("%2e%2e/x"), (saveArea / "%2e%2e/x").string()) << "nothing is decoded";
    EXPECT_EQ(Save("\xEF\xBC\x8Fx"), (saveArea / "\xEF\xBC\x8Fx").string()) << "a fullwidth solidus is a character";
    EXPECT_EQ(Save("\xC0\xAF"), "(refused)") << "an overlong '/'";
}

TEST_F(FileSandbox, LinksCannotLeadOutOfTheSaveArea)
{
    const std::filesystem::path outside = root / "outside";
    WriteFile(outside / "secret", "secret");
    WriteFile(saveArea / "real" / "f", "inside");
    std::filesystem::create_symlink(outside / "secret", saveArea / "file-link");
    std::filesystem::create_directory_symlink(outside, saveArea / "folder-link");
    // Going through "up" leaves the save area and comes back, so "up/Proj/real/f" is refused
    // although the file it ends at lies inside.
    std::filesystem::create_directory_symlink("..", saveArea / "up");
    std::filesystem::create_directory_symlink("real", saveArea / "alias");
    uint64_t size = 0;
    for (const char* name : {"file-link", "folder-link/secret", "up/Proj/real/f"}) {
        EXPECT_EQ(File_ReadSaveFile(name, &size), nullptr) << name;
        EXPECT_FALSE(File_ExistsInSaveArea(name)) << name;
    }
    EXPECT_FALSE(File_WriteSaveFile("folder-link/new", "x", 1));
    EXPECT_FALSE(File_WriteSaveFile("file-link", "x", 1));
    EXPECT_TRUE(std::filesystem::is_symlink(saveArea / "file-link")) << "the link is not replaced";
    // Together these show that the outside file was not changed and that no new one was made next
    // to it.
    EXPECT_EQ(ReadFile(outside / "secret"), "secret");
    EXPECT_EQ(Tree(outside), std::vector<std::string>{"secret"});
    uint8_t* inside = File_ReadSaveFile("alias/f", &size);
    ASSERT_NE(inside, nullptr) << "a link that stays inside works";
    EXPECT_EQ(std::string(reinterpret_cast<char*>(inside), size), "inside");
    MemoryManager_Free(inside);

    // A folder the resolver passed that is now a link to the outside.
    std::filesystem::remove_all(saveArea / "real");
    // The name "real" was an ordinary folder when it was read through "alias" above, so the link
    // check has to hold at each open and cannot rest on an earlier answer.
    std::filesystem::create_directory_symlink(outside, saveArea / "real");
    EXPECT_EQ(File_ReadSaveFile("real/secret", &size), nullptr);
}

// A link's name is never written: neither through the link nor over it, wherever it leads.
TEST_F(FileSandbox, AWholeFileWriteLeavesALinkAndItsTargetAlone)
{
    WriteFile(saveArea / "slots" / "1.dat", "first");
    std::filesystem::create_symlink("slots/1.dat", saveArea / "current.dat");
    // The target does not exist, so a write that followed this link would create it.
    std::filesystem::create_symlink("slots/missing.dat", saveArea / "dangling.dat");
    for (const char* name : {"current.dat", "dangling.dat"}) {
        EXPECT_FALSE(File_WriteSaveFile(name, "new", 3)) << name;
        EXPECT_TRUE(std::filesystem::is_symlink(saveArea / name)) << name;
    }
    EXPECT_EQ(ReadFile(saveArea / "slots" / "1.dat"), "first");
    EXPECT_FALSE(std::filesystem::exists(saveArea / "slots" / "missing.dat"));
    // The four entries are the slots folder, 1.dat and the two links.
    EXPECT_EQ(Tree(saveArea).size(), 4u) << "no temporary file is left";
}

// Without openat2 the files are reached one folder at a time, and links still cannot lead out;
// files and folders inside are read and written as before.
TEST_F(FileSandbox, WithoutOpenat2LinksStillCannotLeadOut)
{
    // This style runs the test again from its start in a new process, so the filter is gone when
    // that child ends and later tests keep openat2.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const std::filesystem::path outside = root / "outside";
    WriteFile(outside / "secret", "secret");
    WriteFile(saveArea / "real" / "f", "inside");
    std::filesystem::create_symlink(outside / "secret", saveArea / "file-link");
    std::filesystem::create_directory_symlink(outside, saveArea / "folder-link");
    std::filesystem::create_directory_symlink("..", saveArea / "up");
    // Gives the first failure as a text, or an empty text when all steps pass. The filter goes in
    // first so that each file call after it has to work without openat2.
    auto readsAndWrites = [&] {
        if (!RefuseOpenat2()) return "the openat2 filter could not be installed";
        uint64_t size = 0;
        for (const char* name : {"file-link", "folder-link/secret", "up/Proj/real/f"})
            if (File_ReadSaveFile(name, &size) != nullptr) return "a link led out";
        // The results of these two writes do not matter here; the check below judges them by what
        // is in the outside folder.
        File_WriteSaveFile("folder-link/new", "x", 1);
        File_WriteSaveFile("file-link", "x", 1);
        if (Tree(outside) != std::vector<std::string>{"secret"} || ReadFile(outside / "secret") != "secret")
            return "a write went out";
        // The folder "deeper" does not exist yet, so this also covers making folders on the way
        // without openat2.
        if (!File_WriteSaveFile("real/deeper/g", "y", 1) || ReadFile(saveArea / "real" / "deeper" / "g") != "y")
            return "a write inside failed";
        uint8_t* inside = File_ReadSaveFile("real/f", &size);
        const bool read = inside != nullptr && std::string(reinterpret_cast<char*>(inside), size) == "inside";
        MemoryManager_Free(inside);
        return read ? "" : "a read inside failed";
    };
    EXPECT_EXIT(
        {
            const std::string failure = readsAndWrites();
            std::fputs(failure.c_str(), stderr);
            std::exit(failure.empty() ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

TEST_F(FileSandbox, WhitelistsMatchWholeComponentsAndExactNames)
{
    const std::string allowed = (root / "allowed").string();
    // An entry added with true covers what lies below that folder, and one added with false covers
    // exactly one path. The "2/x" case shares the folder's text but not its last component, so it
    // is not covered.
    FileWhitelist_Add(FileWhitelist_Write, allowed.c_str(), true);
    FileWhitelist_Add(FileWhitelist_Read, (root / "one.txt").c_str(), false);
    EXPECT_TRUE(FileWhitelist_Allows(FileWhitelist_Write, (allowed + "/x").c_str()));
    EXPECT_FALSE(FileWhitelist_Allows(FileWhitelist_Write, (allowed + "2/x").c_str()));
    EXPECT_FALSE(FileWhitelist_Allows(FileWhitelist_Write, (root / "Allowed/x").c_str()));
    // The literal is split because "e" is a hex digit and would otherwise be read as part of the
    // escape before it.
    EXPECT_FALSE(FileWhitelist_Allows(FileWhitelist_Write, (allowed + "\xC0\xAF" "evil").c_str()));
    EXPECT_TRUE(FileWhitelist_Allows(FileWhitelist_Read, (root / "one.txt").c_str()));
    EXPECT_FALSE(FileWhitelist_Allows(FileWhitelist_Read, (root / "ONE.TXT").c_str())) << "names are case-sensitive";
    // A whitelisted absolute path resolves to itself rather than to a place under the save area.
    // After the lists are cleared the same path is refused, so the entry alone had allowed it.
    EXPECT_EQ(Save((allowed + "/x").c_str()), allowed + "/x");
    EXPECT_TRUE(File_WriteSaveFile((allowed + "/x").c_str(), "ok", 2));
    EXPECT_EQ(ReadFile(allowed + "/x"), "ok");
    FileWhitelist_ClearAll();
    EXPECT_EQ(Save((allowed + "/x").c_str()), "(refused)") << "a new game starts without entries";
}

TEST_F(FileSandbox, OnlyRegularFilesAreReadAndNothingBlocks)
{
    WriteFile(work / "empty", "");
    std::filesystem::create_directory(work / "folder");
    // Opening a fifo for reading normally waits for a writer. There is none here, so a blocking
    // open would hang the test.
    ASSERT_EQ(mkfifo((work / "fifo").c_str(), 0600), 0);
    // Starts at 7 so that the 0 below shows the size was written. An empty file gives a buffer
    // holding just a zero byte, which keeps it apart from a failed read, whose result is null.
    uint64_t size = 7;
    uint8_t* empty = File_ReadWhole((work / "empty").c_str(), 100, &size);
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(size, 0u);
    EXPECT_EQ(empty[0], 0);
    MemoryManager_Free(empty);
    EXPECT_EQ(File_ReadWhole((work / "folder").c_str(), 100, &size), nullptr);
    EXPECT_EQ(File_ReadWhole((work / "fifo").c_str(), 100, &size), nullptr);
}

TEST_F(FileSandbox, AFailedWriteKeepsTheOldFile)
{
    ASSERT_TRUE(File_WriteSaveFile("deep/folder/save.dat", "old contents", 12));
    EXPECT_EQ(ReadFile(saveArea / "deep/folder/save.dat"), "old contents") << "folders made on the way";
    rlimit saved{};
    getrlimit(RLIMIT_FSIZE, &saved);
    // Going over the file size limit raises SIGXFSZ, which ends the process by default. When it is
    // ignored, the write fails with an error that the code can handle.
    auto* previous = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    // Only the soft limit is lowered, so it can be raised again without privileges. The 100000
    // bytes below pass 4096, so the write fails partway and not at the start.
    small.rlim_cur = 4096;
    setrlimit(RLIMIT_FSIZE, &small);
    const std::string big(100000, 'n');
    const bool written = File_WriteSaveFile("deep/folder/save.dat", big.data(), static_cast<int64_t>(big.size()));
    // The limit and the signal handler are put back before the expectations, so a failing one
    // cannot leave them changed for later tests.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previous);
    EXPECT_FALSE(written);
    EXPECT_EQ(ReadFile(saveArea / "deep/folder/save.dat"), "old contents");
    EXPECT_EQ(Tree(saveArea / "deep/folder"), std::vector<std::string>{"save.dat"}) << "no temporary file left";
    EXPECT_TRUE(File_DeleteSaveFile("deep/folder/save.dat"));
    EXPECT_FALSE(File_ExistsInSaveArea("deep/folder/save.dat"));
}

TEST_F(FileSandbox, BundleFilesAreReadOnAJobWorker)
{
    WriteFile(game / "page.bin", "pixels");
    JobWorkerPool pool;
    JobWorkerPool_Init(&pool, 1);
    JobWorkerPool_Start(&pool);
    // The pool pointer is global, so the old one is kept and put back before this local pool shuts
    // down.
    JobWorkerPool* savedPool = AssetJobPool;
    AssetJobPool = &pool;
    // One promise per request lets the test wait for the worker's answer, and the waits below also
    // keep these objects alive until their callbacks have used them.
    struct Result {
        std::promise<std::string> text;
    };
    // The callback owns the bytes: it copies them into the text and then frees them. Null bytes
    // mean that the read failed.
    auto deliver = [](uint8_t* bytes, uint64_t size, void* user) {
        static_cast<Result*>(user)->text.set_value(bytes != nullptr ? std::string(reinterpret_cast<char*>(bytes), size)
                                                                    : "(none)");
        MemoryManager_Free(bytes);
    };
    Result found, missing, outside;
    EXPECT_TRUE(File_ReadBundleFileAsync("page.bin", deliver, &found));
    EXPECT_TRUE(File_ReadBundleFileAsync("missing.bin", deliver, &missing));
    // A refused name is still accepted as a request and fails through the callback, just like a
    // missing file. Only the null name is turned down at once; its callback must not run, because
    // setting the promise in "found" twice would throw.
    EXPECT_TRUE(File_ReadBundleFileAsync("../../etc/passwd", deliver, &outside));
    EXPECT_FALSE(File_ReadBundleFileAsync(nullptr, deliver, &found));
    EXPECT_EQ(found.text.get_future().get(), "pixels");
    EXPECT_EQ(missing.text.get_future().get(), "(none)");
    EXPECT_EQ(outside.text.get_future().get(), "(none)");
    AssetJobPool = savedPool;
    JobWorkerPool_Shutdown(&pool);
}
