/*
 * Provides a Code_Execute that runs nothing and reports success.
 */
#include "core/code_execute.h"

bool Code_Execute(CCode*, KWObjectBase*, KWObjectBase*) { return true; }
