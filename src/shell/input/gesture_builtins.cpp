/*
 * Gives scripts a setter and a getter for the gesture thresholds held in the shared Gestures
 * object. Each table entry binds a script name to a function, mostly a template instance made for
 * one field, and Gesture_RegisterBuiltins hands the table to the builtin registry. The gesture
 * code reads Gestures afresh on each update, so a changed threshold also affects gestures already
 * under way.
 */
#include "shell/input/gesture_settings.h"

#include "core/builtins/builtin_arguments.h"
#include "core/builtins/builtin_function_table.h"
#include "core/text/number_truncation.h"

GestureSettings Gestures;

namespace {

using GestureBuiltin = void (*)(RValue&, KWObjectBase*, KWObjectBase*, int, RValue*);

// Scripts work in seconds while the time fields hold whole microseconds.
constexpr double kMicroseconds = 1000000.0;

// The field is a template argument, so each setting gets its own plain function that fits the
// GestureBuiltin pointer. A script value of 0.25 is stored as 250000.
template <int64_t GestureSettings::*Field>
void F_SetTime(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    Gestures.*Field = TruncateToInt64(ArgReal(args, 0) * kMicroseconds);
}

template <int64_t GestureSettings::*Field>
void F_GetTime(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue*)
{
    result = RValue_Real(double(Gestures.*Field) / kMicroseconds);
}

// The value is narrowed to float, so a script that sets 0.1 reads back about 0.100000001.
template <float GestureSettings::*Field>
void F_SetFloat(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    Gestures.*Field = ArgFloat(args, 0);
}

template <float GestureSettings::*Field>
void F_GetFloat(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue*)
{
    result = RValue_Real(Gestures.*Field);
}

// A switch despite its name: it decides whether taps are counted and posted at once or held back
// until a double tap is ruled out.
void F_GestureTapCount(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* args) { Gestures.tapCount = ArgBool(args, 0); }

void F_GestureGetTapCount(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue*)
{
    result = RValue_Real(Gestures.tapCount ? 1 : 0);
}

struct GestureBuiltinEntry {
    const char* name;
    GestureBuiltin function;
    int32_t argumentCount;
};

// The last column must agree with what the function reads: setters take args[0] and getters take
// nothing. pinchOppositeAngle has no entry, so scripts cannot reach it through this table.
const GestureBuiltinEntry GestureBuiltins[] = {
    {"gesture_drag_time", F_SetTime<&GestureSettings::dragTime>, 1},
    {"gesture_get_drag_time", F_GetTime<&GestureSettings::dragTime>, 0},
    {"gesture_drag_distance", F_SetFloat<&GestureSettings::dragDistance>, 1},
    {"gesture_get_drag_distance", F_GetFloat<&GestureSettings::dragDistance>, 0},
    {"gesture_flick_speed", F_SetFloat<&GestureSettings::flickSpeed>, 1},
    {"gesture_get_flick_speed", F_GetFloat<&GestureSettings::flickSpeed>, 0},
    {"gesture_double_tap_time", F_SetTime<&GestureSettings::doubleTapTime>, 1},
    {"gesture_get_double_tap_time", F_GetTime<&GestureSettings::doubleTapTime>, 0},
    {"gesture_double_tap_distance", F_SetFloat<&GestureSettings::doubleTapDistance>, 1},
    {"gesture_get_double_tap_distance", F_GetFloat<&GestureSettings::doubleTapDistance>, 0},
    {"gesture_pinch_distance", F_SetFloat<&GestureSettings::pinchDistance>, 1},
    {"gesture_get_pinch_distance", F_GetFloat<&GestureSettings::pinchDistance>, 0},
    {"gesture_pinch_angle_towards", F_SetFloat<&GestureSettings::pinchAngleTowards>, 1},
    {"gesture_get_pinch_angle_towards", F_GetFloat<&GestureSettings::pinchAngleTowards>, 0},
    {"gesture_pinch_angle_away", F_SetFloat<&GestureSettings::pinchAngleAway>, 1},
    {"gesture_get_pinch_angle_away", F_GetFloat<&GestureSettings::pinchAngleAway>, 0},
    {"gesture_rotate_angle", F_SetFloat<&GestureSettings::rotateAngle>, 1},
    {"gesture_get_rotate_angle", F_GetFloat<&GestureSettings::rotateAngle>, 0},
    {"gesture_rotate_time", F_SetTime<&GestureSettings::rotateTime>, 1},
    {"gesture_get_rotate_time", F_GetTime<&GestureSettings::rotateTime>, 0},
    {"gesture_tap_count", F_GestureTapCount, 1},
    {"gesture_get_tap_count", F_GestureGetTapCount, 0},
};

}  // namespace

void Gesture_RegisterBuiltins()
{
    for (const GestureBuiltinEntry& entry : GestureBuiltins) Builtin_Register(entry.name, entry.function, entry.argumentCount);
}
