// The texture load manager on builder-made games whose dynamic group keeps its pages as PNG files
// beside the game or in the save area: draws and group loads read and decode them on a job worker
// one state per frame, refusals, cancellation and pages that fail, on the recording device.
#include "gfx/textures/texture_data_file.h"

#include "core/data_image/game_data.h"
#include "core/runtime/job_worker.h"
#include "gfx/support/graphics_test_support.h"
#include "gfx/textures/image_decode.h"
#include "gfx/textures/texture_groups.h"
#include "gfx/textures/texture_load_manager.h"
#include "io/sandbox/sandbox_folders.h"
#include "io/sandbox/sandbox_folders_fixture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace {

// Index of "level" in the group list that Game() builds: "__KW__default" comes first and is 0, so
// "level" is 1. Reordering that list means changing this too.
constexpr int32_t kLevelGroup = 1;

// Every test starts with the game loaded, one worker running and both request queues empty. Frames
// never advance by themselves: a test calls TextureLoadManager::Update() for each step and
// WaitWhile() for the worker's share, which lets it look at a request between two steps.
class TextureLoading : public SandboxFolders {
protected:
    void SetUp() override
    {
        SandboxFolders::SetUp();
        GpuDevice* device = nullptr;
        GpuContext* context = nullptr;
        GpuFeatureLevel level = GpuFeatureLevel_11_0;
        ASSERT_EQ(GpuCreateDevice_Recording(nullptr, GpuDriverType_Hardware, &device, &context, &level), GpuResult_Ok);
        graphics_.Start(device, context, level, 64, 32);
        JobWorkerPool_Init(&pool_, 1);
        JobWorkerPool_Start(&pool_);
        // AssetJobPool is a global, while pool_ lives only as long as this test object, so the old
        // pointer is kept for TearDown to put back.
        savedPool_ = AssetJobPool;
        AssetJobPool = &pool_;
        TextureLoadManager::Init();
        // Also checks that the queues really are empty, since the tests compare absolute request
        // counts.
        Drain();
        // Taking id 0 first keeps page numbers and texture ids apart.
        GR_Texture_CreateFromData(1, 1, reinterpret_cast<const uint8_t*>("\xFF\xFF\xFF\xFF"), 4);
        ASSERT_TRUE(LoadTextureGame(Game()));
    }

    void TearDown() override
    {
        // Has to come first: requests that a test left unfinished still need the running worker
        // and the loaded textures to reach their end. A request that never ends fails the test
        // here.
        Drain();
        AssetJobPool = savedPool_;
        JobWorkerPool_Shutdown(&pool_);
        TextureGroup_Clear();
        GR_Texture_FreeAll();
        GameData_Free();
        graphics_.Stop();
        SandboxFolders::TearDown();
    }

    // Page 0 in the data file (default group), shown by sprite 0; pages 1 and 2 of the dynamic
    // group "level" in files of their own.
    static datafile::Game Game()
    {
        datafile::Game game = datafile::MinimalGame();
        // The groupPage number, not the page number, goes into the file name: page 1 is read from
        // level_0.png and page 2 from level_1.png.
        game.texturePages = {SolidPage(4, 4, 0xFF0000FF), datafile::TexturePage{.width = 4, .height = 4, .groupPage = 0},
                             datafile::TexturePage{.width = 4, .height = 4, .groupPage = 1}};
        game.textureGroups = {
            {.name = "__KW__default", .textures = {0}},
            {.name = "level", .directory = "levels", .extension = ".png", .loadType = 1, .textures = {1, 2}},
        };
        // Entry 0 covers the whole of page 0, and the only frame of sprite 0 names this entry.
        // That chain is what lets the sprite lend page 0's texture.
        game.texturePageEntries = {datafile::TexturePageEntry{.sourceWidth = 4, .sourceHeight = 4, .targetWidth = 4,
            .targetHeight = 4, .boundingWidth = 4, .boundingHeight = 4, .page = 0}};
        game.sprites = {datafile::Sprite{.name = "spr_wait", .width = 4, .height = 4, .frames = {0}}};
        return game;
    }

    // An opaque white square. The side tells files apart once loaded: 4 is the size the data file
    // declares, 8 marks a different copy.
    static std::string Png(uint32_t side)
    {
        const std::vector<uint8_t> rgba(size_t(side) * side * 4, 0xFF);
        const std::vector<uint8_t> png = datafile::EncodePng(side, side, rgba);
        return std::string(png.begin(), png.end());
    }

