// The debug overlay's markers, frame rate, flags, text functions and menu input, timed by the test
// clock and drawn on the recording device.
#include "gfx/device/debug_menu.h"
#include "gfx/device/debug_overlay.h"

#include "gfx/batch/vertex_builder.h"
#include "gfx/textures/builtin_font_data.h"
#include "gfx/textures/texture_groups.h"
#include "gfx/textures/texture_load_manager.h"

#include "gfx/support/graphics_test_support.h"
#include "platform/window/sdl_gl_window.h"

#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

namespace {

// Checks the overlay by its state, such as the marker list, FpsReal and DebugOverlay_Flags, and by
// the vertices it sends to the recording device. The DebugOverlay fixture starts a test with an
// initialised overlay and no flags set, and TestClock::now supplies frame durations by hand. Text
// tests go through Drawn, which isolates one draw and reads its vertices back to compare them with
// the font's glyph table. Menu tests feed taps either straight into DebugMenu_Release or through a
// fake pointer polled by whole frames.
struct TextVertex {
    // A recorded draw's bytes are copied straight into this struct, so field order and size must
    // match the vertex format: 24 bytes, texture coordinates first.
    float u, v;
    uint32_t colour;
    float x, y, z;
};

class DebugOverlay : public RecordingGraphics {
protected:
    void SetUp() override
    {
        ResetGraphicsState();
        RecordingGraphics::SetUp();
        DebugOverlay_Init();
        DebugOverlay_Flags = 0;
        FpsReal = 0;
    }

    void TearDown() override
    {
        // Some tests leave their frame open, so it is ended before the shutdown; after the others
        // this is an end without a begin.
        DebugOverlay_EndFrame();
        DebugOverlay_Shutdown();
        DebugOverlay_Flags = 0;
        RecordingGraphics::TearDown();
    }

