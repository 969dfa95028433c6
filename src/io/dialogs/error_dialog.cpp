#include "core/errors/error_dialog.h"

void ErrorDialog_Show(const char*) {}
