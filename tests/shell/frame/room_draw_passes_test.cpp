// The frame draw as game code sees it: the order of the draw events around the views, the layers
// walked from the back, the passes stopping at a deactivated instance, instances without a draw
// event drawing their sprite, an applied layer effect's host called around its layer, and the
// profiler sections of the frame draw.
#include "shell/objects/object_test_support.h"

#include "core/data_image/game_header.h"
#include "core/gc/garbage_collector.h"
#include "core/methods/method_call.h"
#include "core/methods/script_ref.h"
#include "core/runtime/profiler.h"
#include "core/text/shared_text.h"
#include "core/values/value_copy.h"
#include "draw/effects/effect_instances.h"
#include "draw/frame/room_draw.h"
#include "draw/views/camera_manager.h"
#include "draw/views/room_view.h"
#include "gfx/device/graphics_device.h"
#include "gfx/state/draw_state.h"
#include "gfx/textures/surfaces.h"
#include "rooms/layers/layer.h"
#include "shell/frame/room_draw_passes.h"

#include "error_capture.h"

#include <algorithm>
#include <utility>

namespace {

constexpr int32_t Draw = 8;

// Pre-draw, draw begin, draw, draw end, post-draw and the three GUI passes, as codes 1 to 8.
const std::vector<ObjectEvent> DrawEvents{{Draw, 76, 1}, {Draw, 72, 2}, {Draw, 0, 3}, {Draw, 73, 4},
    {Draw, 77, 5}, {Draw, 74, 6}, {Draw, 64, 7}, {Draw, 75, 8}};

// The calls an effect host's methods received: the method, the event they ran in and the layer id.
std::vector<std::string> EffectCalls;

template <const char* Method>
void RecordEffectCall(RValue&, KWObjectBase*, KWObjectBase*, int argc, RValue* args)
{
    EffectCalls.push_back(std::string(Method) + " " + std::to_string(CurrentEvent.type) + "/" +
                          std::to_string(CurrentEvent.subtype) + " layer " + std::to_string(argc > 0 ? int(args[0].real) : -1));
}

constexpr char LayerBegin[] = "layer_begin";
constexpr char LayerEnd[] = "layer_end";

struct SeenDraw {
    CInstance* who;
    int32_t subtype;
    int32_t view;

    bool operator==(const SeenDraw&) const = default;
};

}  // namespace

class RoomDrawPasses : public ObjectTest {
protected:
    void SetUp() override
    {
        ObjectTest::SetUp();
        RoomDrawPasses_Install();
        LoadObjects({Named("drawer", -1, DrawEvents), Named("plain")});
        ObjectLists_Rebuild();
        CurrentRoom = &room;
        for (int32_t code = 1; code <= 8; ++code) {
            Handlers[code] = [this](CInstance* self, CInstance*) {
                seen.push_back({self, CurrentEvent.subtype, CurrentViewIndex});
            };
        }
    }

    void TearDown() override
    {
        room.FreeLayers();
        ObjectTest::TearDown();
    }

    void ShowView(int32_t index)
    {
        room.viewsEnabled = true;
        room.views[index]->visible = true;
    }

    CInstance* OnLayer(RoomLayer* layer)
    {
        CInstance* instance = Make(0);
        instance->flags |= InstanceFlag_Visible;
        LayerAddInstance(&room, layer, instance);
        return instance;
    }

    std::vector<SeenDraw> seen;
};

TEST_F(RoomDrawPasses, EachVisibleViewDrawsBetweenPreDrawAndPostDrawThenTheGuiPasses)
{
    CInstance* instance = Make(0);
    instance->flags |= InstanceFlag_Visible;
    ShowView(0);
    ShowView(3);
    Draw_Frame();
    const std::vector<SeenDraw> expected{{instance, 76, 0}, {instance, 72, 0}, {instance, 0, 0}, {instance, 73, 0},
        {instance, 72, 3}, {instance, 0, 3}, {instance, 73, 3}, {instance, 77, 7}, {instance, 74, 7},
        {instance, 64, 7}, {instance, 75, 7}};
    EXPECT_EQ(seen, expected);
    EXPECT_EQ(CurrentViewIndex, 0);
}

