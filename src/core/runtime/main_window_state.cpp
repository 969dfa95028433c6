/*
 * Defines the single window state, which starts with its members' defaults.
 */
#include "core/runtime/main_window_state.h"

MainWindowState MainWindow;
