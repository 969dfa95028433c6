/*
 * Holds the page side that GlyphCachePageSize starts from before clamping and halving it.
 */
#include "draw/text/font_texture_page.h"

int32_t FontTexturePageSize = 1024;
