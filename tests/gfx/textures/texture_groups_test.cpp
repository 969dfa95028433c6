// Texture groups of builder-made data files: the group table, the pages tied to their textures
// whichever of TGIN and TXTR is read second, the default group, lookups and status, and damaged
// chunks.
#include "gfx/textures/texture_data_file.h"

#include "core/data_image/game_data.h"
#include "gfx/textures/texture_groups.h"

#include "data_file_image.h"

#include <gtest/gtest.h>

namespace {

class TextureGroupTable : public testing::Test {
protected:
    // Taking id 0 first keeps page numbers and texture ids apart.
    void SetUp() override { GR_Texture_CreateFromData(1, 1, reinterpret_cast<const uint8_t*>("\xFF\xFF\xFF\xFF"), 4); }

    void TearDown() override
    {
        TextureGroup_Clear();
        GR_Texture_FreeAll();
        GameData_Free();
    }

    // Pages 0 and 1 in the file, page 2 in a file of its own; the default group holds page 0, the
    // dynamic "level" group pages 1 and 2 and sprite 0, "empty" nothing.
    static datafile::Game GroupedGame()
    {
        datafile::Game game = datafile::MinimalGame();
        game.texturePages = {SolidPage(4, 4, 0xFF0000FF), SolidPage(4, 4, 0xFF00FF00),
                             datafile::TexturePage{.width = 8, .height = 8, .groupPage = 1}};
        game.textureGroups = {
            {.name = "__KW__default", .textures = {0}},
            {.name = "level", .directory = "levels", .extension = ".png", .loadType = 1, .textures = {1, 2}, .sprites = {0}},
            {.name = "empty", .loadType = 1},
        };
        return game;
    }

    // The id of the texture made for page `page`.
    static int32_t PageTexture(int32_t page)
    {
        for (int32_t id = 0; id < GR_TextureCount; ++id) {
            const TextureEntry* entry = GR_Texture_GetEntry(id);
            if (entry != nullptr && entry->pageIndex == page) return id;
        }
        return -1;
    }

    // Loads the image, expecting failure; the console text.
    static std::string FailedLoad(const Image& bytes)
    {
        auto* image = static_cast<uint8_t*>(MM_Alloc(bytes.size(), false));
        std::memcpy(image, bytes.data(), bytes.size());
        testing::internal::CaptureStdout();
        const bool loaded = GameData_LoadHeader(image, uint32_t(bytes.size())) && LoadGameData();
        const std::string console = testing::internal::GetCapturedStdout();
        EXPECT_FALSE(loaded);
        return console;
    }

    void ExpectTied() const
    {
        ASSERT_EQ(TextureGroups.size(), 3u);
        EXPECT_EQ(TextureGroups[1].textures, (std::vector<int32_t>{PageTexture(1), PageTexture(2)}));
        EXPECT_EQ(GR_Texture_GetEntry(PageTexture(0))->group, 0);
        EXPECT_TRUE(GR_Texture_GetEntry(PageTexture(0))->inDefaultGroup);
        EXPECT_EQ(GR_Texture_GetEntry(PageTexture(2))->group, 1);
        EXPECT_FALSE(GR_Texture_GetEntry(PageTexture(2))->inDefaultGroup);
    }
};

}  // namespace

TEST_F(TextureGroupTable, GroupsOfTheDataFileNameTheirTextures)
{
    ASSERT_TRUE(LoadTextureGame(GroupedGame()));
    ExpectTied();
    const TextureGroup& level = TextureGroups[1];
    EXPECT_EQ(level.directory, "levels");
    EXPECT_EQ(level.extension, ".png");
    EXPECT_EQ(level.sprites, std::vector<int32_t>{0});
    EXPECT_TRUE(TextureGroups[0].loaded);
    EXPECT_FALSE(level.loaded);

    int32_t index = -1;
    EXPECT_EQ(TextureGroup_Find("level", &index), &TextureGroups[1]);
    EXPECT_EQ(index, 1);
    for (const char* missing : {"lev", "LEVEL", static_cast<const char*>(nullptr)}) {
        index = -7;
        EXPECT_EQ(TextureGroup_Find(missing, &index), nullptr);
        EXPECT_EQ(index, -7);
    }
    EXPECT_EQ(TextureGroup_FindByTexture(PageTexture(2)), &TextureGroups[1]);
    EXPECT_EQ(TextureGroup_FindByTexture(9999), nullptr);
}

