// The debugger link: what the runtime core needs of it. Main thread only.
#pragma once

class CInstance;

// The placeholder instance the debugger link evaluates expressions on, made on first use.
extern CInstance* DebuggerInstance;
