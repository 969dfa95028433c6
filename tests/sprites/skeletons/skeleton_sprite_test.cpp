// Skeleton records built from SPRT (single-page and multi-page forms) and from files: complete
// records from the fixture, incomplete ones with the kit's error text from damaged texts and
// page records, and the page table's rules for page textures.
#include "sprites/table/sprite_test_support.h"

#include "datafile/skeleton_fixture.h"
#include "gfx/textures/textured_quads.h"
#include "sprites/skeletons/skeleton_scramble.h"
#include "sprites/skeletons/skeleton_sprite.h"

using datafile::Sprite;

namespace {

// Describes sprites of the skeleton kind, writes them into a data image and checks the records, or
// the load error, that come out. SkeletonSprite fills in one description from a version, the two
// texts and the page records; GameWith and Load turn such descriptions into the sprite table,
// which the tests read through Sprite_GetByIndex. An empty atlas argument selects the fixture's
// atlas, so a sprite with an empty atlas text cannot be described this way.
Sprite SkeletonSprite(uint32_t version, std::string json, std::vector<datafile::SkeletonPage> pages, std::string atlas = {})
{
    return Sprite{.name = "spr_arm", .headerVersion = 2, .kind = 2, .frames = {0, 1}, .skeletonVersion = version,
        .skeletonJson = std::move(json), .skeletonAtlas = atlas.empty() ? datafile::MakeSkeletonFixture().atlas : std::move(atlas),
        .skeletonPages = std::move(pages)};
}

// The record has the size of the fixture's only page, so the atlas and the sprite's entry agree.
const std::vector<datafile::SkeletonPage> OnePage{{.width = 64, .height = 32}};

}  // namespace

TEST_F(SpriteTest, SkeletonRecordsOfBothFormsReadTheFixture)
{
    const std::string json = datafile::MakeSkeletonFixture().json;
    // The expectations are the same for all four versions: the form in which a record is stored
    // must not show in the result.
    for (uint32_t version : {0u, 1u, 2u, 3u}) {
        SCOPED_TRACE(version);
        testing::internal::CaptureStdout();
        Load(GameWith({SkeletonSprite(version, json, OnePage)}));
        // The captured text is fetched before the first ASSERT, which may leave the test; a
        // capture left open would break the next one.
        const std::string printed = testing::internal::GetCapturedStdout();
        const CSprite* sprite = Sprite_GetByIndex(0);
        ASSERT_NE(sprite->skeleton, nullptr);
        EXPECT_TRUE(sprite->skeleton->IsValid()) << sprite->skeleton->ErrorText();
        EXPECT_EQ(printed.find("Spine Error"), std::string::npos);
        EXPECT_EQ(sprite->skeleton->data->animations.size(), 2u);
        EXPECT_EQ(sprite->skeleton->GetPageCount(), 1);
        EXPECT_FALSE(sprite->skeleton->IsPremultiplied());
        // Page 0 draws from the sprite's entry 0, in both forms.
        const auto* page = static_cast<const SkeletonPageTexture*>(sprite->skeleton->atlas->pages[0]->rendererObject);
        // A null here is how a page without a texture looks, so it has to be ruled out before the
        // entry is read.
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(page->entry, sprite->entries[0]);
        EXPECT_EQ(sprite->skeleton->atlas->pages[0]->width, 64);
    }
}

TEST_F(SpriteTest, SkeletonTextsAreUnscrambledIntoCopies)
{
    Load(GameWith({SkeletonSprite(2, datafile::MakeSkeletonFixture().json, OnePage)}));
    const std::string json = datafile::MakeSkeletonFixture().json;
    // Scrambling a copy of the JSON from its first byte gives the bytes that the image should
    // contain.
    std::vector<uint8_t> scrambled(json.begin(), json.end());
    Skeleton_ScrambleText(scrambled.data(), scrambled.size());
    // Were the scrambled text equal to the plain one, finding it in the image would prove nothing.
    ASSERT_NE(std::string(scrambled.begin(), scrambled.end()), json);
    // The data image still holds the scrambled text after the load.
    const auto found = std::search(GameData.image, GameData.image + GameData.size, scrambled.begin(), scrambled.end());
    // Unscrambling in place would have changed these bytes and the search would run to the end.
    EXPECT_NE(found, GameData.image + GameData.size);
}

