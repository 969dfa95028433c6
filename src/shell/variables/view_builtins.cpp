#include "shell/variables/view_builtins.h"

#include "core/builtins/builtin_arguments.h"
#include "core/builtins/builtin_function_table.h"
#include "core/builtins/builtin_variable_table.h"
#include "core/values/value_copy.h"
#include "draw/views/camera_builtins.h"

namespace {

// The slot variables map a view index outside 0..7 to view 0 themselves.
template <const char* Variable>
void GetViewBuiltin(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    const int32_t id = Variable_FindBuiltin(Variable);
    if (id < 0) return;
    RValueRelease(&result);
    BuiltinVariables.entries[id].getter(nullptr, ArgInt32(args, 0), &result);
}

template <const char* Variable>
void SetView(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    const int32_t id = Variable_FindBuiltin(Variable);
    if (id < 0) return;
    RValue value = RValue_Real(ArgReal(args, 1));
    BuiltinVariables.entries[id].setter(nullptr, ArgInt32(args, 0), &value);
}

constexpr char kViewCameraName[] = "view_camera";
constexpr char ViewVisible[] = "view_visible";
constexpr char ViewXPort[] = "view_xport";
constexpr char ViewYPort[] = "view_yport";
constexpr char ViewWPort[] = "view_wport";
constexpr char ViewHPort[] = "view_hport";
constexpr char ViewSurfaceId[] = "view_surface_id";

struct ViewEntry {
    const char* name;
    BuiltinFn function;
    int32_t arguments;
};

constexpr ViewEntry ViewEntries[] = {
    {"view_get_camera", GetViewBuiltin<kViewCameraName>, 1},
    {"view_get_visible", GetViewBuiltin<ViewVisible>, 1},
    {"view_get_xport", GetViewBuiltin<ViewXPort>, 1},
    {"view_get_yport", GetViewBuiltin<ViewYPort>, 1},
    {"view_get_wport", GetViewBuiltin<ViewWPort>, 1},
    {"view_get_hport", GetViewBuiltin<ViewHPort>, 1},
    {"view_get_surface_id", GetViewBuiltin<ViewSurfaceId>, 1},
    {"view_set_camera", SetView<kViewCameraName>, 2},
    {"view_set_visible", SetView<ViewVisible>, 2},
    {"view_set_xport", SetView<ViewXPort>, 2},
    {"view_set_yport", SetView<ViewYPort>, 2},
    {"view_set_wport", SetView<ViewWPort>, 2},
    {"view_set_hport", SetView<ViewHPort>, 2},
    {"view_set_surface_id", SetView<ViewSurfaceId>, 2},
};

}  // namespace

void ViewBuiltins_Register()
{
    Camera_RegisterBuiltins();
    for (const ViewEntry& entry : ViewEntries) Builtin_Register(entry.name, entry.function, entry.arguments);
}
