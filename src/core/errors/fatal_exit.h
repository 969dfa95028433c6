// The one way out of the process after a fatal error (an exception no script caught, a stack
// overflow): the threads that read the runner's state stop first, as at a normal game end, and
// only then does exit run the static destructors that free what they read. The shell hands down
// the stop of its threads (video, debugger, WebSocket, job workers, audio, HTTP) at start-up; the
// collector's thread is this layer's own. Main thread only.
#pragma once

using FatalExitThreadStop = void (*)();

// Installs the stop of the runner's threads; null leaves only the collector's to stop.
void FatalExit_SetThreadStop(FatalExitThreadStop stop);

// Stops the runner's threads and the collector's, then ends the process with `code`. A second
// fatal error met while the threads stop ends the process at once with the same code.
[[noreturn]] void FatalExit(int code);
