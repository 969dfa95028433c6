// The message pump of the main thread. The window layer installs it as the precise sleep's pump
// while the main window exists; window procedures run only inside it.
#pragma once

// Takes every queued message and dispatches it; the quit message ends the main loop (running
// cleared, quit seen set). Does nothing off the main thread.
void PumpMessages();
