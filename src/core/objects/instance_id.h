// The id of an instance object (object kind instance), for the value conversions that sit below
// the instances; script/instances/instance.cpp defines it.
#pragma once

#include <cstdint>

class KWObjectBase;

int32_t Instance_IdOf(const KWObjectBase* instance);