TEST_F(TextureGroupTable, TheChunkReadSecondTiesThePages)
{
    const Image bytes = datafile::WriteDataFile(GroupedGame());
    ASSERT_TRUE(LoadTextureGame(GroupedGame()));
    // TXTR has been read: TGIN read again now ties the pages itself, as it must when it comes last.
    DataImageReader reader(GameData.image, GameData.size, ReaderChunkOf(bytes, "TGIN"));
    TextureGroup_LoadChunk(reader);
    ExpectTied();
}

TEST_F(TextureGroupTable, StatusFollowsTheTextures)
{
    ASSERT_TRUE(LoadTextureGame(GroupedGame()));
    for (int32_t index : {0, 1, 2}) TextureGroup_UpdateStatus(index);
    EXPECT_TRUE(TextureGroups[0].loaded);
    EXPECT_FALSE(TextureGroups[1].loaded) << "page 2 has no image yet";
    EXPECT_FALSE(TextureGroups[1].fetched);
    EXPECT_TRUE(TextureGroups[2].loaded) << "an empty group counts as loaded";
    EXPECT_TRUE(TextureGroups[2].fetched);
    GR_Texture_GetEntry(PageTexture(1))->loadError = -1;
    TextureGroup_UpdateStatus(1);
    EXPECT_TRUE(TextureGroups[1].error);
    TextureGroup_UpdateStatus(3);  // outside the table: nothing
}

TEST_F(TextureGroupTable, APageOutsideTheFileNamesNoTexture)
{
    datafile::Game game = GroupedGame();
    Image bytes = datafile::WriteDataFile(game);
    // The texture list of "level" names pages 1 and 2; make the second 77.
    const uint32_t data = ChunkOf(bytes, "TGIN").data;
    const uint32_t list = GetU32(bytes, ItemOf(bytes, data + 4, 1) + 16);
    PutU32(bytes, list + 8, 77);
    auto* image = static_cast<uint8_t*>(MM_Alloc(bytes.size(), false));
    std::memcpy(image, bytes.data(), bytes.size());
    testing::internal::CaptureStdout();
    ASSERT_TRUE(GameData_LoadHeader(image, uint32_t(bytes.size())) && LoadGameData());
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(TextureGroups[1].textures, (std::vector<int32_t>{PageTexture(1), -1}));
}

TEST_F(TextureGroupTable, DamagedChunksFailTheLoadAndLaterVersionsAreSkipped)
{
    struct Case {
        const char* what;
        uint32_t at;  // from the chunk's data
        uint32_t value;
        const char* printed;  // empty: the load succeeds without groups
    };
    const Case cases[] = {
        {"group count past the chunk", 4, 1000, "group count"},
        {"group record past the chunk", 8, 0xFFFFFF00u, "group offset"},
        {"a later version", 0, 2, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Image bytes = datafile::WriteDataFile(GroupedGame());
        PutU32(bytes, ChunkOf(bytes, "TGIN").data + c.at, c.value);
        if (*c.printed == '\0') {
            auto* image = static_cast<uint8_t*>(MM_Alloc(bytes.size(), false));
            std::memcpy(image, bytes.data(), bytes.size());
            testing::internal::CaptureStdout();
            EXPECT_TRUE(GameData_LoadHeader(image, uint32_t(bytes.size())) && LoadGameData());
            testing::internal::GetCapturedStdout();
            EXPECT_TRUE(TextureGroups.empty());
        } else {
            const std::string printed = FailedLoad(bytes);
            EXPECT_NE(printed.find(c.printed), std::string::npos) << printed;
        }
        TearDown();
    }
}
