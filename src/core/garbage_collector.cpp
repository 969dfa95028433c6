/*
 * Reports no current owner and ignores both barrier arguments, nulls included.
 */
#include "core/garbage_collector.h"

KWObjectBase* GcOwnerTop() { return nullptr; }

void GcWriteBarrier(KWObjectBase*, KWObjectBase*) {}
