// method_get_self, method_call and instanceof: reading a method's bound self, calling a method
// with arguments taken from an array range, and naming what an object is. Main thread only.
#pragma once

// method_get_self, method_call.
void Method_RegisterCallBuiltins();
// instanceof.
void Method_RegisterInstanceOf();
