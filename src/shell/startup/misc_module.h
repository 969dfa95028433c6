// The miscellaneous module: events, alarms, debug output, variable reflection, statics, the
// clipboard, the window handles and the call stack, registered in their fixed order in the
// "Misc.." step. Main thread only.
#pragma once

void MiscModule_Register();
