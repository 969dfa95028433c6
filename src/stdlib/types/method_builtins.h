// method, method_get_index, method_get_self, method_call, instanceof and is_instanceof: making
// methods of builtins and scripts, reading a method's index and bound self, calling a method with
// arguments taken from an array range, and naming and testing what an object is. The scripts and
// instances come through stdlib/types/method_targets.h. Main thread only.
#pragma once

// method, method_get_index, method_get_self, method_call.
void Method_RegisterCallBuiltins();
// instanceof, is_instanceof.
void Method_RegisterInstanceOf();