// While the profiler runs, the frame draw is one section and each view's room draw one inside it.
TEST_F(RoomDrawPasses, TheProfilerTimesTheFrameDrawWithEachViewsRoomDrawInside)
{
    ShowView(0);
    ShowView(3);
    Profiler::Init("unused.txt", 0, false);
    Profiler::FrameBegin();
    Draw_Frame();
    Profiler::FrameEnd();
    auto key = [](int32_t id) { return uint32_t(ProfileKind_Section) << 28 | uint32_t(id); };
    const std::vector<ProfileNode>& nodes = Profiler::State().nodes;
    const auto frame = std::find_if(nodes.begin(), nodes.end(),
        [&](const ProfileNode& node) { return node.key == key(ProfileSection_DrawRoom); });
    ASSERT_NE(frame, nodes.end());
    EXPECT_EQ(frame->calls, 1);
    ASSERT_GE(frame->firstChild, 0);
    const ProfileNode& view = nodes[size_t(frame->firstChild)];
    EXPECT_EQ(view.key, key(ProfileSection_DrawTheRoom));
    EXPECT_EQ(view.calls, 2);
    Profiler::Free();
}

TEST_F(RoomDrawPasses, ViewsOnButNoneVisibleDrawNoRoom)
{
    CInstance* instance = Make(0);
    instance->flags |= InstanceFlag_Visible;
    room.viewsEnabled = true;
    Draw_Frame();
    const std::vector<SeenDraw> expected{
        {instance, 76, 0}, {instance, 77, 7}, {instance, 74, 7}, {instance, 64, 7}, {instance, 75, 7}};
    EXPECT_EQ(seen, expected);
}

TEST_F(RoomDrawPasses, LayersDrawFromTheBackAndADeactivatedInstanceHidesTheRestOfItsLayer)
{
    RoomLayer* front = LayerCreate(&room, -100, "Front");
    RoomLayer* back = LayerCreate(&room, 100, "Back");
    CInstance* hidden = OnLayer(front);
    CInstance* deactivated = OnLayer(front);
    CInstance* first = OnLayer(front);
    CInstance* behind = OnLayer(back);
    // The first instance drawn deactivates one of the front layer in its pre-draw event: until the
    // frame's changes are applied, that one keeps its place in its layer.
    Handlers[1] = [&, record = Handlers[1]](CInstance* self, CInstance* other) {
        record(self, other);
        if (self == behind) deactivated->Deactivate();
    };
    std::vector<CInstance*> listed;
    for (LayerElement* element = front->elements.first; element != nullptr; element = element->next)
        listed.push_back(static_cast<LayerInstanceElement*>(element)->instance);
    ASSERT_EQ(listed, (std::vector<CInstance*>{first, deactivated, hidden})) << "a new instance goes first";
    Draw_Frame();
    std::vector<CInstance*> drawn;
    for (const SeenDraw& event : seen)
        if (event.subtype == 0) drawn.push_back(event.who);
    EXPECT_EQ(drawn, (std::vector<CInstance*>{behind, first}));
    for (const SeenDraw& event : seen) EXPECT_NE(event.who, hidden) << "event " << event.subtype;
}

TEST_F(RoomDrawPasses, AnInvisibleLayerRunsNoneOfItsInstancesEvents)
{
    RoomLayer* layer = LayerCreate(&room, 0, "Hidden");
    OnLayer(layer);
    layer->visible = false;
    Draw_Frame();
    EXPECT_TRUE(seen.empty());
}

TEST_F(RoomDrawPasses, AForcedDepthDrawsEveryLayerAtIt)
{
    OnLayer(LayerCreate(&room, 100, "Back"));
    std::vector<float> depths;
    Handlers[3] = [&](CInstance*, CInstance*) { depths.push_back(GR_DrawDepth); };
    Draw_Frame();
    LayerForcedDrawDepth = {.forced = true, .depth = -42};
    Draw_Frame();
    LayerForcedDrawDepth = {};
    EXPECT_EQ(depths, (std::vector<float>{100, -42}));
}

