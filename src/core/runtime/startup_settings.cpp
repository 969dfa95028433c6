#include "core/runtime/startup_settings.h"

StartupSettings Startup;
