#include "shell/variables/view_builtins.h"

#include "core/builtins/builtin_arguments.h"
#include "core/builtins/builtin_function_table.h"
#include "core/builtins/builtin_variable_table.h"
#include "core/values/value_copy.h"
#include "draw/views/camera_builtins.h"

namespace {

// The slot variables map a view index outside 0..7 to view 0 themselves.
template <const char* Variable>
void GetView(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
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

constexpr char ViewCamera[] = "view_camera";
constexpr char ViewVisible[] = "view_visible";
constexpr char ViewXPort[] = "view_xport";
constexpr char ViewYPort[] = "view_yport";
constexpr char ViewWPort[] = "view_wport";
constexpr char ViewHPort[] = "view_hport";
constexpr char ViewSurfaceId[] = "view_surface_id";

struct Entry {
    const char* name;
    BuiltinFn function;
    int32_t arguments;
};

constexpr Entry Entries[] = {
    {"view_get_camera", GetView<ViewCamera>, 1},
    {"view_get_visible", GetView<ViewVisible>, 1},
    {"view_get_xport", GetView<ViewXPort>, 1},
    {"view_get_yport", GetView<ViewYPort>, 1},
    {"view_get_wport", GetView<ViewWPort>, 1},
    {"view_get_hport", GetView<ViewHPort>, 1},
    {"view_get_surface_id", GetView<ViewSurfaceId>, 1},
    {"view_set_camera", SetView<ViewCamera>, 2},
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
    for (const Entry& entry : Entries) Builtin_Register(entry.name, entry.function, entry.arguments);
}