TEST_F(RoomDrawPasses, PortScaleIsTheApplicationSurfaceOverTheExtentOfTheVisiblePorts)
{
    const int32_t savedWidth = ApplicationSurfaceWidth, savedHeight = ApplicationSurfaceHeight;
    *room.views[0] = RoomView{.visible = true, .portWidth = 640, .portHeight = 480};
    *room.views[1] = RoomView{.visible = true, .portX = 640, .portWidth = 640, .portHeight = 480};
    room.viewsEnabled = true;
    const struct {
        const char* what;
        int32_t surfaceWidth;
        bool secondVisible;
        int32_t portWidth;
        float x, y;
    } cases[] = {
        {"a surface as wide as both ports", 1280, true, 640, 1, 1},
        {"a surface half as wide", 640, true, 640, 0.5f, 1},
        {"one view", 640, false, 640, 1, 1},
        {"ports of no width: unscaled", 640, true, 0, 1, 1},
    };
    for (const auto& c : cases) {
        ApplicationSurfaceWidth = c.surfaceWidth;
        ApplicationSurfaceHeight = 480;
        room.views[1]->visible = c.secondVisible;
        room.views[0]->portWidth = room.views[1]->portWidth = c.portWidth;
        room.views[1]->portX = c.portWidth;
        PortScale = {};
        UpdateViews();
        EXPECT_FLOAT_EQ(PortScale.x, c.x) << c.what;
        EXPECT_FLOAT_EQ(PortScale.y, c.y) << c.what;
    }
    ApplicationSurfaceWidth = savedWidth;
    ApplicationSurfaceHeight = savedHeight;
}

// Ports that one test's frame scaled are not scaled in the next, which would map its window points
// through them: each test starts with the unit scale of a new process. Unshuffled, the second runs
// right after the first.
TEST_F(RoomDrawPasses, ATestMayEndWithItsPortsScaled)
{
    const int32_t savedWidth = ApplicationSurfaceWidth, savedHeight = ApplicationSurfaceHeight;
    ApplicationSurfaceWidth = 640;
    ApplicationSurfaceHeight = 480;
    *room.views[0] = RoomView{.visible = true, .portWidth = 320, .portHeight = 240};
    room.viewsEnabled = true;
    UpdateViews();
    ApplicationSurfaceWidth = savedWidth;
    ApplicationSurfaceHeight = savedHeight;
    ASSERT_FLOAT_EQ(PortScale.x, 2);
    ASSERT_FLOAT_EQ(PortScale.y, 2);
}

TEST_F(RoomDrawPasses, ThePortsAreUnscaledWhenATestStarts)
{
    EXPECT_FLOAT_EQ(PortScale.x, 1);
    EXPECT_FLOAT_EQ(PortScale.y, 1);
}

// A draw event that destroys layers the walk has still to reach, its own among them: the walk
// never steps into a recycled record (the address sanitizer checks this under the asan preset)
// and draws nothing of a destroyed layer.
TEST_F(RoomDrawPasses, ADrawEventThatDestroysLayersLeavesTheWalkOnLiveRecords)
{
    RoomLayer* back = LayerCreate(&room, 100, "Back");
    RoomLayer* middle = LayerCreate(&room, 0, "Middle");
    RoomLayer* front = LayerCreate(&room, -100, "Front");
    CInstance* afterDestroyer = OnLayer(back);
    CInstance* destroyer = OnLayer(back);  // a new instance goes first
    CInstance* inMiddle = OnLayer(middle);
    CInstance* inFront = OnLayer(front);
    const int32_t backId = back->id, middleId = middle->id;
    Handlers[3] = [&](CInstance* self, CInstance*) {
        seen.push_back({self, 0, 0});
        if (self == destroyer) {
            LayerDestroy(&room, middleId);
            LayerDestroy(&room, backId);
        }
    };
    Draw_Frame();
    std::vector<CInstance*> drawn;
    for (const SeenDraw& event : seen)
        if (event.subtype == 0) drawn.push_back(event.who);
    EXPECT_EQ(drawn.front(), destroyer);
    EXPECT_EQ(std::count(drawn.begin(), drawn.end(), inMiddle), 0);
    EXPECT_EQ(std::count(drawn.begin(), drawn.end(), afterDestroyer), 0);
    EXPECT_EQ(LayerFindById(&room, backId), nullptr);
    EXPECT_EQ(LayerFindById(&room, middleId), nullptr);
    seen.clear();
    Draw_Frame();
    EXPECT_NE(std::find(seen.begin(), seen.end(), SeenDraw{inFront, 0, 0}), seen.end())
        << "the next frame draws the layer that is left";
}

