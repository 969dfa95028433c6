/*
 * Offers view slots as functions layered on the builtin variables: a call finds its variable by
 * name and runs that variable's getter or setter, so slot fallback and conversion stay in one
 * place. The variables must be registered before a script calls these functions, since a name that
 * is not found makes the call do nothing.
 */
#include "shell/variables/view_builtins.h"

#include "core/builtins/builtin_arguments.h"
#include "core/builtins/builtin_function_table.h"
#include "core/builtins/builtin_variable_table.h"
#include "core/values/value_copy.h"
#include "draw/views/camera_builtins.h"

namespace {

// The slot variables map a view index outside 0..7 to view 0 themselves.
template <const char* Variable>
void F_ViewGet(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    const int32_t id = Variable_FindBuiltin(Variable);
    if (id < 0) return;
    // The getter assigns over result, so what it held is released first; this comes after the
    // lookup so that a failed one leaves result untouched.
    RValueRelease(&result);
    // A null instance is enough because the view getters ignore it.
    BuiltinVariables.entries[id].getter(nullptr, ArgInt32(args, 0), &result);
}

template <const char* Variable>
void F_ViewSet(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    const int32_t id = Variable_FindBuiltin(Variable);
    if (id < 0) return;
    RValue value = RValue_Real(ArgReal(args, 1));
    // The setter is called without a null test, so only variables that have one may be used with
    // this template.
    BuiltinVariables.entries[id].setter(nullptr, ArgInt32(args, 0), &value);
}

// These are named arrays because a string literal cannot be a template argument, while an array
// with static storage can.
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

// Getters take the view index; setters take the index and then the value.
constexpr ViewEntry ViewEntries[] = {
    {"view_get_camera", F_ViewGet<kViewCameraName>, 1},
    {"view_get_visible", F_ViewGet<ViewVisible>, 1},
    {"view_get_xport", F_ViewGet<ViewXPort>, 1},
    {"view_get_yport", F_ViewGet<ViewYPort>, 1},
    {"view_get_wport", F_ViewGet<ViewWPort>, 1},
    {"view_get_hport", F_ViewGet<ViewHPort>, 1},
    {"view_get_surface_id", F_ViewGet<ViewSurfaceId>, 1},
    {"view_set_camera", F_ViewSet<kViewCameraName>, 2},
    {"view_set_visible", F_ViewSet<ViewVisible>, 2},
    {"view_set_xport", F_ViewSet<ViewXPort>, 2},
    {"view_set_yport", F_ViewSet<ViewYPort>, 2},
    {"view_set_wport", F_ViewSet<ViewWPort>, 2},
    {"view_set_hport", F_ViewSet<ViewHPort>, 2},
    {"view_set_surface_id", F_ViewSet<ViewSurfaceId>, 2},
};

}  // namespace

void ViewBuiltins_Register()
{
    Camera_RegisterBuiltins();
    for (const ViewEntry& entry : ViewEntries) Builtin_Register(entry.name, entry.function, entry.arguments);
}
