// The builtins over extension packages and native functions: whether a package exists and its
// options, and native functions of a library beside the program defined, called and freed by
// name at run time. Main thread only.
#pragma once

#include "core/builtins/builtin_function_table.h"

// extension_exists, extension_get_option_count, extension_get_option_names,
// extension_get_options (package name) and extension_get_option_value (package, option): an
// unknown package answers undefined (extension_exists false); another number of arguments is
// reported.
void F_ExtensionExists(RValue& result, KWObjectBase* self, KWObjectBase* other, int argc, RValue* args);
void F_ExtensionGetOptionCount(RValue& result, KWObjectBase* self, KWObjectBase* other, int argc, RValue* args);
void F_ExtensionGetOptionNames(RValue& result, KWObjectBase* self, KWObjectBase* other, int argc, RValue* args);
void F_ExtensionGetOptions(RValue& result, KWObjectBase* self, KWObjectBase* other, int argc, RValue* args);
void F_ExtensionGetOptionValue(RValue& result, KWObjectBase* self, KWObjectBase* other, int argc, RValue* args);

// external_define (library, function, calling convention, result type, argument count, one type
// per argument; type 1 a string, any other a number): the function's id, or -1 after a report.
// At most 16 arguments, and strings only with 4 or fewer. The calling convention means nothing
// on this platform.
void F_ExternalDefine(RValue& result, KWObjectBase* self, KWObjectBase* other, int argc, RValue* args);
// external_call (id, arguments...): the native function's result; -1 for a negative id.
void F_ExternalCall(RValue& result, KWObjectBase* self, KWObjectBase* other, int argc, RValue* args);
// external_free (library): unloads the library; the functions defined from it answer 0 after.
void F_ExternalFree(RValue& result, KWObjectBase* self, KWObjectBase* other, int argc, RValue* args);
