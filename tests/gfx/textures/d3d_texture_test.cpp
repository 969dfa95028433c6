// Texture records on the recording back end: lazy GPU creation, the CPU mip chain, rebuilding
// for another mip setting, flushing, the texture scale, pixel copies and freeing.
#include "gfx/support/graphics_test_support.h"

#include "datafile/png.h"
#include "gfx/textures/d3d_texture.h"
#include "gfx/textures/image_decode.h"
#include "gfx/textures/render_target_stack.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <numeric>
#include <random>
#include <string>
#include <vector>

namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// Fixture whose tests read what the recording back end logged: Created and Lines pick lines out of
// the log, to be compared with the sizes, level counts and upload boxes a test expects. A record
// from an image has no GPU texture until it is bound or prefetched, so a test does one of these
// before it looks for a creation. Records go through Keep into made_ and encoded images into
// images_, which outlives the records because TearDown frees them before the fixture's members are
// destroyed.
class TextureRecords : public RecordingGraphics {
protected:
    void TearDown() override
    {
        // The stack goes first: D3DTexture_Free refuses a record that is still a colour target of
        // it, so freeing before the reset would leave that record behind.
        RenderTargetStack_Reset();
        for (D3DTexture*& record : made_) D3DTexture_Free(record);
        // The scale is a global that a test may have raised; left at 2, it would shrink the
        // scalable textures of the tests after it.
        GR_Image_TextureScale = 1;
        RecordingGraphics::TearDown();
    }

    // Hands the record back so that a creation call can be wrapped in place. A record given to
    // Keep must not be freed by the test as well, since TearDown frees all of made_.
    D3DTexture* Keep(D3DTexture* record)
    {
        made_.push_back(record);
        return record;
    }

    D3DTexture* FromPng(uint16_t width, uint16_t height, bool scalable)
    {
        std::vector<uint8_t> rgba(size_t(width) * height * 4, 0x80);
        // When images_ grows, its inner vectors are moved and keep their buffers, so the data
        // pointers given to earlier records still hold. The reference taken on the next line is
        // good only until the next push.
        images_.push_back(datafile::EncodePng(width, height, rgba));
        const std::vector<uint8_t>& png = images_.back();
        D3DTextureInfo info{};
        D3DTexture* record = D3DTexture_CreateFromImage(png.data(), uint32_t(png.size()), &info, scalable, false);
        EXPECT_EQ(info.width, width);
        EXPECT_EQ(info.bitsPerPixel, 32u);
        return Keep(record);
    }

    // A "fioq" image of `pairs` op pairs, each a pixel one step bluer and a run of 32 more of it.
    D3DTexture* FromFioq(uint16_t width, uint16_t height, size_t pairs)
    {
        // Twelve header bytes: the tag, width and height as 16-bit values with the low byte first,
        // then four zeros. The ops follow from byte 12.
        std::vector<uint8_t> image = {'f', 'i', 'o', 'q', uint8_t(width), uint8_t(width >> 8), uint8_t(height),
            uint8_t(height >> 8), 0, 0, 0, 0};
        // 0x81 adds one to blue; 0x5F is a run whose low five bits hold the length less one, 31 +
        // 1 = 32. A pair thus makes 33 pixels.
        for (size_t i = 0; i < pairs; ++i) image.insert(image.end(), {0x81, 0x5F});
        images_.push_back(image);
        D3DTextureInfo info{};
        return Keep(D3DTexture_CreateFromImage(images_.back().data(), uint32_t(image.size()), &info, true, false));
    }

    // Sets all the stages, so a test may bind to whichever it likes, and then applies the states,
    // as setting them alone only records the wish.
    void SetMipSetting(int32_t setting)
    {
        for (int stage = 0; stage < kTextureStages; ++stage)
            RenderStates.SetSamplerState(stage, SamplerState_MipUse, setting);
        RenderStates.ApplyAll();
    }

