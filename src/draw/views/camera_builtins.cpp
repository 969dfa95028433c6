// The camera_* builtins. Each checks its argument count, then (but for the two creators and the
// two queries of the whole table) reads a camera id and does nothing for one that names no camera.
// Every one but camera_set_default answers -1 unless it has something to give.
#include "draw/views/camera_builtins.h"

#include "core/builtins/builtin_function_table.h"
#include "core/errors/script_error.h"
#include "core/text/number_truncation.h"
#include "draw/frame/room_draw_host.h"
#include "draw/views/camera_manager.h"
#include "gfx/state/script_matrix.h"

namespace {

// The result starts at -1; false (with the report) for a count other than `expected`.
bool Begin(RValue& result, int argc, int expected, const char* name)
{
    // Set before the count is checked, so a caller that returns early leaves -1 behind.
    BuiltinResult_Real(result, -1);
    if (argc == expected) return true;
    ScriptError("%s() - wrong number of arguments", name);
    return false;
}

// The camera the first argument names, or null (with the result -1 and any report made).
CCamera* BeginWithCamera(RValue& result, int argc, RValue* args, int expected, const char* name)
{
    // The count comes first because the id is read from args[0], which a call without arguments
    // does not have. Callers need not tell a wrong count from an unknown id: both arrive as null.
    if (!Begin(result, argc, expected, name)) return nullptr;
    return CameraManager.GetCamera(ArgInt32(args, 0));
}

// The camera keeps speeds and borders as int32, and a plain cast of a float outside that range is
// undefined in C++.
int32_t SpeedOrBorder(float value) { return ClampToInt32(value); }

void F_CameraCreate(RValue& result, KWObjectBase*, KWObjectBase*, int argc, RValue*)
{
    BuiltinResult_Real(result, -1);
    // The check stands before CreateCamera, so a wrong count leaves no camera behind.
    if (argc != 0) return ScriptError("camera_create() - doesn't take any arguments");
    BuiltinResult_Real(result, CameraManager.CreateCamera()->id);
}

void F_CameraCreateView(RValue& result, KWObjectBase*, KWObjectBase*, int argc, RValue* args)
{
    BuiltinResult_Real(result, -1);
    // Position and size are required; angle, target, speeds and borders may follow in that order.
    // Since they are told apart by position, giving a border means giving everything before it.
    // Arguments past the tenth are not read.
    if (argc < 4) return ScriptError("camera_create_view() - must have at least 4 arguments");
    // The index is compared with argc before the argument is read, so an absent one takes its
    // default. A call with six arguments gives speeds of -1, which is unlimited, and borders of 0.
    const auto optional = [argc, args](int index, float absent) {
        return index < argc ? BuiltinArg_Float(argc, args, index) : absent;
    };
    CCamera* camera = CameraManager.CreateCamera();
    camera->viewX = ArgFloat(args, 0);
    camera->viewY = ArgFloat(args, 1);
    camera->viewWidth = ArgFloat(args, 2);
    camera->viewHeight = ArgFloat(args, 3);
    camera->angle = optional(4, 0);
    camera->followObject = argc > 5 ? ArgInt32(args, 5) : -1;
    camera->hspeed = SpeedOrBorder(optional(6, -1));
    camera->vspeed = SpeedOrBorder(optional(7, -1));
    camera->hborder = SpeedOrBorder(optional(8, 0));
    camera->vborder = SpeedOrBorder(optional(9, 0));
    // Built at once rather than marked dirty, so the matrices already belong to the rectangle when
    // the script receives the id.
    camera->RebuildFromView();
    BuiltinResult_Real(result, camera->id);
}

void F_CameraDestroy(RValue& result, KWObjectBase*, KWObjectBase*, int argc, RValue* args)
{
    // The lookup only confirms that the camera exists; the manager destroys it by id and is given
    // the room's views too. The pointer must not be used after that call.
    if (BeginWithCamera(result, argc, args, 1, "camera_destroy") != nullptr)
        CameraManager.DestroyById(ArgInt32(args, 0), RoomDraw_Facts().views);
}

void F_CameraApply(RValue& result, KWObjectBase*, KWObjectBase*, int argc, RValue* args)
{
    if (CCamera* camera = BeginWithCamera(result, argc, args, 1, "camera_apply")) camera->Apply();
}

void F_CameraGetActive(RValue& result, KWObjectBase*, KWObjectBase*, int argc, RValue*)
{
    if (!Begin(result, argc, 0, "camera_get_active")) return;
    // Without an active camera the -1 set by Begin stands.
    if (const CCamera* active = CameraManager.Active()) BuiltinResult_Real(result, active->id);
}

void F_CameraGetDefault(RValue& result, KWObjectBase*, KWObjectBase*, int argc, RValue*)
{
    if (!Begin(result, argc, 0, "camera_get_default")) return;
    // The id is looked up instead of being returned directly, so a default id that no longer names
    // a camera reads as -1.
    if (const CCamera* camera = CameraManager.GetCamera(CameraManager.defaultCameraId))
        BuiltinResult_Real(result, camera->id);
}

void F_CameraSetDefault(RValue&, KWObjectBase*, KWObjectBase*, int argc, RValue* args)
{
    // The result is left untouched on every path here.
    if (argc != 1) return ScriptError("camera_set_default() - wrong number of arguments");
    // An id that names no camera keeps the previous default.
    if (const CCamera* camera = CameraManager.GetCamera(ArgInt32(args, 0))) CameraManager.defaultCameraId = camera->id;
}

// The matrix a script array gives, or false with the report made.
bool ReadScriptMatrix(int argc, RValue* args, const char* name, Matrix* matrix)
{
    // Both callers test the camera for null first, which also proves the argument count, so
    // argument 1 exists here.
    RefDynamicArrayOfRValue* array = BuiltinArg_Array(argc, args, 1);
    if (array == nullptr) {
        ScriptError("%s() - array invalid (has it been created properly?)", name);
        return false;
    }
    // The length is checked before the read, so a shorter or longer array never reaches
    // ScriptMatrix_Read and the camera keeps its matrix.
    if (array->length != kScriptMatrixLength) {
        ScriptError("%s() - must be 16 entries in array", name);
        return false;
    }
    ScriptMatrix_Read(array, matrix);
    return true;
}

void F_CameraSetViewMat(RValue& result, KWObjectBase*, KWObjectBase*, int argc, RValue* args)
{
    CCamera* camera = BeginWithCamera(result, argc, args, 2, "camera_set_view_mat");
    Matrix matrix;
    if (camera == nullptr || !ReadScriptMatrix(argc, args, "camera_set_view_mat", &matrix)) return;
    // A later rebuild from the dirty view would overwrite the new matrix.
    if (camera->viewDirty) camera->RebuildFromView();
    // The rebuild above also brings the projection up to a changed view size before only the view
    // is replaced. The view fields do not follow the new matrix, so a later change of position,
    // size or angle rebuilds from them and drops it.
    camera->SetViewMat(matrix);
}

void F_CameraSetProjMat(RValue& result, KWObjectBase*, KWObjectBase*, int argc, RValue* args)
{
    CCamera* camera = BeginWithCamera(result, argc, args, 2, "camera_set_proj_mat");
    Matrix matrix;
    // The element m[11] of this matrix also decides the form of later rebuilds: non-zero makes
    // them perspective, 0 orthographic.
    if (camera != nullptr && ReadScriptMatrix(argc, args, "camera_set_proj_mat", &matrix)) camera->SetProjMat(matrix);
}

void F_CameraGetViewMat(RValue& result, KWObjectBase*, KWObjectBase*, int argc, RValue* args)
{
    CCamera* camera = BeginWithCamera(result, argc, args, 1, "camera_get_view_mat");
    if (camera == nullptr) return;
    // The setters only mark the view as dirty, so without this a script that moves the camera and
    // then reads the matrix would get the old one. The getter therefore changes the camera, and
    // the next Apply has no rebuild left to do.
    if (camera->viewDirty) camera->RebuildFromView();
    ScriptMatrix_Return(result, camera->view);
}

// The renderer's projection, room y downwards.
void F_CameraGetProjMat(RValue& result, KWObjectBase*, KWObjectBase*, int argc, RValue* args)
{
    CCamera* camera = BeginWithCamera(result, argc, args, 1, "camera_get_proj_mat");
    if (camera == nullptr) return;
    if (camera->viewDirty) camera->RebuildFromView();
    // The sign change is made on a copy, as in Apply, because the stored projection must go on
    // matching its inverses.
    Matrix flipped = camera->projection;
    for (int row = 0; row < 4; ++row) flipped.m[row * 4 + 1] = -flipped.m[row * 4 + 1];
    ScriptMatrix_Return(result, flipped);
}

// The setter is a template argument, so one body serves all three scripts. args[1] is read only
// once the count is known to be 2, and a value the setter rejects leaves the earlier script in
// place.
template <void (CCamera::*Set)(const RValue&)>
void SetScript(RValue& result, int argc, RValue* args, const char* name)
{
    if (CCamera* camera = BeginWithCamera(result, argc, args, 2, name)) (camera->*Set)(args[1]);
}

// Gives back the stored value itself, a number or a method; a camera with no script set gives its
// initial -1.
template <RValue CCamera::*Script>
void GetScript(RValue& result, int argc, RValue* args, const char* name)
{
    if (CCamera* camera = BeginWithCamera(result, argc, args, 1, name)) RValueAssign(&result, &(camera->*Script));
}

// This wrapper and the five after it only bind a script slot and the name used in reports to the
// shared templates above.
void F_CameraSetUpdateScript(RValue& r, KWObjectBase*, KWObjectBase*, int argc, RValue* args)
{
    SetScript<&CCamera::SetUpdateScript>(r, argc, args, "camera_set_update_script");
}

void F_CameraSetBeginScript(RValue& r, KWObjectBase*, KWObjectBase*, int argc, RValue* args)
{
    SetScript<&CCamera::SetBeginScript>(r, argc, args, "camera_set_begin_script");
}

void F_CameraSetEndScript(RValue& r, KWObjectBase*, KWObjectBase*, int argc, RValue* args)
{
    SetScript<&CCamera::SetEndScript>(r, argc, args, "camera_set_end_script");
}

void F_CameraGetUpdateScript(RValue& r, KWObjectBase*, KWObjectBase*, int argc, RValue* args)
{
    GetScript<&CCamera::updateScript>(r, argc, args, "camera_get_update_script");
}

void F_CameraGetBeginScript(RValue& r, KWObjectBase*, KWObjectBase*, int argc, RValue* args)
{
    GetScript<&CCamera::beginScript>(r, argc, args, "camera_get_begin_script");
}

void F_CameraGetEndScript(RValue& r, KWObjectBase*, KWObjectBase*, int argc, RValue* args)
{
    GetScript<&CCamera::endScript>(r, argc, args, "camera_get_end_script");
}

void F_CameraSetViewPos(RValue& result, KWObjectBase*, KWObjectBase*, int argc, RValue* args)
{
    CCamera* camera = BeginWithCamera(result, argc, args, 3, "camera_set_view_pos");
    if (camera == nullptr) return;
    camera->viewX = ArgFloat(args, 1);
    camera->viewY = ArgFloat(args, 2);
    // Nothing is built here: Apply or a matrix getter does it on demand, so setting position, size
    // and angle in a row costs one rebuild.
    camera->viewDirty = true;
}

void F_CameraSetViewSize(RValue& result, KWObjectBase*, KWObjectBase*, int argc, RValue* args)
{
    CCamera* camera = BeginWithCamera(result, argc, args, 3, "camera_set_view_size");
    if (camera == nullptr) return;
    // The position is the rectangle's corner, so a new size also moves the centre looked at: with
    // x 0, going from width 640 to 320 moves it from 320 to 160.
    camera->viewWidth = ArgFloat(args, 1);
    camera->viewHeight = ArgFloat(args, 2);
    camera->viewDirty = true;
}

void F_CameraSetViewSpeed(RValue& result, KWObjectBase*, KWObjectBase*, int argc, RValue* args)
{
    CCamera* camera = BeginWithCamera(result, argc, args, 3, "camera_set_view_speed");
    if (camera == nullptr) return;
    // Speeds do not enter the matrices, so the view is not marked dirty. A negative speed means
    // unlimited.
    camera->hspeed = SpeedOrBorder(ArgFloat(args, 1));
    camera->vspeed = SpeedOrBorder(ArgFloat(args, 2));
}

void F_CameraSetViewBorder(RValue& result, KWObjectBase*, KWObjectBase*, int argc, RValue* args)
{
    CCamera* camera = BeginWithCamera(result, argc, args, 3, "camera_set_view_border");
    if (camera == nullptr) return;
    // Like the speeds, borders leave the matrices as they are and need no rebuild.
    camera->hborder = SpeedOrBorder(ArgFloat(args, 1));
    camera->vborder = SpeedOrBorder(ArgFloat(args, 2));
}

void F_CameraSetViewAngle(RValue& result, KWObjectBase*, KWObjectBase*, int argc, RValue* args)
{
    CCamera* camera = BeginWithCamera(result, argc, args, 2, "camera_set_view_angle");
    if (camera == nullptr) return;
    // Degrees, stored as given without wrapping into 0 to 360. The rebuild turns the view about
    // the rectangle's centre, so the position fields stay the same.
    camera->angle = ArgFloat(args, 1);
    camera->viewDirty = true;
}

void F_CameraSetViewTarget(RValue& result, KWObjectBase*, KWObjectBase*, int argc, RValue* args)
{
    if (CCamera* camera = BeginWithCamera(result, argc, args, 2, "camera_set_view_target"))
        camera->followObject = ArgInt32(args, 1);
}

// An instance id or object index reads back as a reference; -1 (none) as a number.
void F_CameraGetViewTarget(RValue& result, KWObjectBase*, KWObjectBase*, int argc, RValue* args)
{
    const CCamera* camera = BeginWithCamera(result, argc, args, 1, "camera_get_view_target");
    if (camera == nullptr) return;
    // The test is for below 0 because 0 is a valid object index and must come back as a reference.
    if (camera->followObject < 0) BuiltinResult_Real(result, camera->followObject);
    else {
        const RValue reference = RValue_InstanceRef(camera->followObject);
        RValueAssign(&result, &reference);
    }
}

// Reads the field directly, with no rebuild, because the view fields are current even while the
// matrices are dirty. Both field types used, float and int32_t, fit a double exactly.
template <typename T, T CCamera::*Field>
void GetField(RValue& result, int argc, RValue* args, const char* name)
{
    if (const CCamera* camera = BeginWithCamera(result, argc, args, 1, name))
        BuiltinResult_Real(result, double(camera->*Field));
}

// The type must be exactly that of the field, because a pointer to a float member does not convert
// to one to an int32_t member; a mismatch fails to compile.
#define CAMERA_GETTER(body, builtin, type, field)                                       \
    void body(RValue& r, KWObjectBase*, KWObjectBase*, int argc, RValue* args)          \
    {                                                                                   \
        GetField<type, &CCamera::field>(r, argc, args, builtin);                        \
    }

// The x and y in the script names of speeds and borders stand for the camera's h and v fields.
CAMERA_GETTER(F_CameraGetViewX, "camera_get_view_x", float, viewX)
CAMERA_GETTER(F_CameraGetViewY, "camera_get_view_y", float, viewY)
CAMERA_GETTER(F_CameraGetViewWidth, "camera_get_view_width", float, viewWidth)
CAMERA_GETTER(F_CameraGetViewHeight, "camera_get_view_height", float, viewHeight)
CAMERA_GETTER(F_CameraGetViewSpeedX, "camera_get_view_speed_x", int32_t, hspeed)
CAMERA_GETTER(F_CameraGetViewSpeedY, "camera_get_view_speed_y", int32_t, vspeed)
CAMERA_GETTER(F_CameraGetViewBorderX, "camera_get_view_border_x", int32_t, hborder)
CAMERA_GETTER(F_CameraGetViewBorderY, "camera_get_view_border_y", int32_t, vborder)
CAMERA_GETTER(F_CameraGetViewAngle, "camera_get_view_angle", float, angle)

#undef CAMERA_GETTER

struct Entry {
    const char* name;
    BuiltinFn function;
    // The count given at registration; -1 stands for camera_create_view, which accepts a varying
    // number and checks it itself.
    int32_t arguments;
};

// The functions are local to this source, so this table is how scripts reach them: a new builtin
// needs a row here. The name in a row should equal the one its function reports errors under, and
// the count the one it checks.
constexpr Entry CameraEntries[] = {
    {"camera_create", F_CameraCreate, 0},
    {"camera_create_view", F_CameraCreateView, -1},
    {"camera_destroy", F_CameraDestroy, 1},
    {"camera_apply", F_CameraApply, 1},
    {"camera_get_active", F_CameraGetActive, 0},
    {"camera_get_default", F_CameraGetDefault, 0},
    {"camera_set_default", F_CameraSetDefault, 1},
    {"camera_set_view_mat", F_CameraSetViewMat, 2},
    {"camera_set_proj_mat", F_CameraSetProjMat, 2},
    {"camera_set_update_script", F_CameraSetUpdateScript, 2},
    {"camera_set_begin_script", F_CameraSetBeginScript, 2},
    {"camera_set_end_script", F_CameraSetEndScript, 2},
    {"camera_set_view_pos", F_CameraSetViewPos, 3},
    {"camera_set_view_size", F_CameraSetViewSize, 3},
    {"camera_set_view_speed", F_CameraSetViewSpeed, 3},
    {"camera_set_view_border", F_CameraSetViewBorder, 3},
    {"camera_set_view_angle", F_CameraSetViewAngle, 2},
    {"camera_set_view_target", F_CameraSetViewTarget, 2},
    {"camera_get_view_mat", F_CameraGetViewMat, 1},
    {"camera_get_proj_mat", F_CameraGetProjMat, 1},
    {"camera_get_update_script", F_CameraGetUpdateScript, 1},
    {"camera_get_begin_script", F_CameraGetBeginScript, 1},
    {"camera_get_end_script", F_CameraGetEndScript, 1},
    {"camera_get_view_x", F_CameraGetViewX, 1},
    {"camera_get_view_y", F_CameraGetViewY, 1},
    {"camera_get_view_width", F_CameraGetViewWidth, 1},
    {"camera_get_view_height", F_CameraGetViewHeight, 1},
    {"camera_get_view_speed_x", F_CameraGetViewSpeedX, 1},
    {"camera_get_view_speed_y", F_CameraGetViewSpeedY, 1},
    {"camera_get_view_border_x", F_CameraGetViewBorderX, 1},
    {"camera_get_view_border_y", F_CameraGetViewBorderY, 1},
    {"camera_get_view_angle", F_CameraGetViewAngle, 1},
    {"camera_get_view_target", F_CameraGetViewTarget, 1},
};

}  // namespace

void Camera_RegisterBuiltins()
{
    // The names are string literals and the functions static, so both stay valid for the whole
    // run, however long the registration keeps them.
    for (const Entry& entry : CameraEntries) Builtin_Register(entry.name, entry.function, entry.arguments);
}
