#include "core/code/code_execute.h"

bool Code_Execute(CCode*, KWObjectBase*, KWObjectBase*) { return true; }