    std::vector<D3DTexture*> made_;
    std::vector<std::vector<uint8_t>> images_;
};

TEST_F(TextureRecords, AnImageBecomesAGpuTextureAtItsFirstBindingOnly)
{
    D3DTexture* record = FromPng(8, 4, true);
    EXPECT_EQ(record->width, 8u);
    EXPECT_EQ(record->texture, nullptr);
    EXPECT_THAT(Lines("CreateTexture2D"), IsEmpty());
    SetMipSetting(0);
    // The counter is global and earlier tests may have moved it, so only the difference counts.
    // Binding the same record to the same stage again adds nothing: two calls, one bind.
    uint64_t binds = GR_D3D_TextureBindCount;
    GR_D3D_SetTexture(1, record);
    GR_D3D_SetTexture(1, record);
    EXPECT_EQ(GR_D3D_TextureBindCount, binds + 1);
    EXPECT_THAT(Created("CreateTexture2D"),
        ElementsAre("CreateTexture2D 8x4 levels=1 format=R8G8B8A8_UNorm samples=1 usage=default bind=0x4"));
    EXPECT_NE(record->flags & D3DTextureFlag_Fetched, 0u);
    EXPECT_EQ(GR_D3D_StageTexture(1), record);
}

TEST_F(TextureRecords, MipChainIsMadeOnTheCpuAndRebuiltWhenTheSettingChanges)
{
    D3DTexture* image = FromPng(8, 2, true);
    D3DTexture* target = Keep(D3DTexture_Create(4, 4, 0, D3DTextureCreate_RenderTarget, D3DTextureFormat_RGBA8));
    SetMipSetting(0);
    // Both are first made under setting 0, with a single level. Clearing the log afterwards leaves
    // only what the change of setting causes.
    GR_D3D_SetTexture(0, image);
    GR_D3D_SetTexture(1, target);
    ClearLog();
    SetMipSetting(1);
    GR_D3D_SetTextureEx(0, image, true);
    GR_D3D_SetTextureEx(1, target, true);
    // 8x2, 4x1, 2x1, 1x1; the target keeps what it had.
    EXPECT_THAT(Created("CreateTexture2D"),
        ElementsAre("CreateTexture2D 8x2 levels=4 format=R8G8B8A8_UNorm samples=1 usage=default bind=0x4"));
    std::vector<std::string> uploads = Lines("UpdateSubresource");
    ASSERT_EQ(uploads.size(), 4u);
    // The pitch is the level's width times four bytes: 8 gives 32, 4 gives 16 and 1 gives 4. A
    // side that has reached 1 stays there while the other goes on halving.
    EXPECT_THAT(uploads[0], HasSubstr("level=0 box=0,0,8,2 pitch=32"));
    EXPECT_THAT(uploads[1], HasSubstr("level=1 box=0,0,4,1 pitch=16"));
    EXPECT_THAT(uploads[3], HasSubstr("level=3 box=0,0,1,1 pitch=4"));
    EXPECT_NE(image->gpuFlags & D3DTextureGpu_MipsGenerated, 0u);
    EXPECT_EQ(target->gpuFlags & D3DTextureGpu_MipsAllowed, 0u);
}

TEST_F(TextureRecords, MipSettingTwoOnlyMipsMarkedTexturesAndTheMipCountLimits)
{
    // The third argument limits the levels below the base: 2 gives 16x16, 8x8 and 4x4, hence
    // levels=3, where a full chain down to 1x1 would have five. The unmarked record stays at one
    // level under setting 2.
    D3DTexture* marked = Keep(D3DTexture_Create(16, 16, 2, D3DTextureCreate_MarkForMips, D3DTextureFormat_RGBA8));
    D3DTexture* plain = Keep(D3DTexture_Create(16, 16, 0, 0, D3DTextureFormat_RGBA8));
    SetMipSetting(2);
    GR_D3D_SetTexture(0, marked);
    GR_D3D_SetTexture(1, plain);
    EXPECT_THAT(Created("CreateTexture2D"),
        ElementsAre(HasSubstr("16x16 levels=3 "), HasSubstr("16x16 levels=1 ")));
}