    // Both pages of "level" beside the game, `side` pixels square.
    void WritePages(uint32_t side) const
    {
        WriteFile(game / "levels" / "level_0.png", Png(side));
        WriteFile(game / "levels" / "level_1.png", Png(side));
    }

    static int32_t PageTexture(int32_t page)
    {
        // Searches by page number because ids are shifted: id 0 belongs to the texture made in
        // SetUp, so a page's number is not its texture id. Gives -1 when no entry has the page.
        for (int32_t id = 0; id < GR_TextureCount; ++id) {
            const TextureEntry* entry = GR_Texture_GetEntry(id);
            if (entry != nullptr && entry->pageIndex == page) return id;
        }
        return -1;
    }

    // The id the next texture request will get.
    static int32_t NextTextureRequest() { return TextureLoadManager::NewTextureRequestId() + 1; }

    // Waits, bounded, until the worker has moved the request out of `state`.
    static void WaitWhile(int32_t requestId, int32_t state)
    {
        // At least 1 ms per round, so a stuck worker is given some 20 seconds before the test
        // fails. The assertions here leave only this helper; the calling test runs on.
        for (int i = 0; i < 20000; ++i) {
            const TextureRequest* request = TextureLoadManager::FindTextureRequest(requestId);
            ASSERT_NE(request, nullptr);
            // Any other state ends the wait, a failed or cancelled one included, so callers still
            // check the outcome themselves.
            if (request->state.load() != state) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        FAIL() << "the worker never answered request " << requestId;
    }

    // Steps frames until both queues are empty, giving the worker time between them.
    static void Drain()
    {
        // Swallows the lines that Update() prints. GoogleTest allows one stdout capture at a time,
        // so a caller must finish its own before draining.
        testing::internal::CaptureStdout();
        for (int i = 0; i < 20000 && TextureLoadManager::TextureRequestCount() + TextureLoadManager::GroupRequestCount() > 0; ++i) {
            TextureLoadManager::Update();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(TextureLoadManager::TextureRequestCount() + TextureLoadManager::GroupRequestCount(), 0);
    }

    GraphicsDevice graphics_;
    JobWorkerPool pool_;
    JobWorkerPool* savedPool_ = nullptr;
};

}  // namespace

TEST_F(TextureLoading, ADrawnPageIsReadAndDecodedOnTheWorkerAndExistsAtTheThirdStep)
{
    WritePages(4);
    const int32_t id = PageTexture(1);
    // Asking uses up an id itself, so this must stand directly before the call that makes the
    // request; another request in between would take the predicted id.
    const int32_t request = NextTextureRequest();
    EXPECT_FALSE(GR_Texture_EnsureLoaded(id, false, false, false, false));
    // The second draw finds the request of the first and adds none, hence the count of 1 below.
    EXPECT_FALSE(GR_Texture_EnsureLoaded(id, false, false, false, false));
    EXPECT_EQ(TextureLoadManager::TextureRequestCount(), 1);

    // The first step hands the read to the worker, the second the decoding, and the third makes
    // the texture. Without the waits an Update() could come before the worker's answer, and three
    // steps would not be enough.
    TextureLoadManager::Update();
    WaitWhile(request, TextureRequest_Reading);
    TextureLoadManager::Update();
    WaitWhile(request, TextureRequest_Decoding);
    // Decoding alone makes no texture; that is left to the next Update() on this thread.
    EXPECT_EQ(GR_Texture_GetEntry(id)->native, nullptr);
    testing::internal::CaptureStdout();
    TextureLoadManager::Update();
    // The same number in decimal and hexadecimal: 0x5c is 5 * 16 + 12 = 92.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Loaded texture - levels/level_0.png - 92(0000005c)\n");

    const TextureEntry* entry = GR_Texture_GetEntry(id);
    ASSERT_NE(entry, nullptr);
    EXPECT_NE(entry->native, nullptr);
    EXPECT_FALSE(entry->borrowed);
    EXPECT_EQ(entry->width, 4);
    EXPECT_TRUE(GR_Texture_EnsureLoaded(id, false, false, false, false));
}

TEST_F(TextureLoading, AGroupLoadedTwiceMakesOneRequestAndReportsLoadingThenFetchedThenUnloads)
{
    WritePages(4);
    EXPECT_EQ(TextureGroup_GetStatus(kLevelGroup), 0);
    // False means only that the group is not ready yet. That the load was accepted shows in the
    // counts: one group request, and one texture request for each of its two pages.
    EXPECT_FALSE(TextureLoadManager::LoadGroup(kLevelGroup, true, true));
    EXPECT_FALSE(TextureLoadManager::LoadGroup(kLevelGroup, true, true));
    EXPECT_EQ(TextureLoadManager::GroupRequestCount(), 1);
    EXPECT_EQ(TextureLoadManager::TextureRequestCount(), 2);
    EXPECT_EQ(TextureGroup_GetStatus(kLevelGroup), 1);

    Drain();
    // The status goes from 0 through 1 while requests are queued to 3 once both pages have
    // textures, and unloading takes it back to 0.
    EXPECT_EQ(TextureGroup_GetStatus(kLevelGroup), 3);
    EXPECT_TRUE(GR_Texture_EnsureLoaded(PageTexture(2), false, false, false, true));

    EXPECT_TRUE(TextureLoadManager::UnloadGroup(kLevelGroup));
    EXPECT_EQ(TextureGroup_GetStatus(kLevelGroup), 0);
    for (int32_t page : {1, 2}) {
        const TextureEntry* entry = GR_Texture_GetEntry(PageTexture(page));
        ASSERT_NE(entry, nullptr) << "a page keeps its slot";
        EXPECT_EQ(entry->native, nullptr);
    }
}

TEST_F(TextureLoading, GroupsThatCannotLoadOrUnloadAnswerFalseWithTheirLine)
{
    struct Case {
        bool load;
        int32_t group;
        std::string line;
    };
    // The default group is loaded from the start; asked without fetching it needs nothing.
    const Case cases[] = {
        {true, 0, ""},
        {false, 0, "TextureLoadManager::UnloadGroup(): Texture group __KW__default is in WAD and can't be unloaded\n"},
        {true, 7, "TextureLoadManager::LoadGroup(): Texture group with index 7 not found\n"},
        {false, -1, "TextureLoadManager::UnloadGroup(): Texture group with index -1 not found\n"},
    };
    for (const Case& c : cases) {
        testing::internal::CaptureStdout();
        // LoadGroup answers false for a group that needs nothing as well as for one that does not
        // exist, so the printed line is what separates the cases. Indices 7 and -1 lie on either
        // side of the two-group table.
        const bool done = c.load ? TextureLoadManager::LoadGroup(c.group, false, true) : TextureLoadManager::UnloadGroup(c.group);
        EXPECT_FALSE(done) << c.group;
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.line);
        EXPECT_EQ(TextureLoadManager::GroupRequestCount(), 0);
    }
}

