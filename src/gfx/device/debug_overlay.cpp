/*
 * Times nested markers over a frame and, when the frame ends, draws the overlays that are switched
 * on through the vertex batch. A frame starts with DebugOverlay_BeginFrame or with the first push.
 * DebugOverlay_EndFrame closes the markers, takes the frame rate from the first of them, feeds a
 * tap to the menu, and then draws between DebugOverlay_BeginDraw and DebugOverlay_EndDraw.
 * Markers, flags, saved drawing state and the format buffer are single shared objects, so draw
 * brackets must be paired and cannot be nested.
 */
#include "gfx/device/debug_overlay.h"

#include "core/builtins/builtin_arguments.h"
#include "gfx/batch/vertex_builder.h"
#include "gfx/device/debug_menu.h"
#include "gfx/device/game_window.h"
#include "gfx/device/graphics_device.h"
#include "gfx/device/graphics_frame.h"
#include "gfx/state/render_state_manager.h"
#include "gfx/state/transforms.h"
#include "gfx/textures/builtin_font_data.h"
#include "gfx/textures/builtin_images.h"
#include "gfx/textures/d3d_texture.h"
#include "gfx/textures/texture_groups.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

float FpsReal = 0;
int32_t DebugOverlayFrame = 0;
DebugOverlayStats DebugOverlay_Stats = {};
uint32_t DebugOverlay_Flags = 0;