// Without a mip chain a "fioq" image goes up in bands of rows that cover it; one whose stream ends
// part-way is made again as a refused image is: the record's size, without pixels.
TEST_F(TextureRecords, FioqImagesGoUpInBandsAndACutStreamLeavesNoPixels)
{
    SetMipSetting(0);
    D3DTexture* whole = FromFioq(300, 200, 1819);  // 60,027 pixels, the last run clipped
    D3DTexture_Prefetch(whole);
    EXPECT_THAT(Created("CreateTexture2D"), ElementsAre(HasSubstr(" 300x200 levels=1 ")));
    // A row takes 300 * 4 = 1200 bytes, and 65536 / 1200 leaves 54 whole rows. Three bands reach
    // row 162 and the last holds the remaining 38.
    EXPECT_THAT(Lines("UpdateSubresource"),  // 64 KiB bands of 54 rows
        ElementsAre(HasSubstr("level=0 box=0,0,300,54 pitch=1200"), HasSubstr("level=0 box=0,54,300,108 pitch=1200"),
            HasSubstr("level=0 box=0,108,300,162 pitch=1200"), HasSubstr("level=0 box=0,162,300,200 pitch=1200")));
    EXPECT_NE(whole->gpuFlags & D3DTextureGpu_MipsAllowed, 0u);
    ClearLog();
    D3DTexture* cut = FromFioq(300, 200, 1000);  // 33,000 pixels: two bands
    D3DTexture_Prefetch(cut);
    // 33,000 pixels are 110 rows. The bands ending at rows 54 and 108 are complete; the third
    // would need rows up to 162 and fails, so it is not uploaded.
    EXPECT_THAT(Lines("UpdateSubresource"), ElementsAre(HasSubstr("box=0,0,"), HasSubstr("box=0,54,")));
    // The first creation is the one the bands went into, the second its replacement without
    // pixels. The record still ends up with a texture and a view and counts as fetched, but its
    // gpuFlags are cleared.
    EXPECT_THAT(Created("CreateTexture2D"), ElementsAre(HasSubstr(" 300x200 levels=1 "), HasSubstr(" 300x200 levels=1 ")));
    ASSERT_NE(cut->texture, nullptr);
    EXPECT_NE(cut->shaderView, nullptr);
    EXPECT_EQ(cut->gpuFlags, 0u);
    EXPECT_NE(cut->flags & D3DTextureFlag_Fetched, 0u);
}

TEST_F(TextureRecords, FlushReleasesAndTheNextUseRebuildsFromTheKeptSource)
{
    D3DTexture* image = FromPng(4, 4, true);
    D3DTexture* kept = Keep(D3DTexture_Create(4, 4, 0, D3DTextureCreate_KeepOnFlush, D3DTextureFormat_RGBA8));
    D3DTexture_Prefetch(image);
    D3DTexture_Prefetch(kept);
    // With false, a record made with KeepOnFlush holds on to its texture; the later call with true
    // releases that one too.
    GR_Texture_FlushAll(false);
    EXPECT_EQ(image->texture, nullptr);
    EXPECT_EQ(image->flags & D3DTextureFlag_Fetched, 0u);
    EXPECT_NE(kept->texture, nullptr);
    D3DTexture_Prefetch(image);
    EXPECT_NE(image->texture, nullptr);
    GR_Texture_FlushAll(true);
    EXPECT_EQ(kept->texture, nullptr);
}

