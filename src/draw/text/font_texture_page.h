// The size of the texture pages fonts are drawn into (font_texture_page_size). Main thread only.
#pragma once

#include <cstdint>

extern int32_t FontTexturePageSize;