namespace {

constexpr float kBudget = 66666.664f;  // microseconds: 1/15 s
constexpr uint32_t kTotalColour = 0xFF000080u;
constexpr uint32_t kBlack = 0xFF000000u;
constexpr uint32_t kWhite = 0xFFFFFFFFu;
constexpr int32_t kDebugFontImage = 15;
constexpr uint32_t kFirstGlyph = 32;
constexpr uint32_t kLastGlyph = 136;
// Depth testing is off while the overlay draws, so the order of drawing decides what covers what;
// these values only have to stay between the projection's near and far planes.
constexpr float kTextDepth = 0.7f;
constexpr float kBarDepth = 0.5f;
constexpr float kTickDepth = 0.4f;

// The markers of the frame being timed.
struct MarkerState {
    FrameMarker records[kFrameMarkerCapacity];
    // A stack of pointers into the records, which is sound because that array never moves. Each
    // push that is recorded raises count and depth together, so depth cannot pass count or the
    // capacity.
    FrameMarker* open[kFrameMarkerCapacity];
    int32_t count = 0;
    int32_t depth = 0;
    // Pushes past the capacity; their pops are taken from here before any recorded marker closes.
    int32_t ignored = 0;
    int64_t frameStart = 0;
    // False between the end of one frame and the first push of the next, which is how
    // DebugOverlay_EnsureFrame knows to start one.
    bool inFrame = false;
};
MarkerState Markers;

// The debug font's page records by character (32 to 136): the glyph's box on the page, where
// it sits from the pen and how far the pen moves.
const BuiltinGlyph* Glyphs[kLastGlyph - kFirstGlyph + 1] = {};
// Owned here: loaded by DebugOverlay_Init and freed by DebugOverlay_Shutdown.
D3DTexture* FontTexture = nullptr;
int32_t LineHeight = 0;

// Callbacks into the rest of the program. They may be null, so each one is tested before it is
// called.
DebugOverlayServices Services;
DebugMenuInput MenuInput;

// The saved state of the drawing set-up.
struct SavedDraw {
    int32_t depthTest, cull, lighting, fog;
    Matrix view, projection;
};
SavedDraw Saved;

char FormatBuffer[2048];

// Takes an unsigned char so that bytes above 127 stay positive and cannot index before the table;
// characters without a glyph give null.
const BuiltinGlyph* GlyphOf(unsigned char c)
{
    if (c < kFirstGlyph || c > kLastGlyph) return nullptr;
    return Glyphs[c - kFirstGlyph];
}

// A negative maximum means the whole string. Otherwise no more than that many bytes are read, so
// the text may go on past them or lack a terminator.
size_t TextLength(const char* text, int32_t maxCharacters)
{
    if (maxCharacters < 0) return std::strlen(text);
    return strnlen(text, size_t(maxCharacters));
}

// The tab rule: a pen already on a stop stays there.
float TabStop(float pen) { return std::floor((pen + 63.0f) / 64.0f) * 64.0f; }

// The result lives in the one shared buffer and lasts until the next call; longer text is cut to
// 2047 characters.
const char* Format(const char* format, va_list args)
{
    std::vsnprintf(FormatBuffer, sizeof FormatBuffer, format, args);
    return FormatBuffer;
}

// Gives 0 without a window, which callers take as a reason to leave out the bar, the menu and its
// input.
int32_t WindowedWidth() { return GR_Display.windowHandle != nullptr ? GR_Window_GetWindowedWidth() : 0; }
int32_t WindowedHeight() { return GR_Display.windowHandle != nullptr ? GR_Window_GetWindowedHeight() : 0; }

void DrawFrameBar(int32_t width)
{
    // Pixels per microsecond, with the budget filling the width: at 1280 pixels, a marker of
    // 16,667 microseconds is about 320 pixels long.
    const float scale = float(width) / kBudget;
    auto* quads = static_cast<ColourVertex*>(
        VertexBuilder_Alloc(PrimitiveKind_TriangleList, nullptr, VertexFormat_Colour, Markers.count * 6));
    if (quads != nullptr) {
        // Records are in push order, so a nested marker is drawn after the one around it and shows
        // on top.
        for (int32_t i = 0; i < Markers.count; ++i) {
            const FrameMarker& m = Markers.records[i];
            const float l = float(m.start - Markers.frameStart) * scale, r = float(m.end - Markers.frameStart) * scale;
            const float corners[6][2] = {{l, 10}, {r, 10}, {r, 20}, {r, 20}, {l, 20}, {l, 10}};
            for (const auto& c : corners) *quads++ = {c[0], c[1], kBarDepth, m.colour};
        }
    }
    auto* ticks = static_cast<ColourVertex*>(VertexBuilder_Alloc(PrimitiveKind_LineList, nullptr, VertexFormat_Colour, 10));
    if (ticks == nullptr) return;
    // A quarter of the budget is 1/60 s, so at width 1280 the ticks at 0, 320, 640, 960 and 1280
    // mark whole sixtieths of a second.
    const int32_t quarter = width / 4;
    for (int32_t i = 0; i < 5; ++i) {
        const float x = float(quarter * i);
        *ticks++ = {x, 8, kTickDepth, kWhite};
        *ticks++ = {x, 20, kTickDepth, kWhite};
    }
}

// Texture groups the game made itself ("__KW__") are left out.
void TextureGroup_DrawDebugInfo()
{
    const int32_t h = LineHeight;
    int32_t column = 200;
    // The widest name sets the status column: a name 230 pixels wide gives 250, and the status
    // text starts at 260. Short names leave the column at 200.
    for (const TextureGroup& group : TextureGroups) {
        column = std::max(column, DebugOverlay_TextWidth(group.name.c_str(), -1) + 20);
    }
    const float statusX = float(column + 10);
    DebugOverlay_PrintfOutlined(10, 100, kBlack, kWhite, "Texture Group Info");
    DebugOverlay_PrintfOutlined(10, float(100 + 2 * h), kBlack, kWhite, "Name:");
    DebugOverlay_PrintfOutlined(statusX, float(100 + 2 * h), kBlack, kWhite, "Status:");
    float y = float(100 + 3 * h);
    for (size_t i = 0; i < TextureGroups.size(); ++i) {
        const TextureGroup& group = TextureGroups[i];
        // Skipped before y moves on, so a group left out leaves no gap in the list.
        if (group.name.rfind("__KW__", 0) == 0) continue;
        const int32_t status = TextureGroup_GetStatus(int32_t(i));
        // The group's own fetched mark outranks the status, so such a group reads as fetched even
        // when the status says otherwise.
        const char* text = group.fetched || status == 3 ? "Fetched"
                           : status < 0                 ? "Unknown"
                           : status == 2                ? "Loaded"
                           : status == 1                ? "Loading"
                                                        : "Unloaded";
        DebugOverlay_PrintfOutlined(10, y, kBlack, kWhite, "%s", group.name.c_str());
        DebugOverlay_PrintfOutlined(statusX, y, kBlack, kWhite, "%s", text);
        y += float(h);
    }
}

void DrawMenu(int32_t width)
{
    DebugMenu_Draw(DebugOverlay_Flags, width, Services.versionLine != nullptr ? Services.versionLine() : "",
        Services.spriteHighBit != nullptr && Services.spriteHighBit());
}

// The pointer in the units of the room (or the first view's port) the menu's cells are laid over.
void MenuPointer(float* x, float* y)
{
    int32_t mx = 0, my = 0;
    Services.pointer(&mx, &my);
    const int32_t w = GR_Window_GetWidth(), h = GR_Window_GetHeight();
    int32_t areaWidth = w, areaHeight = h;
    // Falls back on the window's size when there is no area, overwriting whatever a refused call
    // may have stored. With a 1280-pixel window over a 640-unit area, a pointer at 320 becomes
    // 160.
    if (Services.pointerArea == nullptr || !Services.pointerArea(&areaWidth, &areaHeight)) {
        areaWidth = w;
        areaHeight = h;
    }
    *x = w > 0 ? float(mx) * float(areaWidth) / float(w) : float(mx);
    *y = h > 0 ? float(my) * float(areaHeight) / float(h) : float(my);
}

void ReadMenuInput()
{
    const int32_t width = WindowedWidth(), height = WindowedHeight();
    // MenuPointer calls the pointer service without a test of its own and relies on this one.
    if (width <= 0 || height <= 0 || Services.pointer == nullptr || Services.pointerReleased == nullptr) return;
    if (!Services.pointerReleased()) return;
    float x = 0, y = 0;
    MenuPointer(&x, &y);
    DebugMenu_Release(MenuInput, DebugOverlay_Flags, x, y, width, height);
}

void CloseMarkers()
{
    // Makes sure there is a "Total" record to close, even in a frame that nothing was pushed in.
    DebugOverlay_EnsureFrame();
    // When pushes and pops are balanced, the marker still open here is "Total", and this gives it
    // its end.
    if (Markers.depth > 0) Markers.open[Markers.depth - 1]->end = GR_Frame_Now();
    Markers.depth = 0;
    Markers.ignored = 0;
}

// Keeps the rate it replaces for the line drawn this frame; a frame shorter than the clock's
// tick keeps the previous rate rather than dividing by zero.
float MeasureFrameRate()
{
    const float shown = FpsReal;
    if (Markers.count > 0) {
        // Record 0 is the "Total" marker, so its length is the frame's: 20,000 microseconds give
        // 50 frames a second.
        const int64_t duration = Markers.records[0].end - Markers.records[0].start;
        if (duration > 0) FpsReal = 1000000.0f / float(duration);
    }
    ++DebugOverlayFrame;
    return shown;
}

}  // namespace

