#include "shell/startup/restart_decision.h"

#include "core/runtime/startup_settings.h"

void RestartDecision()
{
    if (!Startup.exitFile) return;
    // Built as tokens, never as quoted text, so no character of the path can split it.
    Startup.currentCommandLine = {"-game", *Startup.exitFile};
    Startup.restart = true;
    Startup.exitFile.reset();
}