    // The vertices of the text drawn by `draw`, read back from its one draw.
    template <typename Draw>
    std::vector<TextVertex> Drawn(Draw draw)
    {
        // Pending vertices are flushed and their log dropped first, so the draw read back holds
        // those of `draw` alone.
        VertexBuilder_Flush();
        ClearLog();
        draw();
        VertexBuilder_Flush();
        const std::vector<uint8_t> bytes = LastDrawnBytes(sizeof(TextVertex));
        std::vector<TextVertex> vertices(bytes.size() / sizeof(TextVertex));
        // Text without quads gives an empty vector, whose data() may be null and must not reach
        // memcpy.
        if (!vertices.empty()) std::memcpy(vertices.data(), bytes.data(), bytes.size());
        return vertices;
    }
};

const BuiltinGlyph& Glyph(char c)
{
    for (size_t i = 0; i < BuiltinFont_Debug.glyphCount; ++i) {
        // Where char is signed, the step through uint8_t prevents sign extension: '\x89' is looked
        // up as 0x89, not 0xFF89.
        if (BuiltinFont_Debug.glyphs[i].character == uint16_t(uint8_t(c))) return BuiltinFont_Debug.glyphs[i];
    }
    static const BuiltinGlyph none{};
    return none;
}

TEST(DebugOverlay_Flags, ShowingAndHidingTheOverlayLeavesTheOtherFlags)
{
    const uint32_t saved = DebugOverlay_Flags;
    // Bit 0x10 stands for an unrelated flag: showing adds 0x2 to make 0x12, and hiding takes only
    // 0x2 away again.
    DebugOverlay_Flags = 0x10;
    RValue result{};
    RValue on = RValue_Real(1);
    F_ShowDebugOverlay(result, nullptr, nullptr, 1, &on);
    EXPECT_EQ(DebugOverlay_Flags, 0x12u);
    RValue off = RValue_Real(0);
    F_ShowDebugOverlay(result, nullptr, nullptr, 1, &off);
    EXPECT_EQ(DebugOverlay_Flags, 0x10u);
    DebugOverlay_Flags = saved;
}

TEST_F(DebugOverlay, MarkersNestAndTheFrameRateComesFromTotal)
{
    DebugOverlay_BeginFrame();
    DebugOverlay_PushMarker("Update", 0xFF0000FFu);
    TestClock::now += 4000;
    DebugOverlay_PushMarker("Text", 0xFFFF00u);
    TestClock::now += 1000;
    DebugOverlay_PopMarker();
    DebugOverlay_PopMarker();
    TestClock::now += 11666;
    DebugOverlay_EndFrame();
    ASSERT_EQ(DebugOverlay_MarkerCount(), 3);
    const FrameMarker* m = DebugOverlay_Markers();
    EXPECT_STREQ(m[0].label, "Total");
    // Markers are listed in push order, and a parent's time includes its child's: Text lasts 1000,
    // Update 4000 + 1000, Total 5000 + 11666.
    EXPECT_EQ(m[0].end - m[0].start, 16666);
    EXPECT_EQ(m[1].end - m[1].start, 5000);
    EXPECT_EQ(m[2].end - m[2].start, 1000);
    EXPECT_EQ(m[2].start - m[1].start, 4000);
    EXPECT_EQ(int32_t(FpsReal), 60);
}

TEST_F(DebugOverlay, AFrameWithoutDurationKeepsThePreviousRate)
{
    DebugOverlay_BeginFrame();
    TestClock::now += 20000;
    DebugOverlay_EndFrame();
    EXPECT_FLOAT_EQ(FpsReal, 50.0f);
    // No time passes in this frame, so it yields no rate, and the 50 from 1000000 / 20000 has to
    // survive.
    DebugOverlay_BeginFrame();
    DebugOverlay_EndFrame();
    EXPECT_FLOAT_EQ(FpsReal, 50.0f);
}

TEST_F(DebugOverlay, PushesPastTheCapacityAreIgnoredAndTheirPopsBalanced)
{
    DebugOverlay_BeginFrame();
    DebugOverlay_PushMarker("Outer", 1);
    // "Total" and "Outer" leave room for all but two of these.
    for (int32_t i = 0; i < kFrameMarkerCapacity; ++i) DebugOverlay_PushMarker("Deep", 2);
    // Total, Outer and the loop make kFrameMarkerCapacity + 2 pushes, so the last two are not
    // stored, though their pops still arrive.
    EXPECT_EQ(DebugOverlay_MarkerCount(), kFrameMarkerCapacity);
    const FrameMarker* m = DebugOverlay_Markers();
    const FrameMarker& innermost = m[kFrameMarkerCapacity - 1];
    TestClock::now += 10;
    // These two pops pair with the ignored pushes. An open marker keeps its end equal to its
    // start, which shows that nothing closed.
    DebugOverlay_PopMarker();
    DebugOverlay_PopMarker();
    EXPECT_EQ(innermost.end, innermost.start) << "the ignored pushes' pops close nothing";
    DebugOverlay_PopMarker();
    EXPECT_EQ(innermost.end - innermost.start, 10);
    // The innermost marker is already closed, so this many pops close indices kFrameMarkerCapacity
    // - 2 down to 2 and stop short of Outer at 1.
    for (int32_t i = 0; i < kFrameMarkerCapacity - 3; ++i) DebugOverlay_PopMarker();
    EXPECT_EQ(m[2].end - m[2].start, 10);
    EXPECT_EQ(m[1].end, m[1].start) << "the outer marker is still open";
    DebugOverlay_PopMarker();
    EXPECT_EQ(m[1].end - m[1].start, 10);
    EXPECT_EQ(m[0].end, m[0].start) << "and Total stays open";
}

TEST_F(DebugOverlay, APopWithNothingOpenDoesNothingAndABeginZeroesTheStatistics)
{
    DebugOverlay_BeginFrame();
    // Only Total is open, and a pop may not close it; had the second pop done so, its length would
    // read 50.
    DebugOverlay_PopMarker();
    TestClock::now += 50;
    DebugOverlay_PopMarker();
    EXPECT_EQ(DebugOverlay_Markers()[0].end - DebugOverlay_Markers()[0].start, 0);
    DebugOverlay_Stats = {5, 7};
    DebugOverlay_BeginFrame();
    EXPECT_EQ(DebugOverlay_Stats.batchSubmissions, 0u);
    EXPECT_EQ(DebugOverlay_Stats.textureSwitches, 0u);
    EXPECT_EQ(DebugOverlay_MarkerCount(), 1);
}

TEST_F(DebugOverlay, TextQuadsAndWidthsFollowTheFontsAdvances)
{
    const BuiltinGlyph& a = Glyph('A');
    const BuiltinGlyph& space = Glyph(' ');
    // Tab stops lie at 0 and 64: from x 1 a tab advances 63, on a stop nothing. The literal "\x1f"
    // "A" is split because A is a hex digit and would otherwise join the escape.
    struct Case {
        const char* name;
        const char* text;
        float x;
        int32_t quads;
        int32_t width;
    } cases[] = {
        {"OneGlyph", "A", 0, 1, a.shift},
        {"ASpaceAdvancesWithoutAQuad", "A A", 0, 2, 2 * a.shift + space.shift},
        {"ATabAtZeroStaysOnThatStop", "\tA", 0, 1, a.shift},
        {"ATabFromOneGoesTo64", "\tA", 1, 1, 63 + a.shift},
        {"ATabOnAStopStays", "\tA", 64, 1, a.shift},
        {"CharactersWithoutAGlyphDrawAndAdvanceNothing", "\x1f" "A\x89", 0, 1, a.shift},
        {"TheEmptyTextDrawsNothing", "", 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int32_t width = -1;
        const std::vector<TextVertex> v = Drawn([&] { width = DebugOverlay_DrawText(c.x, 3.7f, 1, 1, 0xFF00FF00u, c.text, -1); });
        EXPECT_EQ(width, c.width);
        EXPECT_EQ(int32_t(v.size()), c.quads * 6);
        if (c.quads == 0) continue;
        // Each case that draws has A as its last quad, so that quad starts at the total width less
        // one advance of A. For the tab from x 1 that is 1 + 63 = 64, plus the glyph's offset.
        const TextVertex& last = v[v.size() - 6];
        EXPECT_FLOAT_EQ(last.x, c.x + float(c.width - a.shift + a.offset));
        EXPECT_FLOAT_EQ(last.y, 3.0f) << "the pen starts truncated";
        // The quad's third vertex is the corner opposite its first, so the differences are the
        // glyph's width and height.
        EXPECT_FLOAT_EQ(v[v.size() - 4].x - last.x, float(a.w));
        EXPECT_FLOAT_EQ(v[v.size() - 4].y - last.y, float(a.h));
        EXPECT_FLOAT_EQ(last.u, float(a.x) / 256.0f);
        EXPECT_FLOAT_EQ(last.v, float(a.y) / 128.0f);
        EXPECT_FLOAT_EQ(last.z, 0.7f);
        EXPECT_EQ(last.colour, 0xFF00FF00u);
    }
    EXPECT_EQ(DebugOverlay_TextWidth("A A", -1), 2 * a.shift + space.shift);
    EXPECT_EQ(DebugOverlay_TextWidth("AAAA", 2), 2 * a.shift);
    EXPECT_EQ(DebugOverlay_LineHeight(), Glyph('@').h + 2);
}

TEST_F(DebugOverlay, OutlinedTextDrawsFiveTimesAndCentredTextCentres)
{
    const BuiltinGlyph& a = Glyph('A');
    int32_t width = 0;
    const std::vector<TextVertex> v = Drawn([&] { width = DebugOverlay_PrintfOutlined(10, 10, 0xFF000000u, 0xFFFFFFFFu, "%s", "A"); });
    EXPECT_EQ(width, a.shift + 2);
    ASSERT_EQ(v.size(), 30u);
    // The four outline copies sit one pixel off on the diagonals and come first, so the fill at
    // 10, 10 is drawn over them.
    const float xs[5] = {9, 11, 9, 11, 10}, ys[5] = {9, 9, 11, 11, 10};
    for (int i = 0; i < 5; ++i) {
        EXPECT_FLOAT_EQ(v[size_t(i) * 6].x, xs[i] + float(a.offset));
        EXPECT_FLOAT_EQ(v[size_t(i) * 6].y, ys[i]);
        EXPECT_EQ(v[size_t(i) * 6].colour, i < 4 ? 0xFF000000u : 0xFFFFFFFFu);
    }
    const std::vector<TextVertex> c = Drawn([] { DebugOverlay_PrintfCentred(5, 100, 0xFFFFFFFFu, "AA"); });
    ASSERT_EQ(c.size(), 12u);
    // The division is on integers: 2 * a.shift is even, so the half from 101 is dropped and text
    // narrower than 100 starts from 50 - a.shift.
    EXPECT_FLOAT_EQ(c[0].x, float((101 - 2 * a.shift) / 2 + a.offset));
}

TEST_F(DebugOverlay, FormattedTextIsCutTo2047Bytes)
{
    const std::string text(3000, 'A');
    int32_t width = 0;
    const std::vector<TextVertex> v = Drawn([&] { width = DebugOverlay_Printf(0, 0, 0xFFFFFFFFu, "%s", text.c_str()); });
    EXPECT_EQ(width, 2047 * Glyph('A').shift);
    EXPECT_EQ(v.size(), 2047u * 6);
}

// Each non-space character of a text drawn outlined makes five quads of six vertices.
uint32_t OutlinedVertices(std::initializer_list<const char*> texts)
{
    uint32_t n = 0;
    for (const char* text : texts) {
        for (const char* c = text; *c != 0; ++c) n += *c == ' ' ? 0 : 30;
    }
    return n;
}

TEST_F(DebugOverlay, TheTextureGroupTableListsTheGamesGroupsWithTheirStatus)
{
    TextureGroups.assign(3, TextureGroup{});
    TextureGroups[0].name = "__KW__default";
    TextureGroups[0].fetched = true;
    TextureGroups[1].name = "level1";
    TextureGroups[1].fetched = true;
    TextureGroups[2].name = "level2";
    // The load manager runs from start-up on, as in a game, whatever the tests before this one did;
    // a group it was never asked for is "Unloaded".
    TextureLoadManager::Init();
    DebugOverlay_Flags = DebugOverlayFlag_TextureGroups;
    DebugOverlay_BeginFrame();
    ClearLog();
    DebugOverlay_EndFrame();
    // The texts hold 55 visible characters, hence 1650 vertices. The first group's name is left
    // out, and listing it would raise the count.
    EXPECT_EQ(DrawnVertices(),
        OutlinedVertices({"Texture Group Info", "Name:", "Status:", "level1", "Fetched", "level2", "Unloaded"}));
    TextureGroup_Clear();
}

// The pointer the services hand in, released on every frame, over a 200 x 200 room shown in a
// 100 x 100 window.
struct FakePointer {
    static inline int32_t x = 0, y = 0;
    static void Read(int32_t* px, int32_t* py) { *px = x, *py = y; }
    static bool Released() { return true; }
    static bool Room(int32_t* w, int32_t* h) { return *w = 200, *h = 200, true; }
};

TEST_F(DebugOverlay, MenuTapsAreScaledFromTheWindowToTheRoom)
{
    SdlGlWindow* window = SdlGlWindow_Create("overlay menu test", 100, 100, {});
    ASSERT_NE(window, nullptr);
    GR_Display.windowHandle = window;
    GR_Display.savedWindowed = {100, 100};
    DebugOverlay_SetServices({.pointer = FakePointer::Read, .pointerReleased = FakePointer::Released,
        .pointerArea = FakePointer::Room});
    // Window taps at half of each cell's centre land on the cell once scaled to the room.
    const int32_t cells[7][2] = {{0, 0}, {9, 0}, {9, 9}, {0, 9}, {0, 0}, {9, 9}, {5, 5}};
    const auto tapAll = [&] {
        for (const auto& cell : cells) {
            // Integer halving does not leave the cell: 95 / 2 is 47, which the room of twice the
            // size turns into 94, still column 9. Unscaled, 47 falls in column 4.
            FakePointer::x = (cell[0] * 10 + 5) / 2;
            FakePointer::y = (cell[1] * 10 + 5) / 2;
            DebugOverlay_BeginFrame();
            DebugOverlay_EndFrame();
        }
    };
    tapAll();
    EXPECT_TRUE(DebugOverlay_Flags & DebugOverlayFlag_Menu);
    DebugOverlay_Flags = 0;
    DebugOverlay_SetServices({.pointer = FakePointer::Read, .pointerReleased = FakePointer::Released});
    tapAll();
    EXPECT_FALSE(DebugOverlay_Flags & DebugOverlayFlag_Menu) << "without a room the taps stay in the top-left quarter";
    // The fake services and the window handle are withdrawn before the window is destroyed, so
    // later frames do not use them.
    DebugOverlay_SetServices({});
    GR_Display.windowHandle = nullptr;
    SdlGlWindow_Destroy(window);
}

// The patterns of debug_menu.cpp, as cell centres on a 100 x 100 window.
struct Cell {
    int c, r;
};
// The corners clockwise from the top left, back to it, then the bottom right and the centre.
constexpr Cell kOpen[7] = {{0, 0}, {9, 0}, {9, 9}, {0, 9}, {0, 0}, {9, 9}, {5, 5}};
constexpr Cell kExpand[8] = {{0, 0}, {9, 0}, {0, 0}, {9, 0}, {0, 9}, {9, 9}, {0, 9}, {9, 9}};

// A cell is 10 pixels wide, so {9, 0} becomes a tap at 95, 5. Progress is kept in `input` between
// calls, so a sequence must share one.
void Tap(DebugMenuInput& input, uint32_t& flags, Cell cell)
{
    DebugMenu_Release(input, flags, float(cell.c * 10 + 5), float(cell.r * 10 + 5), 100, 100);
}

TEST(DebugMenu, TheOpeningPatternOpensOnlyWhenComplete)
{
    DebugMenuInput input;
    uint32_t flags = 0;
    for (int i = 0; i < 6; ++i) Tap(input, flags, kOpen[i]);
    EXPECT_EQ(flags, 0u);
    Tap(input, flags, kOpen[6]);
    EXPECT_EQ(flags, uint32_t(DebugOverlayFlag_Menu));
}

TEST(DebugMenu, AWrongTapRestartsAndATapOffTheWindowDoesNot)
{
    DebugMenuInput input;
    uint32_t flags = 0;
    for (int i = 0; i < 3; ++i) Tap(input, flags, kOpen[i]);
    DebugMenu_Release(input, flags, -5, 50, 100, 100);
    DebugMenu_Release(input, flags, 150, 50, 100, 100);
    for (int i = 3; i < 7; ++i) Tap(input, flags, kOpen[i]);
    EXPECT_EQ(flags, uint32_t(DebugOverlayFlag_Menu)) << "taps off the window keep the progress";
    flags = 0;
    for (int i = 0; i < 3; ++i) Tap(input, flags, kOpen[i]);
    // The fourth tap should be {0, 9}. After this miss the remaining four taps do not contain the
    // whole pattern, and they end on another miss, so the full pattern entered next begins afresh.
    Tap(input, flags, {5, 5});
    for (int i = 3; i < 7; ++i) Tap(input, flags, kOpen[i]);
    EXPECT_EQ(flags, 0u) << "a wrong tap starts the pattern over";
    for (int i = 0; i < 7; ++i) Tap(input, flags, kOpen[i]);
    EXPECT_EQ(flags, uint32_t(DebugOverlayFlag_Menu));
    DebugMenu_Release(input, flags, 50, 50, 0, 100);
    EXPECT_EQ(flags, uint32_t(DebugOverlayFlag_Menu)) << "a window without size reads no taps";
}

TEST(DebugMenu, TheSecondPatternExpandsAndTheRowsToggleAndCloseLeavesTheBar)
{
    DebugMenuInput input;
    uint32_t flags = DebugOverlayFlag_Menu;
    for (int i = 0; i < 8; ++i) Tap(input, flags, kExpand[i]);
    EXPECT_EQ(flags, uint32_t(DebugOverlayFlag_Menu | DebugOverlayFlag_MenuExpanded));
    DebugMenu_Release(input, flags, 20, 15, 100, 100);
    EXPECT_TRUE(flags & DebugOverlayFlag_Shown);
    DebugMenu_Release(input, flags, 20, 35, 100, 100);
    EXPECT_TRUE(flags & DebugOverlayFlag_Audio);
    // A second tap on the row switches it off again, leaving Shown as the only row still on for
    // the last check.
    DebugMenu_Release(input, flags, 20, 35, 100, 100);
    EXPECT_FALSE(flags & DebugOverlayFlag_Audio);
    // CLOSE lies strictly between W' - 80 and W' - 16, from y 81 to 95.
    DebugMenu_Release(input, flags, 150, 88, 200, 100);
    // Closing drops both the menu flag and its expanded flag, while a row switched on stays on.
    EXPECT_EQ(flags, uint32_t(DebugOverlayFlag_Shown));
}

}  // namespace
