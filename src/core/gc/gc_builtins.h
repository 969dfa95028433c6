// The builtins that control and query the garbage collector, registered only for games of the
// newer runtime. Main thread only.
#pragma once

#include "core/builtins/builtin_function_table.h"

// gc_collect: the next frame's step collects generations up to 3, even while disabled.
void F_GcCollect(RValue& result, KWObjectBase* self, KWObjectBase* other, int argc, RValue* args);
// gc_enable (enable) and gc_is_enabled.
void F_GcEnable(RValue& result, KWObjectBase* self, KWObjectBase* other, int argc, RValue* args);
void F_GcIsEnabled(RValue& result, KWObjectBase* self, KWObjectBase* other, int argc, RValue* args);
// gc_target_frame_time (microseconds, a negative budget becoming 0) and
// gc_get_target_frame_time, which answers it as a 64-bit integer.
void F_GcTargetFrameTime(RValue& result, KWObjectBase* self, KWObjectBase* other, int argc, RValue* args);
void F_GcGetTargetFrameTime(RValue& result, KWObjectBase* self, KWObjectBase* other, int argc, RValue* args);
// gc_get_stats: a struct of the last collection's figures and the objects per generation.
void F_GcGetStats(RValue& result, KWObjectBase* self, KWObjectBase* other, int argc, RValue* args);
