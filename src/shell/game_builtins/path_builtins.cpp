// path_start and path_end: the calling instance starts or stops following a path.
#include "shell/game_builtins/game_builtin_support.h"

#include "core/builtins/builtin_arguments.h"
#include "core/builtins/builtin_function_table.h"

namespace {

// Turns both script calls into CInstance::StartPath. Starting passes the script's arguments in
// another order, with the third one last and the absolute flag inverted, and ending passes -1 as
// the path. Neither does anything when self is not an instance.
void F_PathStart(RValue&, KWObjectBase* self, KWObjectBase*, int, RValue* args)
{
    CInstance* instance = AsInstance(self);
    if (instance == nullptr) return;
    const bool absolute = ArgBool(args, 3);
    instance->StartPath(ArgInt32(args, 0), ArgFloat(args, 1), 1, 0, !absolute, ArgInt32(args, 2));
}

void F_PathEnd(RValue&, KWObjectBase* self, KWObjectBase*, int, RValue*)
{
    if (CInstance* instance = AsInstance(self)) instance->StartPath(-1, 0, 1, 0, false, 0);
}

}  // namespace

void PathBuiltins_Register()
{
    Builtin_Register("path_start", F_PathStart, 4);
    Builtin_Register("path_end", F_PathEnd, 0);
}
