/*
 * Answers each font lookup as a miss, whatever index or name comes in.
 */
#include "draw/text/font_names.h"

bool Font_IndexValid(int32_t) { return false; }

int32_t Font_FindByName(const char*) { return -1; }

const char* Font_GetName(int32_t) { return nullptr; }