TEST_F(TextureRecords, TheTextureScaleHalvesOnlyScalablePngTextures)
{
    GR_Image_TextureScale = 2;
    D3DTexture* scalable = FromPng(8, 8, true);
    D3DTexture* fixed = FromPng(8, 8, false);
    D3DTexture_Prefetch(scalable);
    D3DTexture_Prefetch(fixed);
    // Creations are logged in the order of the prefetches: 8 / 2 = 4 a side for the scalable
    // image, full size for the other.
    EXPECT_THAT(Created("CreateTexture2D"), ElementsAre(HasSubstr(" 4x4 "), HasSubstr(" 8x8 ")));
}

TEST_F(TextureRecords, SmallerPixelsRepeatTheirLastColumnAndRow)
{
    D3DTexture* record = Keep(D3DTexture_Create(3, 3, 0, 0, D3DTextureFormat_RGBA8));
    const uint32_t pixels[4] = {1, 2, 3, 4};
    D3DTexture_SetPixels(record, 2, 2, pixels);
    // The source rows 1 2 and 3 4 widen to 1 2 2 and 3 4 4, and the second is repeated as the
    // third row.
    EXPECT_THAT(std::vector<uint32_t>(record->pixels, record->pixels + 9), ElementsAre(1, 2, 2, 3, 4, 4, 3, 4, 4));
}

TEST_F(TextureRecords, UnknownTagsAndShortRawImagesMakeNoRecord)
{
    const uint8_t unknown[16] = {'J', 'U', 'N', 'K'};
    // A 16-byte header, with width at byte 4, height at 8 and the pixel kind at 12, then 2 * 2
    // pixels of four bytes. One byte less and the image is refused.
    uint8_t raw[16 + 4 * 4] = {'R', 'A', 'W', ' ', 2, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0};
    D3DTextureInfo info{};
    EXPECT_EQ(D3DTexture_CreateFromImage(unknown, sizeof unknown, &info, true, false), nullptr);
    EXPECT_EQ(D3DTexture_CreateFromImage(raw, sizeof raw - 1, &info, true, false), nullptr);
    D3DTexture* record = Keep(D3DTexture_CreateFromImage(raw, sizeof raw, &info, true, false));
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(info.width, 2u);
    raw[12] = 1;  // 16 bits per pixel
    D3DTexture* sixteen = Keep(D3DTexture_CreateFromImage(raw, sizeof raw, &info, true, false));
    EXPECT_EQ(sixteen->format, uint32_t(D3DTextureFormat_B5G6R5));
    D3DTexture_Prefetch(sixteen);
    // Two pixels of two bytes make a pitch of 4. The array is now longer than the 16-bit pixels
    // need, which is accepted.
    EXPECT_THAT(Lines("UpdateSubresource"), ElementsAre(HasSubstr("pitch=4")));
}

TEST_F(TextureRecords, AColourTargetOfTheStackIsNeitherSampledNorFreed)
{
    D3DTexture* target = Keep(D3DTexture_Create(4, 4, 0, D3DTextureCreate_RenderTarget, D3DTextureFormat_RGBA8));
    D3DTexture_Prefetch(target);
    RenderTargetStack_Push();
    RenderTargetStack_SetTarget(0, target);
    ::testing::internal::CaptureStdout();
    GR_D3D_SetTexture(2, target);
    // The free gets its own copy of the pointer, so the test can see that a refusal leaves it
    // unchanged. The record stays in made_ and is freed in TearDown, once the stack is reset.
    D3DTexture* copy = target;
    D3DTexture_Free(copy);
    std::string console = ::testing::internal::GetCapturedStdout();
    EXPECT_THAT(console, HasSubstr("Trying to set texture that is also bound as depth buffer - bailing...\n"));
    EXPECT_THAT(console, HasSubstr("Cannot free this surface - call surface_reset_target before calling surface_free\n"));
    EXPECT_EQ(copy, target);
    EXPECT_EQ(GR_D3D_StageTexture(2), nullptr);
}

