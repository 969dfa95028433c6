// The texture and texture-group builtins on a builder-made game with a default group in the data
// file and a dynamic group whose pages lie outside it, on the recording device.
#include "shell/asset_builtins/asset_test_support.h"

#include "core/arrays/array_results.h"
#include "core/arrays/ref_dynamic_array.h"
#include "error_capture.h"
#include "gfx/device/debug_overlay.h"
#include "gfx/support/graphics_test_support.h"
#include "gfx/textures/texture_groups.h"
#include "gfx/textures/texture_load_manager.h"
#include "gfx/textures/texture_table.h"
#include "gfx/textures/texture_data_file.h"

namespace {

// Builds a game with one texture group in the data file and one dynamic group, and runs the
// texture builtins against it, checking results, console text and loader state. SetUp starts
// graphics and the load manager before loading the game; TearDown drains the loader's requests
// before stopping graphics. The tests share static state in TextureLoadManager, the debug level,
// the overlay flags and the texture table, so the order of calls within a test matters. Texture
// ids are looked up from page numbers through the table.
class TextureGroupBuiltins : public AssetBuiltinTest {
protected:
    void SetUp() override
    {
        AssetBuiltinTest::SetUp();
        GpuDevice* device = nullptr;
        GpuContext* context = nullptr;
        GpuFeatureLevel level = GpuFeatureLevel_11_0;
        ASSERT_EQ(GpuCreateDevice_Recording(nullptr, GpuDriverType_Hardware, &device, &context, &level), GpuResult_Ok);
        graphics_.Start(device, context, level, 64, 32);
        TextureLoadManager::Init();
        Game game = AssetGame();
        // Page 0 carries its own pixels. Pages 1 and 2 give only a size and their position, 0 and
        // 1, among the pages of the dynamic group.
        game.texturePages = {SolidPage(4, 4, 0xFF0000FF), datafile::TexturePage{.width = 4, .height = 4, .groupPage = 0},
                             datafile::TexturePage{.width = 4, .height = 4, .groupPage = 1}};
        // The textures lists hold page numbers, so the default group owns page 0 and "level" owns
        // pages 1 and 2. "level" names no fonts, which the list test relies on for an empty array.
        game.textureGroups = {
            {.name = "__KW__default", .textures = {0}},
            {.name = "level", .extension = ".png", .loadType = 1, .textures = {1, 2}, .sprites = {1}, .tilesets = {0}},
        };
        LoadGame(game);
    }

    void TearDown() override
    {
        // Group loads can still be queued when a test ends, so the loader is pumped until both
        // counts reach zero. The limit of 100 rounds keeps a request that never finishes from
        // hanging the run.
        for (int i = 0; i < 100 && TextureLoadManager::TextureRequestCount() + TextureLoadManager::GroupRequestCount() > 0; ++i)
            TextureLoadManager::Update();
        // These statics outlive the fixture and are changed by the mode and debug message tests,
        // so they are put back for the next test.
        TextureLoadManager::implicitLoading = true;
        TextureLoadManager::defaultSprite = -1;
        TextureDebugLevel = 0;
        graphics_.Stop();
        AssetBuiltinTest::TearDown();
    }

    std::vector<double> Numbers(const RValue& array)
    {
        std::vector<double> numbers;
        // Elements are read as reals without a look at their kind, so this suits only arrays of
        // numbers.
        for (int32_t i = 0; i < ArrayValueLength(&array); ++i) numbers.push_back(array.array->elements[i].real);
        return numbers;
    }

    // The console text of the call, and its numeric result.
    std::pair<std::string, double> Printed(const char* builtin, std::initializer_list<RValue> arguments)
    {
        // GoogleTest allows one stdout capture at a time, so this must not be called while another
        // capture is open.
        testing::internal::CaptureStdout();
        // The call is made before the return statement because the braces there evaluate the
        // captured text first.
        const double number = Number(builtin, arguments);
        return {testing::internal::GetCapturedStdout(), number};
    }

    static int32_t PageTexture(int32_t page)
    {
        // Finds the id by scanning the table, so that tests need not assume ids equal page
        // numbers. Empty slots are skipped, and -1 means that no texture came from the page.
        for (int32_t id = 0; id < GR_TextureCount; ++id) {
            const TextureEntry* entry = GR_Texture_GetEntry(id);
            if (entry != nullptr && entry->pageIndex == page) return id;
        }
        return -1;
    }

