// The encoders the debugger's replies share: a value, an instance record and the blocks of
// members, globals, locals, struct members, the running room's instances and the ds counts.
// They read the game and never change it (the instance record recomputes an out-of-date bounding
// box, as reading bbox_left does, and a struct's accessors run their getters).
#pragma once

#include <cstdint>

class CInstance;
class DebugReply;
class KWObjectBase;
struct RValue;
struct VMExec;
class VMBuffer;

// Instance variable ids below it go by id, the others by name; set by the game data reply.
extern int32_t DebugVariableLimit;

// u32 the whole kind word, then by kind: f64 (number, bool), string, the raw u64 (array, pointer,
// int64, ref), u64 address and s32 object kind (object), s32 (int32), else nothing.
void Debug_WriteValue(DebugReply& out, const RValue& value);
void Debug_WriteInstance(DebugReply& out, CInstance* instance);
// u32 count, then per member of the global object that is set and no null object, no method or
// container, and no builtin: s32 id minus 100000, value.
void Debug_WriteGlobals(DebugReply& out);
// The locals of a run's current level: u32 count, then per set local: s32 variable id, value
// (u32 0 for code that keeps none). A level that has not needed its locals object yet is read
// from its slot cells, as the object would list them, without making it: the view may be served
// from another thread.
void Debug_WriteLocals(DebugReply& out, const VMExec* run);
// The same for a level of a run that called the current one: its locals object, else its slot
// cells of `code`'s bytecode.
void Debug_WriteLevelLocals(DebugReply& out, const KWObjectBase* locals, const RValue* slotCells, const VMBuffer* code);
// u32 count, then per member with a set value over the struct and its prototypes (the root
// prototype and method prototypes left out): its name, its value as a read through the struct
// gives it (an accessor answers through its getter).
void Debug_WriteStruct(DebugReply& out, KWObjectBase* object);
// u32 count, then per instance of the running room's active list: u32 id, u32 object index.
void Debug_WriteInstanceList(DebugReply& out);
// u32 the used slots of the list, stack, map, queue, priority and grid tables.
void Debug_WriteDsCounts(DebugReply& out);
// self or other as the game-state block sends it: u32 the id of an instance, else u32 0xFFFFFFFF
// and the object as a value (unset for none).
void Debug_WriteSelf(DebugReply& out, KWObjectBase* object);
// A value as a number for the instance record: numbers, integers, bools and refs; 0 otherwise.
double Debug_NumberOf(const RValue& value);
