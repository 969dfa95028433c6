// KWObjectBase: the base of every object a script value can hold (structs, instances, methods,
// arrays). For now it carries only its object kind, which the value layer reads to name a value;
// members, prototypes, the virtual operations and the collector's fields join it with the objects.
#pragma once

#include <cstdint>

constexpr int32_t ObjectKind_Method = 3;
constexpr int32_t ObjectKind_Array = 5;

class KWObjectBase {
public:
    int32_t objectKind = 0;

    bool IsMethod() const { return objectKind == ObjectKind_Method; }
};
