// The life of one run of the game around the main loop: early initialisation (tables that need no
// game data), main initialisation (the data file, the builtins, the window and graphics device,
// the chunks, the game's preparation), one pass of the loop, the end of the game and shutdown,
// handed to RunnerMain as StartupPhases. Main thread only. Runner_Shutdown frees users before what
// they use, and stops every thread that reads the game data image before the image is freed.
#pragma once

#include "shell/startup/runner_main.h"

// False only when a script exception could not be handled (the handler ends the process first).
bool Runner_EarlyInit();
// A failure is reported on the consoles, sets exit code 1 and leaves the running flag clear, so
// the main loop is never entered.
void Runner_MainInit();
// One frame, then every queued window message.
void MainLoopPass();
void CloseGameInput();
void Runner_Shutdown();
void ResetRunState();
// Every thread of the runner but the collector's: the video's decoder, the debugger's dialog
// thread, the WebSocket clients', the job workers, the audio engine's and the HTTP requests'. Both
// ways out stop them with this one list: Runner_Shutdown first of all, and a fatal error's way out
// (FatalExit, installed by Runner_EarlyInit) before the process ends.
void StopRunnerThreads();

extern const RunnerPhases StartupPhases;
