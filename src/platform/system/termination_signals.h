// The signals that ask the process to end (SIGTERM, SIGINT, and SIGHUP when the terminal that
// started the game goes away), taken by the runner itself for the
// whole life of the process: a signal only raises a flag, which the window layer's message queue
// turns into a close of the window (platform/window/window.h). Left to SDL, they would be caught
// only while its event system is up and would end the process outright before it starts. The
// flag is the only thing the handler touches.
#pragma once

// Installs the handler for the three signals and unblocks them on the calling thread (the threads it
// starts later inherit that); calling it again changes nothing. False when a signal could not be
// taken. SIGPIPE is ignored from then on: a write to a connection whose other end is gone (the
// display server's, which Xlib writes to) fails with EPIPE, which its caller answers, instead of
// ending the process unheard. Child processes start with SIGPIPE's default again
// (platform/system/child_process.h).
bool TerminationSignals_Take();

// True when a signal came since the last call that answered true; several count as one.
bool TerminationSignals_Consume();
