// The rule-based property protocol of script objects, beside the direct member access of compiled
// code: three hooks per object (own-property read, delete, define) found on the object or along
// its prototype chain, three attribute bits in each member's flags word, accessor properties that
// call a getter or setter, and the "Array" and "Arguments" objects that keep elements in a backing
// object. A read hands out a bit copy of the member (no reference added); unset means no such
// property, which differs from a property holding undefined. Every prototype walk stops after
// PrototypeWalkLimit links. Main thread only.
#pragma once

#include "core/values/value.h"

#include <cstdint>

class KWObjectBase;

constexpr uint32_t PropertyFlag_Enumerable = 1;
constexpr uint32_t PropertyFlag_Configurable = 2;
constexpr uint32_t PropertyFlag_Writable = 4;
constexpr uint32_t PropertyFlags_Open = 7;

// Deeper chains are treated as ending there, so that no walk can run forever.
constexpr int32_t PrototypeWalkLimit = 10000;

// The results of the define hook.
constexpr int32_t DefineStatus_Rejected = 0;
constexpr int32_t DefineStatus_Done = 1;
constexpr int32_t DefineStatus_RejectedThrow = 2;

// A new plain script object: a new struct with the shared object prototype, class "Object",
// extensible, the three default hooks.
KWObjectBase* InitPlainScriptObject(RValue* out);

// Makes the object extensible, with the three default hooks below.
void InstallDefaultPropertyHooks(KWObjectBase* object);

// Hook dispatch: the object's own property hook, else the first one along its prototype chain.
void GetOwnProperty(KWObjectBase* object, const char* name, RValue* out);
// The first own property found from the object along its chain; unset when none.
void GetProperty(KWObjectBase* object, const char* name, RValue* out);
bool HasProperty(KWObjectBase* object, const char* name);
// Like GetProperty, but an accessor answers through its getter (undefined without one); out is a
// counted value then, which the caller releases.
void Get(KWObjectBase* object, const char* name, RValue* out);
bool CanPut(KWObjectBase* object, const char* name);
// Refused by CanPut: "NoMessage" when throwFlag is set, else nothing.
void Put(KWObjectBase* object, const char* name, const RValue* value, bool throwFlag);
int32_t DefineOwnProperty(KWObjectBase* object, const char* name, const RValue* value, bool throwFlag);
// out := a bool: whether the property is gone.
void DeleteProperty(KWObjectBase* object, const char* name, RValue* out, bool strict);

// The default hooks of plain objects. A read never creates a variable id: a name without one is a
// member of no object.
void DefaultGetOwnProperty(KWObjectBase* object, RValue* out, const char* name);
void DefaultDeleteProperty(KWObjectBase* object, RValue* out, const char* name, bool strict);
int DefaultDefineOwnProperty(KWObjectBase* object, const char* name, const RValue* value, bool throwFlag);

// The elements of an "Arguments" object by index, any other name as a plain member.
void ArgumentsGetOwnProperty(KWObjectBase* object, RValue* out, const char* name);
void ArgumentsPut(KWObjectBase* object, const char* name, const RValue* value);
void ArrayPutElement(KWObjectBase* object, const char* name, const RValue* value);
// Element `index` of a backing object := a copy of value (attributes 6), growing it and filling
// the gap with undefined. An index the arrays could not hold is reported as out of memory; false then.
bool StoreElement(KWObjectBase* backing, int64_t index, const RValue* value);

// An element index written as a name: decimal digits only (the empty name is index 0). A number
// past the largest array index reads as the index just past it, which no array holds. False for
// any other name.
bool ParseElementIndex(const char* name, int64_t* index);

// An "Array" object's element (undefined outside 0..length-1 and for a NaN index), or any other
// object's member named by the index's text; out is a counted copy. False for a value that is no
// object and for a member that is absent.
bool GetElementOrMember(const RValue* value, const RValue* index, RValue* out);

// An accessor property: a member whose object has object kind 2; slot 0 holds the getter and
// slot 1 the setter (kind 11, a method object), unset for none.
bool IsScriptProperty(const RValue* value);
