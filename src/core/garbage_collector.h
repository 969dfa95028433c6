// The collector's side of storing objects into objects: the owner stack names the object that is
// receiving values, and the write barrier tells the collector that `owner` now holds `stored`.
// Until the collector is built the owner stack is always empty and the barrier records nothing;
// value copies already call both, so they need no change when it arrives.
#pragma once

class KWObjectBase;

KWObjectBase* GcOwnerTop();
void GcWriteBarrier(KWObjectBase* owner, KWObjectBase* stored);
