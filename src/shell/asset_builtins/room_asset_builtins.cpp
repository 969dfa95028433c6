// The room builtins: queries and setters of room definitions, their views and cameras, adding,
// duplicating and assigning rooms, and their creation lists. They change the definition only: a
// room already entered keeps its run-time copy until it is entered afresh. A missing room or
// view changes nothing.
#include "core/arrays/array_results.h"
#include "core/builtins/builtin_arguments.h"
#include "core/errors/script_error.h"
#include "core/memory/memory_manager.h"
#include "core/text/shared_text.h"
#include "draw/views/camera_manager.h"
#include "rooms/rooms/room.h"
#include "shell/asset_builtins/resource_builtins.h"

namespace {

// Reads and changes room definitions by room index, and view slots by room index and view number.
// ArgRoom and ArgView turn arguments into pointers that may be null, and each builtin tests the
// pointer before it touches a field. Setters convert their arguments into locals first and write
// afterwards, so a wrong argument type is noticed even when the room is missing. Work on whole
// rooms is left to Room_Add, Room_Duplicate and Room_Assign, and records to the room's own
// methods. RoomRows lists the script names, and Resource_Register reads it through
// RoomAssetBuiltins.
constexpr int32_t ViewCount = 8;

CRoom* ArgRoom(const RValue* args, int32_t i) { return Room_GetByIndex(ArgInt32(args, i)); }

// The view slot of argument i of the room; null for a missing room, a view outside 0..7 or an
// empty slot.
RoomView* ArgView(CRoom* room, const RValue* args, int32_t i)
{
    // Converted before the room is tested, so a view argument of the wrong type is noticed for a
    // missing room too.
    const int32_t view = ArgInt32(args, i);
    // The unsigned cast checks both ends of the range in one comparison: -1 becomes 4294967295 and
    // fails against 8, as does 8 itself, while 0 to 7 pass. The slot read may still be null, so
    // callers must test the answer.
    return room != nullptr && uint32_t(view) < uint32_t(ViewCount) ? room->views[view] : nullptr;
}

void F_RoomExists(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    result = RValue_Real(Room_IndexValid(ArgInt32(args, 0)) ? 1 : 0);
}

void F_RoomGetName(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    RValueSetString(&result, Room_GetName(ArgInt32(args, 0)));
}

void F_RoomSetWidth(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    CRoom* room = ArgRoom(args, 0);
    const int32_t width = ArgInt32(args, 1);
    // The value is stored as given, with no lower or upper limit applied here.
    if (room != nullptr) room->width = width;
}

void F_RoomSetHeight(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    CRoom* room = ArgRoom(args, 0);
    const int32_t height = ArgInt32(args, 1);
    if (room != nullptr) room->height = height;
}

void F_RoomSetCaption(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    CRoom* room = ArgRoom(args, 0);
    const char* caption = ArgString(args, 1);
    if (room == nullptr) return;
    // The room owns its caption: the old text is freed so that it does not leak, and the new one
    // is duplicated so that the room does not depend on the script value it came from.
    MemoryManager_Free(room->caption);
    room->caption = MemoryManager_StrDup(caption);
}

void F_RoomSetPersistent(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    CRoom* room = ArgRoom(args, 0);
    const bool persistent = ArgBool(args, 1);
    if (room != nullptr) room->persistent = persistent;
}

void F_RoomSetBackgroundColour(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    CRoom* room = ArgRoom(args, 0);
    // The cast keeps the bits of a negative number: -1 is stored as 0xFFFFFFFF.
    const uint32_t colour = uint32_t(ArgInt32(args, 1));
    const bool show = ArgBool(args, 2);
    if (room == nullptr) return;
    room->colour = colour;
    room->showColour = show;
}

void F_RoomSetViewport(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    RoomView* view = ArgView(ArgRoom(args, 0), args, 1);
    const bool visible = ArgBool(args, 2);
    const int32_t x = ArgInt32(args, 3);
    const int32_t y = ArgInt32(args, 4);
    const int32_t width = ArgInt32(args, 5);
    const int32_t height = ArgInt32(args, 6);
    // The five values are converted before this test and before the first write, so the viewport
    // is not changed piece by piece between conversions.
    if (view == nullptr) return;
    view->visible = visible;
    view->portX = x;
    view->portY = y;
    view->portWidth = width;
    view->portHeight = height;
}

void F_RoomGetViewport(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    const RoomView* view = ArgView(ArgRoom(args, 0), args, 1);
    // The array keeps the argument order of room_set_viewport: visible, x, y, width, height. A
    // missing view gives five zeros, which a script cannot tell from a hidden view of zero size at
    // the origin.
    if (view == nullptr) return CreateArray(&result, 5, 0.0, 0.0, 0.0, 0.0, 0.0);
    CreateArray(&result, 5, view->visible ? 1.0 : 0.0, double(view->portX), double(view->portY),
                double(view->portWidth), double(view->portHeight));
}

void F_RoomSetViewEnabled(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    CRoom* room = ArgRoom(args, 0);
    const bool enabled = ArgBool(args, 1);
    if (room != nullptr) room->viewsEnabled = enabled;
}

void F_RoomAdd(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue*) { result = RValue_Real(Room_Add()); }

// The copy's views look through cameras cloned from the source's; a clone of a run-time room's
// camera would carry its end-with-the-room mark, and the copy keeps its cameras for good.
void F_RoomDuplicate(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    const int32_t index = Room_Duplicate(ArgInt32(args, 0));
    result = RValue_Real(index);
    // A failed copy raises no script error here; the script sees the negative index as the answer.
    if (index < 0) return;
    for (const RoomView* view : Room_GetByIndex(index)->views) {
        // A slot may be empty, and a camera id of -1 stands for no camera; both are passed over.
        if (view == nullptr || view->cameraId == -1) continue;
        // The lookup may find nothing, because room_set_camera stores an id without checking that
        // the camera exists.
        if (CCamera* camera = CameraManager.GetCamera(view->cameraId)) camera->forRoom = false;
    }
}

void F_RoomAssign(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    const int32_t destination = ArgInt32(args, 0);
    const int32_t source = ArgInt32(args, 1);
    if (!Room_Assign(destination, source)) ScriptError("Error assigning a room.");
}

// The record takes the next instance id now, so the reference names the instance the room makes
// when it is entered.
void F_RoomInstanceAdd(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    CRoom* room = ArgRoom(args, 0);
    const float x = ArgFloat(args, 1);
    const float y = ArgFloat(args, 2);
    const int32_t object = ArgInt32(args, 3);
    // A missing room gives a reference to -1. The object index is handed on without a check here.
    result = RValue_InstanceRef(room != nullptr ? room->AddInstanceRecord(x, y, object) : -1);
}

void F_RoomInstanceClear(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    if (CRoom* room = ArgRoom(args, 0)) room->ClearInstanceRecords();
}

void F_RoomGetCamera(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    const RoomView* view = ArgView(ArgRoom(args, 0), args, 1);
    // -1 has two meanings for the script: the view is missing, or it has no camera.
    result = RValue_Real(view != nullptr ? view->cameraId : -1);
}

void F_RoomSetCamera(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    RoomView* view = ArgView(ArgRoom(args, 0), args, 1);
    const int32_t camera = ArgInt32(args, 2);
    // The id is stored without a lookup; -1 takes the camera away from the view.
    if (view != nullptr) view->cameraId = camera;
}

// The viewport and camera rows are marked true and so exist only under the new runtime. The two
// spellings of the background colour builtin share one function, but each takes a builtin index of
// its own, so both rows must stay in place.
constexpr ResourceBuiltin RoomRows[] = {
    {"room_exists", F_RoomExists, 1, false},
    {"room_get_name", F_RoomGetName, 1, false},
    {"room_set_width", F_RoomSetWidth, 2, false},
    {"room_set_height", F_RoomSetHeight, 2, false},
    {"room_set_caption", F_RoomSetCaption, 2, false},
    {"room_set_persistent", F_RoomSetPersistent, 2, false},
    {"room_set_background_color", F_RoomSetBackgroundColour, 3, false},
    {"room_set_background_colour", F_RoomSetBackgroundColour, 3, false},
    {"room_set_viewport", F_RoomSetViewport, 7, true},
    {"room_get_viewport", F_RoomGetViewport, 2, true},
    {"room_set_view_enabled", F_RoomSetViewEnabled, 2, false},
    {"room_add", F_RoomAdd, 0, false},
    {"room_duplicate", F_RoomDuplicate, 1, false},
    {"room_assign", F_RoomAssign, 2, false},
    {"room_instance_add", F_RoomInstanceAdd, 4, false},
    {"room_instance_clear", F_RoomInstanceClear, 1, false},
    {"room_get_camera", F_RoomGetCamera, 2, true},
    {"room_set_camera", F_RoomSetCamera, 3, true},
};

}  // namespace

// The const span needs the extern declaration from the header for external linkage. It is the only
// way to reach RoomRows from outside, as the array sits in the unnamed namespace.
const ResourceRows RoomAssetBuiltins = RoomRows;
