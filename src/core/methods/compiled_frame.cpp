/*
 * Saves and restores the script state around a native try, and builds and frees the argument block
 * of a compiled script. A pack is one allocation with the pointers in front and the values behind
 * them, so one free ends both.
 */
#include "core/methods/compiled_frame.h"

#include "core/builtins/builtin_arguments.h"
#include "core/gc/garbage_collector.h"
#include "core/memory/memory_manager.h"

#include <algorithm>

ScriptStateAtTry::ScriptStateAtTry()
    : head(StackTraceHead), arrayOwner(CurrentArrayOwner), builtinName(CurrentBuiltinName), ownerDepth(GcOwnerDepth())
{
}

void ScriptStateAtTry::Restore() const
{
    StackTraceHead = head;
    CurrentArrayOwner = arrayOwner;
    CurrentBuiltinName = builtinName;
    GcOwnerCutBack(ownerDepth);
    Exception_EndPending();
}

ScriptArgs::~ScriptArgs() { ScriptArgs_Free(this); }

void ScriptArgs_Init(ScriptArgs* pack, int32_t argc, RValue** argv)
{
    // A negative argc counts as none. With argc 1 there are two slots: a copy and an undefined.
    argc = std::max(argc, 0);
    const int32_t slots = std::max(argc, 2);
    pack->count = slots;
    pack->pointers = static_cast<RValue**>(MM_Alloc((sizeof(RValue*) + sizeof(RValue)) * uint64_t(slots), true));
    RValue* values = reinterpret_cast<RValue*>(pack->pointers + slots);
    // Each slot becomes a valid undefined before the copying starts, so ScriptArgs_Free can
    // release any of them.
    for (int32_t i = 0; i < slots; ++i) {
        pack->pointers[i] = &values[i];
        values[i].i64 = 0;
        values[i].flags = 0;
        values[i].kind = ValueKind_Undefined;
    }
    for (int32_t i = 0; i < argc; ++i) RValueSet(&values[i], argv[i]);
}

void ScriptArgs_Free(ScriptArgs* pack)
{
    if (pack->pointers == nullptr) return;
    for (int32_t i = 0; i < pack->count; ++i) {
        RValueFree(pack->pointers[i]);
        pack->pointers[i]->kind = ValueKind_Undefined;
    }
    MemoryManager_Free(pack->pointers);
    pack->pointers = nullptr;
    pack->count = 0;
}
