// Objects that runtime code holds outside every object graph for as long as it keeps them (the
// script calls' locals objects, running or waiting in their pool). GcHoldObject takes a registered
// object, which from then on is a root at every collection step and stays in the youngest
// generation, so that a store into it never enters a remembered set; its holder frees it after
// GcForgetHeldObject. Main thread only.
#pragma once

#include "core/objects/kw_object_base.h"

#include <cstdint>

// Beside the object flags of kw_object_base.h: set while the collector holds the object.
constexpr uint32_t ObjectFlag_Held = 32;

void GcHoldObject(KWObjectBase* object);
void GcForgetHeldObject(KWObjectBase* object);

// The serial of the object registered last (garbage_collector.cpp).
extern uint64_t GcLastSerial;

// A held object put to a new use: the new serial a registration would give it. Inline, since a
// script call renews its pooled locals' serial.
inline void GcRenewSerial(KWObjectBase* object) { object->serial = ++GcLastSerial; }

// A holder that keeps held objects for reuse frees them when the globals are released:
// GcReleaseGlobals calls `release`, registered once, before it lets the roots go.
void GcRegisterHeldRelease(void (*release)());