// The list as its links give it, from its head: each record's previous is the one before it.
std::vector<D3DTexture*> ListThrough(D3DTexture* member, size_t limit)
{
    D3DTexture* head = member;
    while (head->previous != nullptr) head = head->previous;
    std::vector<D3DTexture*> list;
    // Stops after limit + 1 records, so a loop in the next links shows up as a list that is too
    // long instead of an endless walk.
    for (D3DTexture* at = head; at != nullptr && list.size() <= limit; at = at->next) {
        EXPECT_EQ(at->previous, list.empty() ? nullptr : list.back());
        list.push_back(at);
    }
    return list;
}

// The orders in which the records made are freed: positions in the order of making.
std::vector<std::pair<std::string, std::vector<size_t>>> FreeOrders(size_t count)
{
    std::vector<size_t> oldest(count);
    std::iota(oldest.begin(), oldest.end(), size_t(0));
    std::vector<size_t> newest(oldest.rbegin(), oldest.rend());
    std::vector<size_t> middleOut;
    // Steps alternate between the upper and the lower half, moving outwards: for 24 records the
    // order is 12, 11, 13, 10 and so on to 23, 0.
    for (size_t step = 0; step < count; ++step)
        middleOut.push_back(step % 2 == 0 ? count / 2 + step / 2 : count / 2 - 1 - step / 2);
    std::vector<size_t> alternate;
    for (size_t start : {size_t(1), size_t(0)})
        for (size_t i = start; i < count; i += 2) alternate.push_back(i);
    std::vector<std::pair<std::string, std::vector<size_t>>> orders = {
        {"oldest first", oldest}, {"newest first", newest}, {"middle out", middleOut}, {"odd then even", alternate}};
    // Fixed seeds make a failing order repeatable with the same standard library, and the seed is
    // part of the name the assertions print.
    for (uint32_t seed = 1; seed <= 4; ++seed) {
        std::vector<size_t> shuffled = oldest;
        std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(seed));
        orders.emplace_back("shuffled with seed " + std::to_string(seed), shuffled);
    }
    return orders;
}

TEST_F(TextureRecords, RecordsFreedInAnyOrderLeaveTheListWhole)
{
    constexpr size_t kCount = 24;
    D3DTexture* anchor = Keep(D3DTexture_Create(1, 1, 0, 0, D3DTextureFormat_RGBA8));
    // Counts the anchor and whatever else was in the list already, so the checks below need not
    // assume an empty list at the start.
    const size_t others = ListThrough(anchor, 1000).size();
    for (const auto& [name, order] : FreeOrders(kCount)) {
        ASSERT_EQ(order.size(), kCount) << name;
        std::vector<D3DTexture*> made(kCount);
        for (D3DTexture*& record : made) record = D3DTexture_Create(2, 2, 0, 0, D3DTextureFormat_RGBA8);
        std::vector<D3DTexture*> live = made;
        for (size_t step = 0; step < kCount; ++step) {
            D3DTexture* record = made[order[step]];
            // The live list is updated before the free and serves as the model the real list is
            // compared with. The freed pointer stays in made, but each position occurs once in an
            // order, so it is not freed again.
            live.erase(std::find(live.begin(), live.end(), record));
            D3DTexture_Free(record);
            const std::vector<D3DTexture*> list = ListThrough(anchor, others + kCount);
            ASSERT_EQ(list.size(), others + live.size()) << name << ", step " << step;
            // The records still live, newest first, and the anchor after them.
            std::vector<D3DTexture*> ours;
            // Leaves out records that this test did not make, so only the relative order of its
            // own is compared.
            std::copy_if(list.begin(), list.end(), std::back_inserter(ours), [&](D3DTexture* at) {
                return at == anchor || std::find(live.begin(), live.end(), at) != live.end();
            });
            std::vector<D3DTexture*> expected(live.rbegin(), live.rend());
            expected.push_back(anchor);
            ASSERT_EQ(ours, expected) << name << ", step " << step;
        }
        // A walk over the whole list touches only records that live.
        GR_Texture_FlushAll(true);
    }
}

}  // namespace
