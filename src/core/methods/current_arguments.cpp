/*
 * Defines the single shared argument record, empty at start-up.
 */
#include "core/methods/current_arguments.h"

CurrentArgumentArray CurrentArguments;
