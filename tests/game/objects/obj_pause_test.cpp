// The pause screen: P freezes the game over its last picture with only the pause and the fog
// active, the picture comes back from its buffer when its surface is lost (freed, or by a window
// resize), P again brings every instance back and lets go of the picture's ids, a dialogue open at
// the pause comes back as it was, and leaving the room frees the picture and its buffer.
#include "game/frame_readback.h"
#include "game/lab_probes.h"

#include "core/streams/buffer.h"
#include "core/streams/buffer_table.h"
#include "gfx/device/game_window.h"
#include "gfx/device/graphics_device.h"
#include "gfx/textures/bitmap.h"
#include "gfx/textures/surfaces.h"
#include "game/scripts/scripts.h"

#include <algorithm>
#include <memory>
#include <set>
#include <string>

namespace {

constexpr int32_t PictureWidth = 688;
constexpr int32_t PictureHeight = 387;
// The hearts at the top left are drawn on the GUI layer, which the picture does not hold.
constexpr int32_t PlayAreaTop = 24;

std::vector<ProbeStep> PressP()
{
    return {Do([](std::ostream&) { WinInput_KeyDown(PauseKey, 0, false); }), Do([](std::ostream&) { WinInput_KeyUp(PauseKey, 0); })};
}

int32_t PauseHandle(const LinkRecord& record) { return int32_t(ObjectNumber(ObjectIndex_Pause, record)); }

// A surface of the picture's size with this id (an id freed may be taken by a surface of another size).
bool PictureSurface(int32_t id)
{
    return GR_Surface_Exists(id) && GR_Surface_GetWidth(id) == PictureWidth && GR_Surface_GetHeight(id) == PictureHeight;
}

// A buffer of the picture's size with this id.
bool PictureBuffer(int32_t id)
{
    const IBuffer* buffer = Buffer_Get(id);
    return buffer != nullptr && buffer->size == PictureWidth * PictureHeight * 4;
}

// The objects of the active instances, each once, in order.
std::string ActiveObjects()
{
    std::set<int32_t> objects;
    for (CInstance* instance = CurrentRoom->activeInstances.first; instance; instance = instance->depthNext) objects.insert(instance->objectIndex);
    std::string text;
    for (int32_t object : objects) text += std::to_string(object) + " ";
    return text;
}

// The picture's pixels as its surface holds them; empty without the surface.
std::vector<uint32_t> PicturePixels(int32_t id)
{
    std::unique_ptr<TBitmap> bitmap(PictureSurface(id) ? GR_Surface_ReadToBitmap(id, 0, 0, PictureWidth, PictureHeight) : nullptr);
    std::vector<uint32_t> pixels;
    if (!bitmap) return pixels;
    uint8_t* rows = nullptr;
    int32_t stride = 0;
    bitmap->Lock(0, &rows, &stride);
    for (int32_t row = 0; row < PictureHeight; ++row) {
        const auto* line = reinterpret_cast<const uint32_t*>(rows + row * stride);
        pixels.insert(pixels.end(), line, line + PictureWidth);
    }
    return pixels;
}

int32_t ActiveCount()
{
    int32_t count = 0;
    for (CInstance* instance = CurrentRoom->activeInstances.first; instance; instance = instance->depthNext) ++count;
    return count;
}

}  // namespace