namespace {

int32_t CameraToDestroy = -1;
int32_t UpdateScriptRuns = 0;

// A native method as a camera's update script that destroys the camera it runs for.
void DestroyTheCamera(RValue&, KWObjectBase*, KWObjectBase*, int, RValue*)
{
    ++UpdateScriptRuns;
    CameraManager.DestroyById(CameraToDestroy, CurrentRoom->views);
}

}  // namespace

// In camera mode a view's update script runs instead of following; one that destroys its own
// camera ends the update there and the view draws without a camera (the address sanitizer checks
// that nothing touches the freed camera). A method stored as a script survives a collection.
TEST_F(RoomDrawPasses, ACameraScriptThatDestroysItsCameraEndsTheCamerasTurn)
{
    const bool newRuntime = NewRuntime;
    NewRuntime = true;
    CCamera* camera = CameraManager.CreateCamera();
    camera->viewWidth = 640;
    camera->viewHeight = 480;
    ShowView(0);
    room.views[0]->cameraId = camera->GetID();
    CameraToDestroy = camera->GetID();
    UpdateScriptRuns = 0;
    RValue method{};
    method.object = JS_CreateNativeFunction(DestroyTheCamera, 0);
    method.kind = ValueKind_Object;
    camera->SetUpdateScript(method);
    GC_CollectAll();
    ASSERT_EQ(RValueKind(&camera->updateScript), ValueKind_Object);
    CInstance* instance = Make(0);
    instance->flags |= InstanceFlag_Visible;
    Draw_Frame();
    EXPECT_EQ(UpdateScriptRuns, 1);
    EXPECT_EQ(CameraManager.GetCamera(CameraToDestroy), nullptr);
    EXPECT_NE(std::find(seen.begin(), seen.end(), SeenDraw{instance, 0, 0}), seen.end()) << "the view still draws";
    CameraManager.DestroyAll();
    NewRuntime = newRuntime;
}

TEST_F(RoomDrawPasses, AValueThatIsNoScriptIsReportedAndNotStoredAsACameraScript)
{
    CCamera* camera = CameraManager.CreateCamera();
    const ErrorsShown shown;
    RValue text{};
    RValueInitString(&text, "not a script");
    const std::string printed = ErrorsOf([&] { camera->SetBeginScript(text); });
    EXPECT_TRUE(Mentions(printed, "camera_set_begin_script :: invalid script reference")) << printed;
    EXPECT_EQ(RValueKind(&camera->beginScript), ValueKind_Number);
    camera->SetBeginScript(RValue_Real(3));
    EXPECT_EQ(camera->beginScript.real, 3);
    RValueFree(&text);
    CameraManager.DestroyAll();
}

// With one instance of one object as the only user of an event, the pass runs on that instance's
// layer alone; an instance on an invisible layer then draws nothing.
TEST_F(RoomDrawPasses, TheOnlyUserOfAnEventOnAnInvisibleLayerDrawsNothingInItsPass)
{
    RoomLayer* hidden = LayerCreate(&room, 0, "Hidden");
    RoomLayer* shown = LayerCreate(&room, 10, "Shown");
    OnLayer(hidden);
    hidden->visible = false;
    Make(1);  // an instance of an object without draw events
    LayerAddInstance(&room, shown, Make(1));
    Draw_Frame();
    EXPECT_TRUE(seen.empty());
}

