/*
 * Sets and clears the run state; only the start-up reset fills in the health caption, and the
 * shutdown reset ends with a collection.
 */
#include "shell/startup/run_state.h"

#include "core/gc/garbage_collector.h"
#include "core/objects/kw_object_base.h"

RunState RunVariables;
int32_t TransitionKind = 0;

void Run_InitState()
{
    RunVariables = RunState{};
    RunVariables.captionHealth = "Health: ";
    TransitionKind = 0;
}

void Run_FreeState()
{
    RunVariables = RunState{};
    TransitionKind = 0;
    GC_CollectAll();
    KWObjectBase::FreeRecycledObjects();
}
