/*
 * Gives the random generator a fixed seed, then sets up the variable name tables.
 */
#include "shell/zorove_globals.h"

#include "core/random.h"
#include "core/variable_names.h"

namespace {

constexpr int32_t StartNameSlots = 8;

}  // namespace

void ZoroveGlobals_Init()
{
    Random_SetSeed(0);
    VarName_InitTables(StartNameSlots, StartNameSlots);
}