TEST_F(TextureLoading, APageInTheSaveAreaIsReadBeforeTheOneBesideTheGame)
{
    WritePages(4);
    WriteFile(std::filesystem::path(GetSavePrePend()) / "levels" / "level_0.png", Png(8));
    const int32_t id = PageTexture(1);
    testing::internal::CaptureStdout();
    // With the fourth argument true the page is loaded within the call: no Update() is needed and
    // no request stays behind.
    EXPECT_TRUE(GR_Texture_EnsureLoaded(id, false, false, true, false));
    testing::internal::GetCapturedStdout();
    // The save area's copy is 8 pixels wide and the one beside the game 4, so the width shows
    // which was read. It also replaces the declared width of 4.
    EXPECT_EQ(GR_Texture_GetEntry(id)->width, 8);
    EXPECT_EQ(TextureLoadManager::TextureRequestCount(), 0);
}

TEST_F(TextureLoading, PagesThatCannotBeReadOrDecodedEndTheGroupInError)
{
    struct Case {
        const char* name;
        bool writeBrokenPage;
    };
    for (const Case c : {Case{"undecodable", true}, Case{"missing", false}}) {
        // Clears the broken level_0.png of the first round, which would otherwise still be there
        // in the "missing" round.
        std::filesystem::remove_all(game / "levels");
        WriteFile(game / "levels" / "level_1.png", Png(4));
        // This file can be read, so the failure comes from decoding; in the other round the read
        // itself fails.
        if (c.writeBrokenPage) WriteFile(game / "levels" / "level_0.png", "\x89PNG not an image");
        EXPECT_FALSE(TextureLoadManager::LoadGroup(kLevelGroup, true, true));
        Drain();
        EXPECT_TRUE(TextureGroups[kLevelGroup].error) << c.name;
        EXPECT_EQ(GR_Texture_GetEntry(PageTexture(1))->loadError, -1) << c.name;
        EXPECT_EQ(GR_Texture_GetEntry(PageTexture(1))->native, nullptr) << c.name;
        // One failed page marks the whole group, yet the other page still gets its texture.
        EXPECT_NE(GR_Texture_GetEntry(PageTexture(2))->native, nullptr) << c.name;
        TextureLoadManager::UnloadGroup(kLevelGroup);
        // Reset by hand so that the -1 checked in the next round must come from that round's own
        // failure.
        GR_Texture_GetEntry(PageTexture(1))->loadError = 0;
    }
}

