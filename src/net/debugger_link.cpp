/*
 * Defines the instance pointer that its header declares, null at start.
 */
#include "net/debugger_link.h"

CInstance* DebuggerInstance = nullptr;
