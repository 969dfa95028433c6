// Text drawn with the current font and colour. Until fonts draw, nothing is drawn and every text
// measures 0. Main thread only.
#pragma once

#include <cstdint>

// -1 for the default line separation and for no wrapping width.
void GR_Text_Draw(float x, float y, const char* text, int32_t separation, int32_t width);
float GR_Text_Width(const char* text, int32_t separation, int32_t width);