// A room without layers draws its instances by depth: interleaved with legacy tiles each at its
// own depth (capped at 11000), or, without tiles, all at the depth the backgrounds left (12000).
TEST_F(RoomDrawPasses, ARoomWithoutLayersDrawsItsInstancesAtTheirDepthsOnlyAmongTiles)
{
    CInstance* deep = Make(0);
    deep->flags |= InstanceFlag_Visible;
    deep->depth = 20000;
    CInstance* shallow = Make(0);
    shallow->flags |= InstanceFlag_Visible;
    shallow->depth = -5;
    CInstance* const both[] = {deep, shallow};
    room.ResortInstances(both);
    std::vector<std::pair<CInstance*, float>> depths;
    Handlers[3] = [&](CInstance* self, CInstance*) { depths.push_back({self, GR_DrawDepth}); };
    Draw_Frame();
    EXPECT_EQ(depths, (std::vector<std::pair<CInstance*, float>>{{deep, 12000.0f}, {shallow, 12000.0f}}));
    room.SetTileCapacity(1);
    room.tileCount = 1;
    room.tiles[0] = RoomTile{.background = -1, .depth = 0};
    depths.clear();
    Draw_Frame();
    EXPECT_EQ(depths, (std::vector<std::pair<CInstance*, float>>{{deep, 11000.0f}, {shallow, -5.0f}}));
    room.SetTileCapacity(0);
    room.tileCount = 0;
}

// A room asks for a window of its size, or of the extent of its visible view ports, within the
// display.
TEST_F(RoomDrawPasses, ARoomAsksForTheWindowItsViewsOrItsSizeNeed)
{
    const GraphicsDisplay saved = GR_Display;
    GR_Display.display = {1000, 700};
    const struct {
        const char* what;
        bool views;
        int32_t width, height;
        GraphicsSize asked;
    } cases[] = {
        {"no views: the room", false, 300, 200, {300, 200}},
        {"no views, larger than the display", false, 1600, 900, {1000, 700}},
        {"views: the ports' extent", true, 300, 200, {720, 500}},
    };
    *room.views[0] = RoomView{.visible = true, .portX = 20, .portWidth = 400, .portHeight = 300};
    *room.views[2] = RoomView{.visible = true, .portX = 320, .portY = 100, .portWidth = 400, .portHeight = 400};
    for (const auto& c : cases) {
        room.viewsEnabled = c.views;
        room.width = c.width;
        room.height = c.height;
        GR_Display.pending = kNoGraphicsSize;
        SetWindowSizeFromRoom();
        EXPECT_EQ(GR_Display.pending.width, c.asked.width) << c.what;
        EXPECT_EQ(GR_Display.pending.height, c.asked.height) << c.what;
    }
    GR_Display = saved;
}

TEST_F(RoomDrawPasses, AnAppliedLayerEffectsHostRunsAroundItsLayerInTheDrawEvent)
{
    RoomLayer* layer = LayerCreate(&room, 0, "Filtered");
    OnLayer(layer);
    KWObjectBase* host = KWObjectBase::Allocate(0, ValueKind_Unset, ObjectKind_Struct, false);
    KWObjectBase::AddObjectMember(host, LayerBegin, JS_CreateNativeFunction(RecordEffectCall<LayerBegin>, 1), 0);
    KWObjectBase::AddObjectMember(host, LayerEnd, JS_CreateNativeFunction(RecordEffectCall<LayerEnd>, 1), 0);
    static const EffectDescription description{"recorder", "recorder", "recorder", EffectKind_Effect, {}};
    RValue effect = RValue_Real(0);
    effect.object = new EffectInstance(host, &description);
    effect.kind = ValueKind_Object;
    LayerSetEffect(layer, &effect);
    Handlers[3] = [](CInstance*, CInstance*) { EffectCalls.push_back("draw"); };
    const std::string id = std::to_string(layer->id);

    // Every pass brackets the layer; a filter acts only in the draw event itself.
    const auto inTheDrawEvent = [] {
        std::vector<std::string> calls;
        for (const std::string& call : EffectCalls)
            if (call == "draw" || call.find(" 8/0 ") != std::string::npos) calls.push_back(call);
        return calls;
    };
    EffectCalls.clear();
    Draw_Frame();
    EXPECT_EQ(inTheDrawEvent(), (std::vector<std::string>{"layer_begin 8/0 layer " + id, "draw", "layer_end 8/0 layer " + id}));

    layer->effectApplied = false;
    EffectCalls.clear();
    Draw_Frame();
    EXPECT_EQ(EffectCalls, std::vector<std::string>{"draw"});
}