void DebugOverlay_PushMarker(const char* name, uint32_t colour)
{
    // Comes before the capacity test, because starting a frame empties the records.
    DebugOverlay_EnsureFrame();
    if (Markers.count >= kFrameMarkerCapacity) {
        ++Markers.ignored;
        return;
    }
    FrameMarker& marker = Markers.records[Markers.count++];
    marker = {GR_Frame_Now(), 0, colour, name};
    // A marker that is never closed keeps a length of zero instead of an end before its start.
    marker.end = marker.start;
    Markers.open[Markers.depth++] = &marker;
}

void DebugOverlay_PopMarker()
{
    if (Markers.ignored > 0) {
        --Markers.ignored;
        return;
    }
    // A pop with nothing open is ignored, so a stray one cannot run below the stack.
    if (Markers.depth < 1) return;
    Markers.open[--Markers.depth]->end = GR_Frame_Now();
}

int32_t DebugOverlay_MarkerCount() { return Markers.count; }

const FrameMarker* DebugOverlay_Markers() { return Markers.records; }

void DebugOverlay_Init()
{
    Markers.count = 0;
    Markers.depth = 0;
    Markers.ignored = 0;
    Markers.inFrame = false;
    std::fill(std::begin(Glyphs), std::end(Glyphs), nullptr);
    for (size_t i = 0; i < BuiltinFont_Debug.glyphCount; ++i) {
        const BuiltinGlyph& glyph = BuiltinFont_Debug.glyphs[i];
        if (glyph.character >= kFirstGlyph && glyph.character <= kLastGlyph) Glyphs[glyph.character - kFirstGlyph] = &glyph;
    }
    // Rows are spaced by the height of '@' plus two pixels, or by two alone if the font lacks that
    // glyph.
    const BuiltinGlyph* at = GlyphOf('@');
    LineHeight = (at != nullptr ? at->h : 0) + 2;
    // A repeated call keeps the texture it has. Without a device none is loaded, and text is then
    // measured but not drawn.
    if (FontTexture == nullptr && GR_D3D_Device) {
        GR_RegisterEmbeddedImages();
        FontTexture = GR_LoadEmbeddedTexture(kDebugFontImage);
    }
}