TEST_F(SpriteTest, DamagedSkeletonTextsLeaveAnIncompleteRecordAndLoadingGoesOn)
{
    const std::string json = datafile::MakeSkeletonFixture().json;
    std::string nan = json;
    // The 7 is the length of the text being replaced, and only its first occurrence changes. The
    // expected error is "finite", not "not JSON", so the parser accepts the word as a number and a
    // later check refuses it.
    nan.replace(nan.find("\"x\": 20"), 7, "\"x\": NaN");
    struct Case {
        const char* name;
        Sprite sprite;
        const char* error;
    } cases[] = {
        {"NaN", SkeletonSprite(2, nan, OnePage), "finite"},
        {"NotJson", SkeletonSprite(1, "{", OnePage), "not JSON"},
        {"BadAtlas", SkeletonSprite(2, json, OnePage, "page.png\nsize: 0,0\n"), "atlas line 2"},
        {"MissingRegion", SkeletonSprite(2, json, OnePage, "arm.png\nsize: 64,32\nupper\n bounds: 0,0,16,16\n"), "region the atlas lacks"},
        // The page before the bad line is complete: its renderer object goes with the failed atlas.
        {"BadLineAfterAPage", SkeletonSprite(2, json, OnePage, "page.png\nsize: 64,32\n\n\x01\n"), "atlas line 4: a control character"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing::internal::CaptureStdout();
        Load(GameWith({c.sprite, Sprite{.name = "spr_after", .width = 4, .height = 4, .frames = {0}}}));
        const std::string printed = testing::internal::GetCapturedStdout();
        const CSprite* sprite = Sprite_GetByIndex(0);
        // A failed record is kept, not dropped, so a non-null skeleton is no sign of success:
        // users have to ask IsValid, and ErrorText keeps the reason.
        ASSERT_NE(sprite->skeleton, nullptr);
        EXPECT_FALSE(sprite->skeleton->IsValid());
        EXPECT_NE(sprite->skeleton->ErrorText().find(c.error), std::string::npos) << sprite->skeleton->ErrorText();
        EXPECT_NE(printed.find("Spine Error Detected: spr_arm - " + sprite->skeleton->ErrorText()), std::string::npos) << printed;
        // The plain sprite stands after the damaged one, so it exists only if loading went on.
        EXPECT_NE(Sprite_GetByIndex(1), nullptr);
    }
}

TEST_F(SpriteTest, PageRecordsPastTheChunkFailTheRead)
{
    // The image is only written here, not loaded, so that its bytes can be changed first.
    Image image = datafile::WriteDataFile(GameWith({SkeletonSprite(2, "{}", OnePage)}));
    // The page count word lies 16 bytes after the skeleton version word; claim many more pages.
    const uint32_t record = ItemOf(image, ReaderChunkOf(image, "SPRT").data, 0);
    // Three little-endian words: 2, 0 and 2. The search starts at the sprite's own record so that
    // equal bytes earlier in the image are not taken for it.
    const uint8_t version[] = {2, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0};
    const auto at = std::search(image.begin() + record, image.end(), std::begin(version), std::end(version));
    ASSERT_NE(at, image.end());
    const size_t count = size_t(at - image.begin()) + 16;
    // Filling the two low bytes turns a count of 1 into 65535, far more records than the chunk has
    // room for.
    image[count] = 0xFF;
    image[count + 1] = 0xFF;
    EXPECT_NE(LoadError(image).find("skeleton page records"), std::string::npos);
}

TEST_F(SpriteTest, PageTexturesFollowTheirRecordsAndEntries)
{
    // The added pages have no regions, so the skeleton still finds its attachments on the first
    // page and the record stays valid.
    const std::string atlas = datafile::MakeSkeletonFixture().atlas + "\nb.png\nsize: 8,8\n\nc.png\nsize: 8,8\n";
    // Two records for three pages: the third shares the last record. A data record without
    // page records gives its pages no texture and never reads a file.
    Load(GameWith({SkeletonSprite(2, datafile::MakeSkeletonFixture().json, {{.width = 64, .height = 32}, {.width = 8, .height = 8}}, atlas),
        SkeletonSprite(3, datafile::MakeSkeletonFixture().json, {}, atlas)}));
    const CSkeletonSprite* skeleton = Sprite_GetByIndex(0)->skeleton;
    ASSERT_TRUE(skeleton->IsValid()) << skeleton->ErrorText();
    ASSERT_EQ(skeleton->GetPageCount(), 3);
    // Reads through the renderer object without a check, so it suits only pages that have one; the
    // bare record below is tested differently.
    const auto Entry = [&](int32_t page) { return static_cast<const SkeletonPageTexture*>(skeleton->atlas->pages[size_t(page)]->rendererObject)->entry; };
    EXPECT_EQ(Entry(0), Sprite_GetByIndex(0)->entries[0]);
    EXPECT_EQ(Entry(1), Sprite_GetByIndex(0)->entries[1]);
    // With two records the last index is 1, so page 2 falls back to record 1 and shares its entry.
    EXPECT_EQ(Entry(2), Entry(1));
    // An index outside 0 to 2, on either side, is answered with page 0.
    EXPECT_EQ(skeleton->GetPageTexture(5), skeleton->GetPageTexture(0));
    EXPECT_EQ(skeleton->GetPageTexture(-1), skeleton->GetPageTexture(0));
    EXPECT_EQ(skeleton->GetPageTexture(1), Sprite_GetByIndex(0)->entries[1]->textureId);
    const CSkeletonSprite* bare = Sprite_GetByIndex(1)->skeleton;
    // Having no page records is not an error: the texts are read as usual, the pages get no
    // renderer object and the texture id is -1.
    ASSERT_TRUE(bare->IsValid()) << bare->ErrorText();
    EXPECT_EQ(bare->atlas->pages[0]->rendererObject, nullptr);
    EXPECT_EQ(bare->GetPageTexture(0), -1);
}
