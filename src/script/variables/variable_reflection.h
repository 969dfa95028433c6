// The builtins that reach variables by name at run time: test, read, write, list and remove the
// members of a struct or an instance, read and write globals by name, and get or replace a
// struct's static struct. The instance and struct forms of each operation are one function, which
// the miscellaneous module registers under both names. A target is an object value, or an
// instance id or object index (its first instance). Main thread only.
#pragma once

#include "core/builtins/builtin_function_table.h"

// variable_instance_exists, variable_struct_exists: (target, name) -> bool. An id tests every
// active instance it names.
void F_VariableExists(RValue& result, KWObjectBase* self, KWObjectBase* other, int argc, RValue* args);
// variable_instance_get, variable_struct_get: (target, name) -> the value, undefined when unset.
void F_VariableGet(RValue& result, KWObjectBase* self, KWObjectBase* other, int argc, RValue* args);
// variable_instance_set, variable_struct_set: (target, name, value); a name starting "@@" is
// reported.
void F_VariableSet(RValue& result, KWObjectBase* self, KWObjectBase* other, int argc, RValue* args);
// variable_struct_set_pre: answers the new value; variable_struct_set_post: the value before.
void F_VariableStructSetPre(RValue& result, KWObjectBase* self, KWObjectBase* other, int argc, RValue* args);
void F_VariableStructSetPost(RValue& result, KWObjectBase* self, KWObjectBase* other, int argc, RValue* args);
// variable_instance_get_names, variable_struct_get_names: an array of the target's own member
// names; builtin variables such as x are never listed.
void F_VariableGetNames(RValue& result, KWObjectBase* self, KWObjectBase* other, int argc, RValue* args);
// variable_instance_names_count, variable_struct_names_count: the own member count; -1 without
// a target.
void F_VariableNamesCount(RValue& result, KWObjectBase* self, KWObjectBase* other, int argc, RValue* args);
// variable_struct_remove: (target, name); a missing member changes nothing.
void F_VariableStructRemove(RValue& result, KWObjectBase* self, KWObjectBase* other, int argc, RValue* args);
// variable_global_exists, variable_global_get, variable_global_set: globals and global builtin
// variables by name; instance builtins read as undefined and ignore writes.
void F_VariableGlobalExists(RValue& result, KWObjectBase* self, KWObjectBase* other, int argc, RValue* args);
void F_VariableGlobalGet(RValue& result, KWObjectBase* self, KWObjectBase* other, int argc, RValue* args);
void F_VariableGlobalSet(RValue& result, KWObjectBase* self, KWObjectBase* other, int argc, RValue* args);
// static_get: a struct's prototype, or the static struct of a function index; undefined for none.
void F_StaticGet(RValue& result, KWObjectBase* self, KWObjectBase* other, int argc, RValue* args);
// static_set: (struct, static struct) makes the second the first's prototype. A link that would
// close a loop (the second's chain reaching the first) is reported and changes nothing, since
// member lookups follow the chain to its end.
void F_StaticSet(RValue& result, KWObjectBase* self, KWObjectBase* other, int argc, RValue* args);