void DebugOverlay_Shutdown()
{
    // Freeing also nulls the pointer, so a later DebugOverlay_Init loads the texture again.
    if (FontTexture != nullptr) D3DTexture_Free(FontTexture);
}

void DebugOverlay_BeginFrame()
{
    // Set before the push below, which calls DebugOverlay_EnsureFrame and would otherwise start
    // the frame over and over.
    Markers.inFrame = true;
    Markers.depth = 0;
    Markers.ignored = 0;
    Markers.frameStart = GR_Frame_Now();
    // Emptied before the push so that "Total" takes record 0, the one the frame rate is read from.
    Markers.count = 0;
    DebugOverlay_Stats = {};
    DebugOverlay_PushMarker("Total", kTotalColour);
}

void DebugOverlay_EnsureFrame()
{
    if (!Markers.inFrame) DebugOverlay_BeginFrame();
}

void DebugOverlay_EndFrame()
{
    CloseMarkers();
    const float shownFps = MeasureFrameRate();
    // Read even when nothing is drawn, since the taps that open the menu arrive while it is
    // closed. It comes before the flags are tested, so a tap shows its effect in the same frame.
    ReadMenuInput();
    const uint32_t drawn = DebugOverlayFlag_Menu | DebugOverlayFlag_Shown | DebugOverlayFlag_Audio |
                           DebugOverlayFlag_SyncGroup | DebugOverlayFlag_TextureGroups;
    if ((DebugOverlay_Flags & drawn) == 0 || !GR_D3D_Device) {
        // The frame has to end on this way out too, or the next push would be added to the old
        // records.
        Markers.inFrame = false;
        return;
    }
    // The bar and the menu are laid over the windowed width; without it they are left out.
    const int32_t width = WindowedWidth();
    DebugOverlay_BeginDraw();
    if (DebugOverlay_Flags & DebugOverlayFlag_Shown) {
        if (width > 0 && (Services.paused == nullptr || !Services.paused())) DrawFrameBar(width);
        DebugOverlay_PrintfOutlined(0, 0, kBlack, kWhite, "%dfps\t\t(%d)(%d)", int32_t(shownFps),
            int32_t(DebugOverlay_Stats.textureSwitches), int32_t(DebugOverlay_Stats.batchSubmissions));
    }
    if ((DebugOverlay_Flags & DebugOverlayFlag_Menu) && width > 0) DrawMenu(width);
    if ((DebugOverlay_Flags & DebugOverlayFlag_Audio) && Services.drawAudio != nullptr) Services.drawAudio();
    if ((DebugOverlay_Flags & DebugOverlayFlag_SyncGroup) && Services.drawSyncGroup != nullptr) Services.drawSyncGroup();
    if (DebugOverlay_Flags & DebugOverlayFlag_TextureGroups) TextureGroup_DrawDebugInfo();
    DebugOverlay_EndDraw();
    Markers.inFrame = false;
}

