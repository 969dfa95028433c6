// The path builtins: scripts create, copy, edit and query paths by id. A missing path is silent
// but for the creating, copying and deleting builtins: getters answer their default and setters
// change nothing. Every edit goes through CPath, which recomputes the points and the length.
#include "core/builtins/builtin_arguments.h"
#include "core/errors/script_error.h"
#include "core/text/shared_text.h"
#include "motion/paths/path_names.h"
#include "motion/paths/path_table.h"
#include "shell/asset_builtins/resource_builtins.h"

namespace {

// Turns script calls on paths into calls on one CPath found by id. Argument 0 names the path; the
// getter and edit templates do the lookup and the null test, and the small functions given to them
// as template arguments hold just the call for one property or edit. Those functions therefore
// take a reference and read their own arguments from index 1. Builtins that add, copy, append or
// delete a path are written out separately because their answers and errors differ. PathRows ties
// script names to the functions, and PathBuiltins hands the rows to Resource_Register.
CPath* ArgPath(const RValue* args, int32_t i) { return Path_Get(ArgInt32(args, i)); }

void F_PathExists(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    result = RValue_Real(Path_IndexValid(ArgInt32(args, 0)) ? 1 : 0);
}

void F_PathGetName(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    RValueSetString(&result, Path_GetName(ArgInt32(args, 0)));
}

// The getters of one path: `missing` when the path does not exist.
template <double (*Get)(const CPath&), int missing>
void F_PathGet(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    const CPath* path = ArgPath(args, 0);
    // Get takes a reference, so it may run only after the null test. The fallback is a template
    // argument because it differs by row: path_get_closed uses 0, so a missing path reads as open,
    // while the other rows use -1.
    result = RValue_Real(path != nullptr ? Get(*path) : missing);
}

double Length(const CPath& path) { return path.GetLength(); }
double Kind(const CPath& path) { return path.GetKind(); }
double Closed(const CPath& path) { return path.GetClosed() ? 1 : 0; }
double Precision(const CPath& path) { return path.GetPrecision(); }
double Number(const CPath& path) { return path.GetNumPoints(); }

// The getters of a control point or of a position along the path; -1 for a missing path.
template <double (*Get)(const CPath&, const RValue*)>
void F_PathGetAt(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    const CPath* path = ArgPath(args, 0);
    // The whole argument array is passed on, since Get converts argument 1 itself: to an integer
    // for a control point, to a float for a position. That conversion is not reached for a missing
    // path.
    result = RValue_Real(path != nullptr ? Get(*path, args) : -1);
}

double PointX(const CPath& path, const RValue* args) { return path.GetPoint(ArgInt32(args, 1)).x; }
double PointY(const CPath& path, const RValue* args) { return path.GetPoint(ArgInt32(args, 1)).y; }
double PointSpeed(const CPath& path, const RValue* args) { return path.GetPoint(ArgInt32(args, 1)).speed; }
double X(const CPath& path, const RValue* args) { return path.GetX(ArgFloat(args, 1)); }
double Y(const CPath& path, const RValue* args) { return path.GetY(ArgFloat(args, 1)); }
double Speed(const CPath& path, const RValue* args) { return path.GetSpeed(ArgFloat(args, 1)); }

// The setters and edits: the arguments are read (with their type errors) whether or not the
// path exists, and a missing path changes nothing.
template <void (*Edit)(CPath&, const RValue*)>
void F_PathEdit(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    // Edit runs only inside this branch, so an edit function can use its reference without a test.
    // The result is left untouched, because edits have no answer of their own.
    if (CPath* path = ArgPath(args, 0)) Edit(*path, args);
}

void SetKind(CPath& path, const RValue* args) { path.SetKind(ArgInt32(args, 1)); }
void SetClosed(CPath& path, const RValue* args) { path.SetClosed(ArgBool(args, 1)); }
void SetPrecision(CPath& path, const RValue* args) { path.SetPrecision(ArgInt32(args, 1)); }
void AddPoint(CPath& path, const RValue* args) { path.AddPoint(ArgFloat(args, 1), ArgFloat(args, 2), ArgFloat(args, 3)); }
void InsertPoint(CPath& path, const RValue* args)
{
    // Argument 1 is the integer point index and arguments 2 to 4 are floats, which makes five
    // script arguments with the path id. AddPoint takes no index, so its floats start one place
    // earlier.
    path.InsertPoint(ArgInt32(args, 1), ArgFloat(args, 2), ArgFloat(args, 3), ArgFloat(args, 4));
}
void ChangePoint(CPath& path, const RValue* args)
{
    path.ChangePoint(ArgInt32(args, 1), ArgFloat(args, 2), ArgFloat(args, 3), ArgFloat(args, 4));
}
void DeletePoint(CPath& path, const RValue* args) { path.DeletePoint(ArgInt32(args, 1)); }
void ClearPoints(CPath& path, const RValue*) { path.Clear(); }
void Reverse(CPath& path, const RValue*) { path.Reverse(); }
void Mirror(CPath& path, const RValue*) { path.Mirror(); }
void Flip(CPath& path, const RValue*) { path.Flip(); }
void Rotate(CPath& path, const RValue* args) { path.Rotate(ArgFloat(args, 1)); }
void Rescale(CPath& path, const RValue* args) { path.Scale(ArgFloat(args, 1), ArgFloat(args, 2)); }
void Shift(CPath& path, const RValue* args) { path.Shift(ArgFloat(args, 1), ArgFloat(args, 2)); }

void F_PathAdd(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue*) { result = RValue_Real(Path_Add()); }

// A missing path answers -1, not an id: 0 would name the game's first path.
void F_PathDuplicate(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    // Set before the work, so the error return below leaves -1 as the answer instead of whatever
    // the result held.
    result = RValue_Real(-1);
    const int32_t id = Path_Duplicate(ArgInt32(args, 0));
    // Path_Duplicate reports failure by a negative id, and 0 is a valid one, so the test must be
    // for less than zero.
    if (id < 0) return ScriptError("Trying to duplicate non-existing path.");
    result = RValue_Real(id);
}

void F_PathAssign(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    // The target comes first and the source second, the same order as in path_append.
    const int32_t target = ArgInt32(args, 0);
    const int32_t source = ArgInt32(args, 1);
    if (!Path_Assign(target, source)) ScriptError("Error assigning a path.");
}

void F_PathAppend(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    CPath* target = ArgPath(args, 0);
    const CPath* appended = ArgPath(args, 1);
    // Both ids are already converted here, and the target is tested first: when neither path
    // exists, the script gets the message about the target.
    if (target == nullptr) return ScriptError("Appending to non-existing path.");
    if (appended == nullptr) return ScriptError("Appending a non-existing path.");
    target->Append(*appended);
}

void F_PathDelete(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    // The answer stays 0 through the error return and becomes 1 only once Path_Delete has reported
    // success.
    result = RValue_Real(0);
    if (!Path_Delete(ArgInt32(args, 0))) return ScriptError("Trying to delete non-existing path.");
    result = RValue_Real(1);
}

// A row holds the script name, the function, the argument count and the new-runtime flag. The
// count includes the path id and must cover the highest index the function reads: InsertPoint
// reads args[4], so its row says 5. Rows are registered from top to bottom, so a row put in the
// middle moves the ones after it. The flag is false throughout, so these builtins are registered
// for old and new runtimes alike.
constexpr ResourceBuiltin PathRows[] = {
    {"path_exists", F_PathExists, 1, false},
    {"path_get_name", F_PathGetName, 1, false},
    {"path_get_length", F_PathGet<Length, -1>, 1, false},
    {"path_get_kind", F_PathGet<Kind, -1>, 1, false},
    {"path_get_closed", F_PathGet<Closed, 0>, 1, false},
    {"path_get_precision", F_PathGet<Precision, -1>, 1, false},
    {"path_get_number", F_PathGet<Number, -1>, 1, false},
    {"path_get_point_x", F_PathGetAt<PointX>, 2, false},
    {"path_get_point_y", F_PathGetAt<PointY>, 2, false},
    {"path_get_point_speed", F_PathGetAt<PointSpeed>, 2, false},
    {"path_get_x", F_PathGetAt<X>, 2, false},
    {"path_get_y", F_PathGetAt<Y>, 2, false},
    {"path_get_speed", F_PathGetAt<Speed>, 2, false},
    {"path_set_kind", F_PathEdit<SetKind>, 2, false},
    {"path_set_closed", F_PathEdit<SetClosed>, 2, false},
    {"path_set_precision", F_PathEdit<SetPrecision>, 2, false},
    {"path_add", F_PathAdd, 0, false},
    {"path_duplicate", F_PathDuplicate, 1, false},
    {"path_assign", F_PathAssign, 2, false},
    {"path_append", F_PathAppend, 2, false},
    {"path_delete", F_PathDelete, 1, false},
    {"path_add_point", F_PathEdit<AddPoint>, 4, false},
    {"path_insert_point", F_PathEdit<InsertPoint>, 5, false},
    {"path_change_point", F_PathEdit<ChangePoint>, 5, false},
    {"path_delete_point", F_PathEdit<DeletePoint>, 2, false},
    {"path_clear_points", F_PathEdit<ClearPoints>, 1, false},
    {"path_reverse", F_PathEdit<Reverse>, 1, false},
    {"path_mirror", F_PathEdit<Mirror>, 1, false},
    {"path_flip", F_PathEdit<Flip>, 1, false},
    {"path_rotate", F_PathEdit<Rotate>, 2, false},
    {"path_rescale", F_PathEdit<Rescale>, 3, false},
    {"path_shift", F_PathEdit<Shift>, 3, false},
};

}  // namespace

// The extern declaration in resource_builtins.h gives this const object external linkage; without
// it the name would be local to this file and Resource_Register could not link to it. The span
// only points at PathRows, which has static storage and so outlives it.
const ResourceRows PathBuiltins = PathRows;
