/*
 * Puts the random generator and the variable-name tables into their known starting state, by
 * process and by run.
 */
#include "shell/startup/zorove_globals.h"

#include "core/objects/variable_names.h"
#include "core/runtime/random.h"

namespace {

constexpr int32_t StartNameSlots = 8;

}  // namespace

void ZoroveGlobals_Init() { Random_SetSeed(0); }

void ZoroveGlobals_StartRun()
{
    VarName_InitTables(StartNameSlots, StartNameSlots);
    VarName_InitOldTable(0);
}
