// What the ds_* builtin families share: handle arguments that report an invalid handle, the
// create and destroy of kinds whose containers take no arguments, and results that hand a stored
// value back to a script without its nested-container marks.
#pragma once

#include "core/builtins/builtin_arguments.h"
#include "core/values/value_copy.h"
#include "stdlib/containers/ds_handles.h"
#include "stdlib/containers/ds_storage.h"

#include <cstring>

// The container a handle argument names; an invalid handle is reported and gives null.
template <typename Container>
Container* DsArg(int32_t kind, const RValue* args, int32_t i)
{
    auto* container = static_cast<Container*>(DsTable_Find(kind, ArgInt32(args, i)));
    if (container == nullptr) Ds_ReportInvalidHandle();
    return container;
}

// The same for a builtin that runs holding "DsMutex" already.
template <typename Container>
Container* DsArgHeld(int32_t kind, const RValue* args, int32_t i)
{
    auto* container = static_cast<Container*>(DsTable_FindHeld(kind, ArgInt32(args, i)));
    if (container == nullptr) Ds_ReportInvalidHandle();
    return container;
}

// A new empty container in the lowest free handle of its kind; -1 when the table cannot grow.
template <typename Container>
int32_t Ds_CreateEmpty(int32_t kind)
{
    auto* container = new Container();
    const int32_t handle = DsTable_Issue(kind, container);
    if (handle < 0) delete container;
    return handle;
}

// Deletes a valid handle's container and frees the handle; false for an invalid handle.
template <typename Container>
bool Ds_DestroyHandle(int32_t kind, int32_t handle)
{
    auto* container = static_cast<Container*>(DsTable_Take(kind, handle));
    delete container;
    return container != nullptr;
}

// Whether the handle was ever issued for the kind: lists and maps destroy a freed one silently.
inline bool Ds_HandleIssued(int32_t kind, int32_t handle)
{
    DsMutexLock lock;
    return handle >= 0 && handle < DsTable_Of(kind).used;
}

inline void Ds_SetReal(RValue& result, double number)
{
    RValueFree(&result);
    result = RValue_Real(number);
}

inline void Ds_SetHandle(RValue& result, int32_t handle)
{
    if (handle >= 0) Ds_SetReal(result, handle);
}

// The result becomes a copy of the stored value with the top byte of its kind word cleared, or
// undefined when there is none.
inline void Ds_SetPlainCopy(RValue& result, const RValue* stored)
{
    const RValue undefined = DsUndefined();
    RValueAssign(&result, stored != nullptr ? stored : &undefined);
    result.kind &= ValueKindMask;
}

inline void Ds_SetBool(RValue& result, bool truth)
{
    RValueFree(&result);
    result = RValue{.real = truth ? 1.0 : 0.0, .flags = 0, .kind = ValueKind_Bool};
}

// The result becomes a copy of the stored value, or stays as it is when there is none.
inline void Ds_SetCopyIfAny(RValue& result, const RValue* stored)
{
    if (stored != nullptr) RValueAssign(&result, stored);
}

// The result takes over a text the container wrote; nothing when it could not be made.
inline void Ds_SetWrittenText(RValue& result, char* text)
{
    if (text != nullptr) RValueSetStringOwned(&result, text, std::strlen(text));
}

// The legacy switch of the stack, queue, list and grid readers: a third argument above 0.
inline bool Ds_LegacyArg(int argc, const RValue* args) { return argc == 3 && ArgInt32(args, 2) > 0; }