// The window shows the picture kept in the buffer, in the play area, both while its surface lives
// and after the surface was lost and made again from the buffer.
TEST_F(ReadBack, ThePausedGameShowsItsPictureAndRestoresItFromTheBuffer)
{
    const auto values = RunUntilCaptured(
        [](int32_t frame) {
            if (frame == 1) Put(ObjectIndex_Shroud, var_fog_on, Bool(false));
            if (frame == 5) WinInput_KeyDown(PauseKey, 0, false);
            if (frame == 6) WinInput_KeyUp(PauseKey, 0);
            if (frame == 12) GR_Surface_Free(PauseHandle(var_pauseSurf), true);
        },
        [](const CapturedFrame& window, std::ostream& lines) {
            lines << "pause=" << ObjectNumber(ObjectIndex_Pause, var_pause) << "\n";
            lines << "surface=" << GR_Surface_Exists(PauseHandle(var_pauseSurf)) << "\n";
            const IBuffer* buffer = Buffer_Get(PauseHandle(var_pauseSurfBuffer));
            if (buffer == nullptr) return;
            lines << "size=" << buffer->size << "\n";
            std::set<uint32_t> colours;
            int32_t different = 0;
            for (int32_t y = PlayAreaTop; y < std::min(PictureHeight, window.height); ++y) {
                for (int32_t x = 0; x < std::min(PictureWidth, window.width); ++x) {
                    uint32_t kept = 0;
                    std::memcpy(&kept, buffer->data + (size_t(y) * PictureWidth + x) * 4, 4);
                    colours.insert(kept & 0xFFFFFF);
                    different += (kept & 0xFFFFFF) != (window.At(x, y) & 0xFFFFFF);
                }
            }
            lines << "colours=" << colours.size() << "\n";
            lines << "different=" << different << "\n";
        },
        20);
    EXPECT_EQ(values.at("pause"), "1") << Output();
    EXPECT_EQ(values.at("surface"), "1") << "made again from the buffer";
    EXPECT_EQ(values.at("size"), std::to_string(PictureWidth * PictureHeight * 4));
    EXPECT_GT(std::stoi(values.at("colours")), 20) << "the picture holds the lab";
    EXPECT_EQ(values.at("different"), "0");
}

TEST_F(GameRun, PauseLeavesOnlyItselfAndTheFogActiveAndResumeBringsEveryInstanceBack)
{
    auto before = std::make_shared<int32_t>(0);
    auto handles = std::make_shared<std::pair<int32_t, int32_t>>();
    std::vector<ProbeStep> steps = {WaitFrames(3), Do([before](std::ostream&) { *before = ActiveCount(); })};
    Append(steps, PressP());
    steps.push_back(WaitFrames(1));
    steps.push_back(Do([handles](std::ostream& lines) {
        lines << "paused objects=" << ActiveObjects() << "\n";
        lines << "paused=" << ObjectNumber(ObjectIndex_Pause, var_pause) << "\n";
        *handles = {PauseHandle(var_pauseSurf), PauseHandle(var_pauseSurfBuffer)};
        lines << "surface while paused=" << GR_Surface_Exists(handles->first) << "\n";
        lines << "buffer while paused=" << PictureBuffer(handles->second) << "\n";
    }));
    Append(steps, PressP());
    steps.push_back(WaitFrames(1));
    steps.push_back(Do([before, handles](std::ostream& lines) {
        lines << "resumed=" << (ActiveCount() == *before) << "\n";
        lines << "paused after=" << ObjectNumber(ObjectIndex_Pause, var_pause) << "\n";
        lines << "surface after=" << PictureSurface(handles->first) << "\n";
        lines << "buffer after=" << PictureBuffer(handles->second) << "\n";
        lines << "ids after=" << PauseHandle(var_pauseSurf) << " " << PauseHandle(var_pauseSurfBuffer) << "\n";
    }));
    const auto values = RunGameInTheLab(StepsProbe(std::move(steps)));
    EXPECT_EQ(values.at("paused objects"), std::to_string(ObjectIndex_Shroud) + " " + std::to_string(ObjectIndex_Pause) + " ") << Output();
    EXPECT_EQ(values.at("paused"), "1");
    EXPECT_EQ(values.at("surface while paused"), "1");
    EXPECT_EQ(values.at("buffer while paused"), "1");
    EXPECT_EQ(values.at("resumed"), "1");
    EXPECT_EQ(values.at("paused after"), "0");
    EXPECT_EQ(values.at("surface after"), "0");
    EXPECT_EQ(values.at("buffer after"), "0");
    EXPECT_EQ(values.at("ids after"), "-1 -1");
}

