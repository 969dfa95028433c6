/*
 * Holds the program's single table, whose null entries pointer means bytecode runs.
 */
#include "core/link_functions.h"

LinkFunctionTable LinkFunctions;