    GraphicsDevice graphics_;
};

}  // namespace

TEST_F(TextureGroupBuiltins, GroupListsAreNewArraysAndAnUnknownNameGivesAnEmptyOne)
{
    // The array holds texture ids, not page numbers, in the order the group lists its pages.
    EXPECT_EQ(Numbers(Call("texturegroup_get_textures", {String("level")})),
              (std::vector<double>{double(PageTexture(1)), double(PageTexture(2))}));
    EXPECT_EQ(Numbers(Call("texturegroup_get_sprites", {String("level")})), std::vector<double>{1});
    EXPECT_EQ(Numbers(Call("texturegroup_get_tilesets", {String("level")})), std::vector<double>{0});
    EXPECT_EQ(Numbers(Call("texturegroup_get_fonts", {String("level")})), std::vector<double>{});
    // An unknown name is silent here, unlike texturegroup_load and texturegroup_get_status, which
    // print that the group was not found.
    testing::internal::CaptureStdout();
    const RValue empty = Call("texturegroup_get_sprites", {String("nowhere")});
    EXPECT_EQ(ArrayValueLength(&empty), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");

    ErrorsShown shown;
    double result = 0;
    // One argument too many is an error. The result starts at 0, so the -1 below shows that the
    // call returned a value after reporting.
    const std::string printed = ErrorsOf([&] { result = Number("texturegroup_get_sprites", {String("level"), R(1)}); });
    EXPECT_TRUE(Mentions(printed, "texturegroup_get_sprites() - needs the name of the texture group")) << printed;
    EXPECT_EQ(result, -1);
}

TEST_F(TextureGroupBuiltins, LoadingUnloadingAndStatusOfGroups)
{
    struct Case {
        const char* builtin;
        std::vector<RValue> arguments;
        std::string printed;
        double result;
    };
    // The rows run in order and build on each other: "level" goes from status 0 to 1 through its
    // load. texturegroup_load answers -1 for a number, for an unknown name and for an accepted
    // load alike, so only the printed text and the later status tell these apart.
    const Case cases[] = {
        {"texturegroup_get_status", {String("level")}, "", 0},
        {"texturegroup_load", {R(5)}, "", -1},
        {"texturegroup_load", {String("nope")}, "texturegroup_load(): Texture group nope not found\n", -1},
        {"texturegroup_unload", {String("__KW__default")},
            "TextureLoadManager::UnloadGroup(): Texture group __KW__default is in WAD and can't be unloaded\n", -1},
        {"texturegroup_get_status", {String("__KW__default")}, "", 2},
        {"texturegroup_load", {String("level")}, "", -1},
        {"texturegroup_get_status", {String("level")}, "", 1},
        {"texturegroup_unload", {String("level")}, "", 0},
        {"texturegroup_get_status", {String("nope")}, "texturegroup_get_status(): Texture group nope not found\n", -1},
    };
    for (const Case& c : cases) {
        testing::internal::CaptureStdout();
        const int32_t index = Builtin_FindIndex(c.builtin);
        RValue result{.i64 = 0, .flags = 0, .kind = ValueKind_Undefined};
        std::vector<RValue> args = c.arguments;
        // The function is called straight from the table because the arguments sit in a vector,
        // while Number takes an initializer list.
        BuiltinFunctions.entries[index].function(result, nullptr, nullptr, int(args.size()), args.data());
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.printed) << c.builtin;
        EXPECT_EQ(result.real, c.result) << c.builtin;
    }
    // Only the load of "level" was accepted. Its request remains after the unload because no
    // Update runs in between; TearDown drains it.
    EXPECT_EQ(TextureLoadManager::GroupRequestCount(), 1) << "one load queued";
}