void DebugOverlay_BeginDraw()
{
    // Vertices already in the batch belong to the caller's states and matrices, so they are drawn
    // before either changes.
    VertexBuilder_Flush();
    RenderStates.PushState();
    // Read before the changes below; DebugOverlay_EndDraw sets these values back.
    Saved = {RenderStates.GetRenderState(RenderState_DepthTest), RenderStates.GetRenderState(RenderState_CullMode),
        RenderStates.GetRenderState(RenderState_Lighting), RenderStates.GetRenderState(RenderState_FogEnable),
        GR_GetMatrix(MatrixSlot_View), GR_GetMatrix(MatrixSlot_Projection)};
    // Without a window handle the stored window size stands in, and a side of 0 is raised to 1
    // below so that nothing divides by zero.
    const int32_t w = GR_Display.windowHandle != nullptr ? GR_Window_GetWidth() : GR_Display.window.width;
    const int32_t h = GR_Display.windowHandle != nullptr ? GR_Window_GetHeight() : GR_Display.window.height;
    const float fw = float(std::max(w, 1)), fh = float(std::max(h, 1));
    Matrix world, view, projection;
    Matrix_SetIdentity(&world);
    Matrix_SetIdentity(&view);
    // Half-pixel offsets put texel centres on pixel centres.
    view.m[12] = -float(w / 2) - 1.0f / fw;
    view.m[13] = 1.0f / fh - float(h / 2);
    view.m[14] = 16000.0f;
    // The negative height makes y grow downwards. Together with the view's shift by half the
    // window, (0, 0) lands at the top left: at width 1280, x = 0 becomes about -640, the left
    // edge. The shift of 16000 in z puts the overlay midway between the planes.
    Matrix_BuildOrtho(&projection, fw, -fh, 1.0f, 32000.0f);
    GR_SetMatrices(&world, &view, &projection);
    RenderStates.SetRenderState(RenderState_CullMode, 0);
    RenderStates.SetRenderState(RenderState_DepthTest, 0);
    RenderStates.SetRenderState(RenderState_Lighting, 0);
    RenderStates.SetRenderState(RenderState_FogEnable, 0);
    RenderStates.SetRenderState(RenderState_BlendEnable, 1);
}

void DebugOverlay_EndDraw()
{
    // The overlay's own vertices have to be drawn while its matrices and states still hold.
    VertexBuilder_Flush();
    RenderStates.SetRenderState(RenderState_CullMode, Saved.cull);
    RenderStates.SetRenderState(RenderState_DepthTest, Saved.depthTest);
    RenderStates.SetRenderState(RenderState_Lighting, Saved.lighting);
    RenderStates.SetRenderState(RenderState_FogEnable, Saved.fog);
    RenderStates.SetRenderState(RenderState_BlendEnable, 1);
    GR_SetMatrices(nullptr, &Saved.view, &Saved.projection);
    // Matches the push in DebugOverlay_BeginDraw, so the two calls must come in pairs.
    RenderStates.PopState();
}

void DebugOverlay_FillRect(float x, float y, float w, float h, uint32_t colour)
{
    auto* out = static_cast<ColourVertex*>(VertexBuilder_Alloc(PrimitiveKind_TriangleStrip, nullptr, VertexFormat_Colour, 4));
    if (out == nullptr) return;
    // Bottom left, top left, bottom right, top right: with y growing downwards, y + h is the lower
    // edge.
    out[0] = {x, y + h, 0, colour};
    out[1] = {x, y, 0, colour};
    out[2] = {x + w, y + h, 0, colour};
    out[3] = {x + w, y, 0, colour};
}

// Lays out the text from a pen that starts at x and returns how far the pen moved, in whole
// pixels. The result is the same whether or not vertices could be had, so callers can place what
// follows even when nothing is drawn.
int32_t DebugOverlay_DrawText(float x, float y, float xscale, float yscale, uint32_t colour, const char* text,
    int32_t maxCharacters)
{
    if (text == nullptr) return 0;
    const size_t length = TextLength(text, maxCharacters);
    // A start on a whole pixel keeps unscaled glyphs aligned with the font page's texels.
    const float start = std::trunc(x), top = std::trunc(y);
    // Reserves six vertices for every character, the most the text can need, because tabs, spaces
    // and unknown characters are only found in the loop.
    auto* out = length > 0 && FontTexture != nullptr
                    ? static_cast<TexturedVertex*>(VertexBuilder_Alloc(PrimitiveKind_TriangleList, FontTexture,
                          VertexFormat_Textured, int32_t(length * 6)))
                    : nullptr;
    const float pageWidth = float(BuiltinFont_Debug.width), pageHeight = float(BuiltinFont_Debug.height);
    int32_t written = 0;
    float pen = start;
    for (size_t i = 0; i < length; ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == '\t') {
            // Tab stops lie every 64 pixels from x = 0 of the overlay, not from the start of the
            // text, and are not scaled: a pen at 70 goes to 128.
            pen = TabStop(pen);
            continue;
        }
        const BuiltinGlyph* g = GlyphOf(c);
        // A character without a glyph takes no room.
        if (g == nullptr) continue;
        // The page's records are ink boxes: the quad sits at the glyph's offset from the pen.
        if (c != ' ' && out != nullptr) {
            const float l = pen + float(g->offset) * xscale, r = l + float(g->w) * xscale;
            const float b = top + float(g->h) * yscale;
            // Page pixels become texture coordinates by division with the page size.
            const float u0 = float(g->x) / pageWidth, v0 = float(g->y) / pageHeight;
            const float u1 = float(g->x + g->w) / pageWidth, v1 = float(g->y + g->h) / pageHeight;
            *out++ = {u0, v0, colour, l, top, kTextDepth};
            *out++ = {u1, v0, colour, r, top, kTextDepth};
            *out++ = {u1, v1, colour, r, b, kTextDepth};
            *out++ = {u1, v1, colour, r, b, kTextDepth};
            *out++ = {u0, v1, colour, l, b, kTextDepth};
            *out++ = {u0, v0, colour, l, top, kTextDepth};
            written += 6;
        }
        // Spaces reach this line too: they draw no quad but still move the pen.
        pen += float(g->shift) * xscale;
    }
    // Gives back what the loop did not use: "A B" reserves 18 vertices and writes 12, so 6 are
    // returned. Only a count is passed, so this has to come before anything else is allocated from
    // the batch.
    if (out != nullptr) VertexBuilder_Unreserve(int32_t(length * 6) - written);
    return int32_t(pen - start);
}

