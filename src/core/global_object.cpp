/*
 * Defines the shared global-object pointer, null before any code runs.
 */
#include "core/global_object.h"

KWObjectBase* GlobalObject = nullptr;
