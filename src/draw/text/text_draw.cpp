#include "draw/text/text_draw.h"

void GR_Text_Draw(float, float, const char*, int32_t, int32_t) {}

float GR_Text_Width(const char*, int32_t, int32_t) { return 0; }