TEST_F(TextureLoading, AReadCancelledWhileOnTheWorkerEndsWithoutATexture)
{
    WritePages(4);
    const int32_t id = PageTexture(1);
    const int32_t request = NextTextureRequest();
    EXPECT_FALSE(GR_Texture_EnsureLoaded(id, false, false, false, false));
    TextureLoadManager::Update();
    // The worker already has the read, so the request is not dropped at once: it stays findable
    // until a later Update() marks it cancelled, with no file data left on it.
    TextureLoadManager::CancelTexture(id, false);
    WaitWhile(request, TextureRequest_Reading);
    TextureLoadManager::Update();
    EXPECT_EQ(TextureLoadManager::FindTextureRequest(request)->state.load(), TextureRequest_Cancelled);
    EXPECT_EQ(TextureLoadManager::FindTextureRequest(request)->data.load(), nullptr);
    Drain();
    EXPECT_EQ(GR_Texture_GetEntry(id)->native, nullptr);
}

TEST_F(TextureLoading, WithImplicitLoadingOffOnlyTheDefaultGroupIsRequested)
{
    // Shared by all tests, so it is set back at the end. The checks between are EXPECTs, since a
    // failing ASSERT would return before that.
    TextureLoadManager::implicitLoading = false;
    EXPECT_FALSE(GR_Texture_EnsureLoaded(PageTexture(1), false, false, false, true));
    EXPECT_EQ(TextureLoadManager::GroupRequestCount() + TextureLoadManager::TextureRequestCount(), 0);
    EXPECT_TRUE(GR_Texture_EnsureLoaded(PageTexture(0), false, false, false, true));
    TextureLoadManager::implicitLoading = true;
}

TEST_F(TextureLoading, PageFilesAreNamedForTheirGroupAndPage)
{
    // Without a directory the name has no "levels/" in front. The runtime texture belongs to no
    // group, so its name is built from its page index alone.
    TextureGroups[kLevelGroup].directory.clear();
    const int32_t runtime = GR_Texture_CreateFromData(1, 1, reinterpret_cast<const uint8_t*>("\xFF\xFF\xFF\xFF"), 4);
    GR_Texture_GetEntry(runtime)->pageIndex = 12;
    EXPECT_EQ(TextureGroup_PageFileName(PageTexture(2)), "level_1.png");
    EXPECT_EQ(TextureGroup_PageFileName(runtime), "texture_12.kwtex");
    GR_Texture_GetEntry(runtime)->pageIndex = -1;
}

TEST_F(TextureLoading, APageStillLoadingBorrowsTheDefaultSpritesFirstFrame)
{
    const int32_t id = PageTexture(1);
    EXPECT_EQ(GR_Texture_Get(id, false, false, false, false), nullptr) << "no lender yet";
    TextureLoadManager::defaultSprite = 0;
    const TextureEntry* entry = GR_Texture_Get(id, false, false, false, false);
    // Set back before the ASSERT, whose early return would otherwise leave the lender in place for
    // later tests.
    TextureLoadManager::defaultSprite = -1;
    ASSERT_NE(entry, nullptr);
    EXPECT_TRUE(entry->borrowed);
    EXPECT_EQ(entry->native, GR_Texture_GetEntry(PageTexture(0))->native);
    // A borrowed texture does not count as loaded; the page's own request goes on.
    EXPECT_FALSE(GR_Texture_EnsureLoaded(id, false, false, false, false));
}
