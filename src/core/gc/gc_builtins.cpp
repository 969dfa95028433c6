/*
 * Carries script calls to the collector: the setters convert their argument and pass it on, and
 * the getters write the answer into the result. A getter frees the result before overwriting it,
 * because the old value may hold a reference. The statistics call builds a struct with a nested
 * array, one entry per generation.
 */
#include "core/gc/gc_builtins.h"

#include "core/arrays/array_value.h"
#include "core/builtins/builtin_arguments.h"
#include "core/gc/garbage_collector.h"
#include "core/objects/struct_value.h"
#include "core/values/value_copy.h"

void F_GcCollect(RValue&, KWObjectBase*, KWObjectBase*, int, RValue*) { GcRequestCollect(); }

void F_GcEnable(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* args) { GcSetEnabled(ArgBool(args, 0)); }

void F_GcIsEnabled(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue*)
{
    RValueFree(&result);
    result = RValue_Real(GcIsEnabled() ? 1 : 0);
}

void F_GcTargetFrameTime(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    GcSetTargetFrameTime(ArgInt64(args, 0));
}

void F_GcGetTargetFrameTime(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue*)
{
    RValueFree(&result);
    result = RValue{.i64 = GcGetTargetFrameTime(), .flags = 0, .kind = ValueKind_Int64};
}

void F_GcGetStats(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue*)
{
    GcStats stats;
    // The figures go into a local copy first, so creating the struct and the array below cannot
    // alter what is reported.
    GcGetStats(&stats);
    RValueFree(&result);
    Struct_Create(&result);
    // Makes the new struct the owner while it is filled; otherwise the stores would count as
    // stores into the global object.
    GcOwnerScope owner(result.object);
    Struct_AddReal(&result, "objects_touched", stats.objectsTouched);
    Struct_AddReal(&result, "objects_collected", stats.objectsCollected);
    Struct_AddReal(&result, "traversal_time", double(stats.traversalTime));
    Struct_AddReal(&result, "collection_time", double(stats.collectionTime));
    Struct_AddReal(&result, "gc_frame", stats.frame);
    Struct_AddReal(&result, "generation_collected", stats.generationCollected);
    Struct_AddReal(&result, "num_generations", stats.generationCount);
    RValue counts = RValue{.array = Array_Create(), .flags = 0, .kind = ValueKind_Array};
    for (int32_t g = 0; g < stats.generationCount; ++g) {
        const RValue count = RValue_Real(stats.objectsInGeneration[g]);
        // The array index is the generation number, so entry 0 counts generation 0.
        Array_SetValueDirect(counts.array, &count, nullptr, g);
    }
    Struct_AddValue(&result, "num_objects_in_generation", &counts);
    RValueFree(&counts);
}