TEST_F(TextureGroupBuiltins, ReadinessFollowsPrefetchAndFlushOfAGroupOrATexture)
{
    const int32_t page = PageTexture(0);
    // Being in the data file gives the group status 2 but does not make it ready; the prefetch
    // does, and raises the status to 3.
    EXPECT_EQ(Number("texture_is_ready", {String("__KW__default")}), 0);
    EXPECT_EQ(Number("texture_prefetch", {String("__KW__default")}), -1);
    EXPECT_EQ(Number("texture_is_ready", {String("__KW__default")}), 1);
    EXPECT_EQ(Number("texture_is_ready", {R(page)}), 1);
    EXPECT_EQ(Number("texturegroup_get_status", {String("__KW__default")}), 3);
    // The group has a single page, so flushing that one texture by id takes the whole group back
    // from 3 to 2.
    EXPECT_EQ(Number("texture_flush", {R(page)}), -1);
    EXPECT_EQ(Number("texture_is_ready", {R(page)}), 0);
    EXPECT_EQ(Number("texturegroup_get_status", {String("__KW__default")}), 2);
    // For an unknown group the readiness query answers 0, while the flush answers -1; both print
    // the message under their own name.
    EXPECT_EQ(Printed("texture_is_ready", {String("nope")}),
              std::make_pair(std::string("texture_is_ready(): Texture group nope not found\n"), 0.0));
    EXPECT_EQ(Printed("texture_flush", {String("nope")}),
              std::make_pair(std::string("texture_flush(): Texture group nope not found\n"), -1.0));
}

TEST_F(TextureGroupBuiltins, SetModeSwitchesImplicitLoadingAndChecksTheDefaultSprite)
{
    Number("texturegroup_set_mode", {R(false), R(false), R(1)});
    EXPECT_EQ(TextureLoadManager::defaultSprite, 1);
    // The first argument is the reverse of implicitLoading: true switches it off. With the third
    // argument left out, the default sprite stays at 1.
    Number("texturegroup_set_mode", {R(true)});
    EXPECT_FALSE(TextureLoadManager::implicitLoading);
    EXPECT_EQ(TextureLoadManager::defaultSprite, 1);
    // A sprite that does not exist is not stored: the default sprite falls back to -1, while the
    // first argument still takes effect.
    EXPECT_EQ(Printed("texturegroup_set_mode", {R(false), R(false), R(99999)}).first,
              "texturegroup_mode: Specified sprite 99999 does not exist, switching back to default\n");
    EXPECT_TRUE(TextureLoadManager::implicitLoading);
    EXPECT_EQ(TextureLoadManager::defaultSprite, -1);
}

TEST_F(TextureGroupBuiltins, SetModesDebugArgumentTakesTheWholeOverlayWord)
{
    DebugOverlay_Flags = DebugOverlayFlag_Shown | DebugOverlayFlag_Audio;
    // Without a second argument the overlay word is left alone.
    Number("texturegroup_set_mode", {R(false)});
    EXPECT_EQ(DebugOverlay_Flags, uint32_t(DebugOverlayFlag_Shown | DebugOverlayFlag_Audio));
    // With one, the word is overwritten rather than merged: true leaves exactly 128, dropping both
    // flags set above, and false leaves 0.
    Number("texturegroup_set_mode", {R(false), R(true)});
    EXPECT_EQ(DebugOverlay_Flags, 128u);
    Number("texturegroup_set_mode", {R(false), R(false)});
    EXPECT_EQ(DebugOverlay_Flags, 0u);
}

TEST_F(TextureGroupBuiltins, DebugMessagesOfTexturesOutsideEveryGroupNeedLevelTwo)
{
    // A texture made directly from four bytes of pixel data comes from no page and so belongs to
    // no group.
    const int32_t texture = GR_Texture_CreateFromData(1, 1, reinterpret_cast<const uint8_t*>("\xFF\xFF\xFF\xFF"), 4);
    const std::string none = "Texture flushed - Group: None, Texture ID: " + std::to_string(texture) + ", Width: 1, Height 1\n";
    const std::string grouped = "Texture flushed - Group: \"__KW__default\", Texture ID: " + std::to_string(PageTexture(0)) +
                                ", Width: 4, Height 4\n";
    // At level 1 only the grouped texture is reported. At level 2 both are, in the order they are
    // flushed, hence none before grouped.
    for (const auto& [level, expected] : {std::make_pair(1, grouped), std::make_pair(2, none + grouped)}) {
        Number("texture_debug_messages", {R(level)});
        testing::internal::CaptureStdout();
        // Each round prefetches first, since the previous round flushed both textures. That output
        // is captured and dropped so that the comparison sees flush messages alone.
        for (int32_t id : {texture, PageTexture(0)}) Number("texture_prefetch", {R(id)});
        testing::internal::GetCapturedStdout();
        testing::internal::CaptureStdout();
        for (int32_t id : {texture, PageTexture(0)}) Number("texture_flush", {R(id)});
        EXPECT_EQ(testing::internal::GetCapturedStdout(), expected) << level;
    }
}