// A dialogue open at the pause is deactivated with the rest and comes back on its page, its text
// revealed as far as at the pause: two characters more at most, one in the frame that pauses and
// one in the frame that resumes, where the ten paused frames would have revealed six.
namespace {

struct DialogueState {
    double page = -1, character = -1;
    bool visible = false;
};

DialogueState Dialogue()
{
    CInstance* box = FindInstance(ObjectIndex_DialogSystem);
    if (box == nullptr) return {};
    return {RValueToReal(MemberOf(box, var_current_page.id)), RValueToReal(MemberOf(box, var_current_char.id)),
            RValueToBool(MemberOf(box, var_is_visible.id))};
}

void ShowADialogue()
{
    RValue texts[2] = {};
    RValueInitString(&texts[0], "a first page of some length");
    RValueInitString(&texts[1], "second");
    RValue* elements[] = {&texts[0], &texts[1]};
    RValue pages{.i64 = 0, .flags = 0, .kind = ValueKind_Undefined};
    CallBuiltinByIndex(GlobalObject, GlobalObject, &pages, 2, Builtin_FindIndex("@@NewVSLArray@@"), elements);
    RValue arguments[] = {RValue_Real(3), pages};
    RValue* pointers[] = {&arguments[0], &arguments[1]};
    RValue result{.i64 = 0, .flags = 0, .kind = ValueKind_Undefined};
    vsl_Script_show_dialog(GlobalObject, GlobalObject, &result, 2, pointers);
    RValueFree(&texts[0]);
    RValueFree(&texts[1]);
    RValueFree(&pages);
}

}  // namespace

TEST_F(GameRun, ADialogueOpenAtThePauseComesBackAsItWas)
{
    auto atPause = std::make_shared<DialogueState>();
    std::vector<ProbeStep> steps = {WaitFrames(3), Do([](std::ostream&) { ShowADialogue(); }), WaitFrames(6)};
    steps.push_back(Do([atPause](std::ostream&) {
        *atPause = Dialogue();
        WinInput_KeyDown(PauseKey, 0, false);
    }));
    steps.push_back(Do([](std::ostream&) { WinInput_KeyUp(PauseKey, 0); }));
    steps.push_back(WaitFrames(10));
    steps.push_back(Do([](std::ostream& lines) { lines << "active while paused=" << (FindInstance(ObjectIndex_DialogSystem) != nullptr) << "\n"; }));
    Append(steps, PressP());
    steps.push_back(Do([atPause](std::ostream& lines) {
        const DialogueState after = Dialogue();
        lines << "page=" << atPause->page << " " << after.page << "\n";
        lines << "visible=" << atPause->visible << after.visible << "\n";
        lines << "characters=" << atPause->character << " " << after.character << "\n";
        lines << "revealed while paused=" << after.character - atPause->character << "\n";
    }));
    const auto values = RunGameInTheLab(StepsProbe(std::move(steps)));
    EXPECT_EQ(values.at("active while paused"), "0") << Output();
    EXPECT_EQ(values.at("page"), "0 0");
    EXPECT_EQ(values.at("visible"), "11");
    EXPECT_LE(std::stod(values.at("revealed while paused")), 2) << values.at("characters");
    EXPECT_GE(std::stod(values.at("revealed while paused")), 0) << values.at("characters");
}

// Leaving the room while paused runs the pause's clean-up: the picture and its buffer are gone.
TEST_F(GameRun, LeavingTheRoomFreesThePictureAndItsBuffer)
{
    auto handles = std::make_shared<std::pair<int32_t, int32_t>>();
    std::vector<ProbeStep> steps = {WaitFrames(3)};
    Append(steps, PressP());
    steps.push_back(WaitFrames(1));
    steps.push_back(Do([handles](std::ostream& lines) {
        *handles = {PauseHandle(var_pauseSurf), PauseHandle(var_pauseSurfBuffer)};
        lines << "kept=" << GR_Surface_Exists(handles->first) << PictureBuffer(handles->second) << "\n";
        PendingRoomCode = Room_FindByName("rm_lab");
    }));
    steps.push_back(WaitFrames(3));
    steps.push_back(Do([handles](std::ostream& lines) {
        lines << "freed=" << PictureSurface(handles->first) << PictureBuffer(handles->second) << "\n";
    }));
    const auto values = RunGameInTheLab(StepsProbe(std::move(steps)));
    EXPECT_EQ(values.at("kept"), "11") << Output();
    EXPECT_EQ(values.at("freed"), "00");
}

