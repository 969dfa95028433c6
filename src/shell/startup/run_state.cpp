#include "shell/startup/run_state.h"

#include "core/gc/garbage_collector.h"
#include "core/objects/kw_object_base.h"

RunState Run;
int32_t TransitionKind = 0;

void Run_InitState()
{
    Run = RunState{};
    Run.captionHealth = "Health: ";
    TransitionKind = 0;
}

void Run_FreeState()
{
    Run = RunState{};
    TransitionKind = 0;
    GC_CollectAll();
    KWObjectBase::FreeRecycledObjects();
}
