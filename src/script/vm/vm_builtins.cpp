/*
 * Walks the linked trace frames twice, first to count them and then to turn the newest into texts
 * in a script array closed by a 0.
 */
#include "script/vm/vm_builtins.h"

#include "core/arrays/array_value.h"
#include "core/builtins/builtin_arguments.h"
#include "core/errors/stack_trace.h"
#include "core/gc/garbage_collector.h"
#include "core/text/shared_text.h"
#include "core/values/value_copy.h"

#include <algorithm>
#include <string>

namespace {

constexpr int32_t DefaultDepth = 100;

}  // namespace

void F_DebugGetCallstack(RValue& result, KWObjectBase*, KWObjectBase*, int argc, RValue* args)
{
    const int32_t maxDepth = argc > 0 ? ArgInt32(args, 0) : DefaultDepth;
    int32_t count = 0;
    for (const StackTraceFrame* frame = StackTraceHead; frame; frame = frame->previous) ++count;
    // A negative argument lists no frames, leaving just the 0. With 3 frames and argument 2, two
    // texts go to indexes 0 and 1 and the 0 to index 2.
    const int32_t listed = std::max(0, std::min(count, maxDepth));
    RValueFree(&result);
    result = RValue{.array = Array_Create(), .flags = 0, .kind = ValueKind_Array};
    GcWriteBarrier(GcOwnerTop(), result.array);
    const RValue zero = RValue_Real(0);
    Array_SetValueDirect(result.array, &zero, nullptr, listed);
    const StackTraceFrame* frame = StackTraceHead;
    for (int32_t i = 0; i < listed; ++i, frame = frame->previous) {
        std::string text = frame->functionName ? frame->functionName : "";
        if (frame->line >= 0) text += ":" + std::to_string(frame->line + 1);
        RValue entry;
        RValueInitString(&entry, text.c_str());
        Array_SetValueDirect(result.array, &entry, nullptr, i);
        RValueFree(&entry);
    }
}