// A window resize while paused frees every surface, the picture's too: it is made again from its
// buffer. The buffer's first pixel is marked before the resize, so the picture shows the mark
// only when it was made again, and every other pixel as it was.
TEST_F(GameRun, APictureLostToAWindowResizeWhilePausedComesBackFromItsBuffer)
{
    constexpr uint8_t Mark[] = {0x12, 0x34, 0x56, 0xFF};
    auto before = std::make_shared<std::vector<uint32_t>>();
    std::vector<ProbeStep> steps = {WaitFrames(3)};
    Append(steps, PressP());
    steps.push_back(WaitFrames(1));
    steps.push_back(Do([before, &Mark](std::ostream&) {
        *before = PicturePixels(PauseHandle(var_pauseSurf));
        std::memcpy(Buffer_Get(PauseHandle(var_pauseSurfBuffer))->data, Mark, sizeof(Mark));
        GR_Window_SetSize(800, 450);
    }));
    steps.push_back(WaitUntil([] { return GR_GetRenderTargetWidth() == 800; }));
    steps.push_back(WaitFrames(2));
    steps.push_back(Do([before, &Mark](std::ostream& lines) {
        const std::vector<uint32_t> after = PicturePixels(PauseHandle(var_pauseSurf));
        lines << "paused=" << ObjectNumber(ObjectIndex_Pause, var_pause) << "\n";
        lines << "colours=" << std::set<uint32_t>(before->begin(), before->end()).size() << "\n";
        if (after.size() != before->size()) return;
        uint32_t mark = 0;
        std::memcpy(&mark, Mark, sizeof(Mark));
        lines << "marked=" << (after[0] == mark && (*before)[0] != mark) << "\n";
        lines << "rest same=" << std::equal(after.begin() + 1, after.end(), before->begin() + 1) << "\n";
    }));
    const auto values = RunGameInTheLab(StepsProbe(std::move(steps)));
    EXPECT_EQ(values.at("paused"), "1") << Output();
    EXPECT_GT(std::stoi(values.at("colours")), 20) << "the picture holds the lab";
    EXPECT_EQ(values.at("marked"), "1") << "made again from the buffer";
    EXPECT_EQ(values.at("rest same"), "1");
}

// After a pause and its resume, the next buffer made takes the lowest free slot, the picture's old
// one; the room's end leaves that buffer alone.
TEST_F(GameRun, ABufferMadeAfterTheResumeOutlivesThePausesCleanUp)
{
    auto ids = std::make_shared<std::pair<int32_t, int32_t>>(-1, -1);
    std::vector<ProbeStep> steps = {WaitFrames(3)};
    Append(steps, PressP());
    steps.push_back(WaitFrames(1));
    steps.push_back(Do([ids](std::ostream&) { ids->first = PauseHandle(var_pauseSurfBuffer); }));
    Append(steps, PressP());
    steps.push_back(WaitFrames(1));
    steps.push_back(Do([ids](std::ostream&) {
        ids->second = Buffer_Create(16, 0, 1);
        PendingRoomCode = Room_FindByName("rm_lab");
    }));
    steps.push_back(WaitFrames(3));
    steps.push_back(Do([ids](std::ostream& lines) {
        lines << "old slot=" << (ids->second == ids->first) << "\nkept=" << (Buffer_Get(ids->second) != nullptr) << "\n";
    }));
    const auto values = RunGameInTheLab(StepsProbe(std::move(steps)));
    EXPECT_EQ(values.at("old slot"), "1") << Output();
    EXPECT_EQ(values.at("kept"), "1");
}
