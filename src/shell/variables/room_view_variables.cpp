/*
 * Exposes fields of the current room, and of its background and view slots, to scripts through
 * pointers to members. The accessor templates take a field and its type, and the type selects the
 * Stored conversion that a write goes through. CurrentRoom is read anew at each access, so the
 * variables follow a change of room. Without a room, writes do nothing yet succeed, and reads of
 * room and slot fields answer a fixed number.
 */
#include "shell/variables/room_view_variables.h"

#include "draw/frame/room_draw.h"
#include "rooms/rooms/background.h"
#include "rooms/rooms/room.h"
#include "shell/startup/run_state.h"
#include "shell/variables/variable_conversions.h"
#include "shell/variables/variable_registration.h"

namespace {

// Used for both backgrounds and views, so both arrays in the room need at least this many slots.
constexpr int32_t SlotCount = 8;

// How a setter turns the value into a field of the field's type: floats are narrowed, integers
// and colours rounded, flags rounded at least 1.
template <typename T>
T Stored(const RValue* value);
// The general template has no body, so a field of a type without its own specialisation here fails
// to link instead of being converted silently.
template <>
float Stored<float>(const RValue* value)
{
    return NarrowedValue(value);
}
template <>
int32_t Stored<int32_t>(const RValue* value)
{
    // Ties go to the even neighbour: 2.5 is stored as 2 and 3.5 as 4.
    return RoundedInt32(value);
}
template <>
uint32_t Stored<uint32_t>(const RValue* value)
{
    // The number passes through a signed integer and keeps its bits, so -1 is stored as
    // 4294967295.
    return uint32_t(RoundedInt32(value));
}
template <>
bool Stored<bool>(const RValue* value)
{
    // 0.5 rounds to 0 and is off, 0.6 rounds to 1 and is on, and negative numbers are off.
    return RoundedAtLeastOne(value);
}

// A field of the room itself; -1 without a room, whose setter then does nothing.
template <typename T, T CRoom::*Field>
bool GetRoomField(CInstance*, int32_t, RValue* result)
{
    return AnswerReal(result, CurrentRoom != nullptr ? double(CurrentRoom->*Field) : -1.0);
}

template <typename T, T CRoom::*Field>
bool SetRoomField(CInstance*, int32_t, RValue* value)
{
    // The value is converted only when there is a room to store it in.
    if (CurrentRoom != nullptr) CurrentRoom->*Field = Stored<T>(value);
    return true;
}

template <typename T, T RoomBackgroundSlot::*Field>
bool GetBackground(CInstance*, int32_t index, RValue* result)
{
    if (CurrentRoom == nullptr) return AnswerReal(result, -1);
    // ElementIndex compares as unsigned, so -1 becomes a huge number and falls back to slot 0 just
    // as 8 does. The slot is reached through a pointer without a null test, so a room must have
    // all its slots filled.
    return AnswerReal(result, double(CurrentRoom->backgrounds[ElementIndex(index, SlotCount)]->*Field));
}

template <typename T, T RoomBackgroundSlot::*Field>
bool SetBackground(CInstance*, int32_t index, RValue* value)
{
    if (CurrentRoom != nullptr) CurrentRoom->backgrounds[ElementIndex(index, SlotCount)]->*Field = Stored<T>(value);
    return true;
}

template <int32_t CBackground::*Measure>
bool GetBackgroundMeasure(CInstance*, int32_t index, RValue* result)
{
    // A size answers 0 when there is no room, unlike the slot fields, which answer -1.
    if (CurrentRoom == nullptr) return AnswerReal(result, 0);
    // The slot holds only the index of a background; the size comes from the background itself and
    // does not include the slot's xscale or yscale. An index that finds no background answers 0.
    const CBackground* background = Background_GetByIndex(CurrentRoom->backgrounds[ElementIndex(index, SlotCount)]->index);
    return AnswerReal(result, background != nullptr ? background->*Measure : 0);
}

// Absent is the answer without a room. The instance is ignored here and in SetView, so both can be
// called with a null one.
template <typename T, T RoomView::*Field, int32_t Absent = -1>
bool GetView(CInstance*, int32_t index, RValue* result)
{
    if (CurrentRoom == nullptr) return AnswerReal(result, Absent);
    return AnswerReal(result, double(CurrentRoom->views[ElementIndex(index, SlotCount)]->*Field));
}

template <typename T, T RoomView::*Field>
bool SetView(CInstance*, int32_t index, RValue* value)
{
    if (CurrentRoom != nullptr) CurrentRoom->views[ElementIndex(index, SlotCount)]->*Field = Stored<T>(value);
    return true;
}

// Builds a row from one field for both directions, so getter and setter cannot name different
// fields. Rows that are read-only or need another absent value are written out in full.
#define BACKGROUND(name, type, field) \
    {name, GetBackground<type, &RoomBackgroundSlot::field>, SetBackground<type, &RoomBackgroundSlot::field>}
#define VIEW(name, type, field) {name, GetView<type, &RoomView::field>, SetView<type, &RoomView::field>}

// The color and colour spellings share the same room fields, so a write through one is seen
// through the other.
const VariableEntry BackgroundVariables[] = {
    {"background_color", GetRoomField<uint32_t, &CRoom::colour>, SetRoomField<uint32_t, &CRoom::colour>},
    {"background_showcolor", GetRoomField<bool, &CRoom::showColour>, SetRoomField<bool, &CRoom::showColour>},
    {"background_colour", GetRoomField<uint32_t, &CRoom::colour>, SetRoomField<uint32_t, &CRoom::colour>},
    {"background_showcolour", GetRoomField<bool, &CRoom::showColour>, SetRoomField<bool, &CRoom::showColour>},
    BACKGROUND("background_visible", bool, visible),
    BACKGROUND("background_foreground", bool, foreground),
    BACKGROUND("background_index", int32_t, index),
    BACKGROUND("background_x", float, x),
    BACKGROUND("background_y", float, y),
    {"background_width", GetBackgroundMeasure<&CBackground::width>, nullptr},
    {"background_height", GetBackgroundMeasure<&CBackground::height>, nullptr},
    BACKGROUND("background_htiled", bool, tileHorizontally),
    BACKGROUND("background_vtiled", bool, tileVertically),
    BACKGROUND("background_xscale", float, xscale),
    BACKGROUND("background_yscale", float, yscale),
    BACKGROUND("background_hspeed", float, hspeed),
    BACKGROUND("background_vspeed", float, vspeed),
    BACKGROUND("background_blend", uint32_t, blend),
    BACKGROUND("background_alpha", float, alpha),
};

// view_current reads CurrentViewIndex and so does not depend on a room. view_camera is written out
// because it answers 0 without a room, where the macro would give -1.
const VariableEntry ViewVariables[] = {
    {"view_enabled", GetRoomField<bool, &CRoom::viewsEnabled>, SetRoomField<bool, &CRoom::viewsEnabled>},
    {"view_current", [](CInstance*, int32_t, RValue* r) { return AnswerReal(r, CurrentViewIndex); }, nullptr},
    VIEW("view_visible", bool, visible),
    VIEW("view_xview", float, viewX),
    VIEW("view_yview", float, viewY),
    VIEW("view_wview", float, viewWidth),
    VIEW("view_hview", float, viewHeight),
    VIEW("view_xport", int32_t, portX),
    VIEW("view_yport", int32_t, portY),
    VIEW("view_wport", int32_t, portWidth),
    VIEW("view_hport", int32_t, portHeight),
    VIEW("view_angle", float, angle),
    VIEW("view_hborder", int32_t, hborder),
    VIEW("view_vborder", int32_t, vborder),
    VIEW("view_hspeed", int32_t, hspeed),
    VIEW("view_vspeed", int32_t, vspeed),
    VIEW("view_object", int32_t, followObject),
    VIEW("view_surface_id", int32_t, surfaceId),
    {"view_camera", GetView<int32_t, &RoomView::cameraId, 0>, SetView<int32_t, &RoomView::cameraId>},
};

#undef BACKGROUND
#undef VIEW

}  // namespace

void RoomViewVariables_Register()
{
    // The order of the two calls is part of the fixed registration order: backgrounds come before
    // views.
    RegisterVariables(BackgroundVariables);
    RegisterVariables(ViewVariables);
}
