/*
 * Answers every index with one string literal, so the pointer stays valid.
 */
#include "shell/object_names.h"

const char* Object_GetName(int32_t) { return "<undefined>"; }
