// Box-filter halving of RGBA pixels for the texture scale; rows are written top first, so the
// destination may overlay a source at least twice its size.
#include "gfx/textures/image_decode.h"

#include <cstddef>

void GR_Image_HalveRGBA(int32_t dw, int32_t dh, uint8_t* dst, int32_t sw, int32_t sh, const uint8_t* src)
{
    if (dw <= 0 || dh <= 0 || sw <= 0 || sh <= 0) {
        return;
    }
    int64_t stepX = int64_t{sw} * 65536 / dw;
    int64_t stepY = int64_t{sh} * 65536 / dh;
    for (int32_t j = 0; j < dh; ++j) {
        int64_t r0 = (j * stepY) >> 16;
        int64_t r1 = r0 + 1 < sh ? r0 + 1 : r0;
        for (int32_t i = 0; i < dw; ++i) {
            int64_t c0 = (i * stepX) >> 16;
            int64_t c1 = c0 + 1 < sw ? c0 + 1 : c0;
            const uint8_t* taps[4] = {src + (r0 * sw + c0) * 4, src + (r0 * sw + c1) * 4, src + (r1 * sw + c0) * 4,
                src + (r1 * sw + c1) * 4};
            uint8_t* out = dst + (size_t(j) * size_t(dw) + size_t(i)) * 4;
            for (int ch = 0; ch < 4; ++ch) {
                out[ch] = static_cast<uint8_t>((taps[0][ch] + taps[1][ch] + taps[2][ch] + taps[3][ch]) / 4);
            }
        }
    }
}
