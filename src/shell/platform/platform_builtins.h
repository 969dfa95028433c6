// The platform module's builtins that ask about the machine, its devices and its display, and
// open URLs: registered at the head of the "Kiwa.." step, in their fixed order. Main thread only.
#pragma once

void PlatformBuiltins_Register();
