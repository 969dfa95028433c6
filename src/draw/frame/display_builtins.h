// The display_* and window_* builtins of the "Graphic.." module.
#pragma once

void DisplayBuiltins_Register();
