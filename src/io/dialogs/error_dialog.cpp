#include "io/dialogs/error_dialog.h"

void ErrorDialog_Show(const char*) {}
