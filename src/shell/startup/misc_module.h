// The miscellaneous module: events, native functions, the window handles, debug output, the call
// stack, alarms, variable reflection, statics, the collector, the clipboard, dates, the game speed
// and extension options, registered in their fixed order in the "Misc.." step. Native functions
// are left out on the Steam platform and the collector's builtins under the older runtime. Main
// thread only.
#pragma once

void MiscModule_Register();