int32_t DebugOverlay_TextWidth(const char* text, int32_t maxCharacters)
{
    if (text == nullptr) return 0;
    const size_t length = TextLength(text, maxCharacters);
    // The pen starts at 0, so text with tabs can measure differently from what is drawn elsewhere:
    // a leading tab adds nothing here, but 54 pixels when drawn from x = 10.
    float pen = 0;
    for (size_t i = 0; i < length; ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == '\t') {
            pen = TabStop(pen);
        } else if (const BuiltinGlyph* g = GlyphOf(c)) {
            pen += float(g->shift);
        }
    }
    return int32_t(pen);
}

int32_t DebugOverlay_Printf(float x, float y, uint32_t colour, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    const char* text = Format(format, args);
    va_end(args);
    return DebugOverlay_DrawText(x, y, 1, 1, colour, text, -1);
}

int32_t DebugOverlay_PrintfCentred(float y, int32_t width, uint32_t colour, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    const char* text = Format(format, args);
    va_end(args);
    // The added 1 rounds an odd remainder up: a width of 100 and a text of 51 give 25 instead of
    // 24. Text wider than the area starts left of it.
    const int32_t x = (width + 1 - DebugOverlay_TextWidth(text, -1)) / 2;
    return DebugOverlay_DrawText(float(x), y, 1, 1, colour, text, -1);
}

int32_t DebugOverlay_PrintfOutlined(float x, float y, uint32_t outline, uint32_t colour, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    const char* text = Format(format, args);
    va_end(args);
    // Four copies shifted by one pixel along the diagonals form the outline. The text itself is
    // drawn last so that it lies on top, and the 2 added to its width covers the outline on both
    // sides.
    DebugOverlay_DrawText(x - 1, y - 1, 1, 1, outline, text, -1);
    DebugOverlay_DrawText(x + 1, y - 1, 1, 1, outline, text, -1);
    DebugOverlay_DrawText(x - 1, y + 1, 1, 1, outline, text, -1);
    DebugOverlay_DrawText(x + 1, y + 1, 1, 1, outline, text, -1);
    return DebugOverlay_DrawText(x, y, 1, 1, colour, text, -1) + 2;
}

int32_t DebugOverlay_LineHeight() { return LineHeight; }

// The flag may combine several bits; the others keep their state.
void DebugOverlay_SetFlag(uint32_t flag, bool on)
{
    if (on) {
        DebugOverlay_Flags |= flag;
    } else {
        DebugOverlay_Flags &= ~flag;
    }
}

// The struct is copied, so the caller's own need not outlive the call.
void DebugOverlay_SetServices(const DebugOverlayServices& services) { Services = services; }

void F_ShowDebugOverlay(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    // Changes the rate line and frame bar alone; the menu and the other overlays keep their flags.
    DebugOverlay_SetFlag(DebugOverlayFlag_Shown, ArgBool(args, 0));
}
