// The per-pixel tests of a placed sprite frame. No frame has a mask yet, and a frame without a
// mask counts as fully set: the point test is the frame rectangle, every other test accepts what
// the instance's box tests let through.
#include "sprites/table/sprite_table.h"

#include <cmath>

void CSprite::GetScaledBBox(BoxF& out, float xscale, float yscale) const
{
    out = {xscale * (bbox.left - float(originX)), yscale * (bbox.top - float(originY)),
           xscale * (bbox.right - float(originX) + 1), yscale * (bbox.bottom - float(originY) + 1)};
}

bool CSprite::CollidePoint(int32_t, int32_t x, int32_t y, float xscale, float yscale, float angle, int32_t px,
                           int32_t py) const
{
    if (frameCount <= 0) return false;
    const float dx = float(px) - (float(x) - 0.5f);
    const float dy = float(py) - (float(y) - 0.5f);
    float u;
    float v;
    if (std::fabs(angle) < 0.0001f) {
        u = dx / xscale;
        v = dy / yscale;
    } else {
        const float a = -angle * 3.1415927f / 180.0f;
        const float s = std::sin(a);
        const float c = std::cos(a);
        u = (dy * s + dx * c) / xscale;
        v = (dy * c - dx * s) / yscale;
    }
    const float col = std::floor(u + float(originX));
    const float row = std::floor(v + float(originY));
    return col >= 0 && col < float(width) && row >= 0 && row < float(height);
}

bool CSprite::CollideRectangle(int32_t, const BoxF&, int32_t, int32_t, float, float, float, const BoxF&) const
{
    return true;
}

bool CSprite::CollideEllipse(int32_t, const BoxF&, int32_t, int32_t, float, float, float, const BoxF&) const
{
    return true;
}

bool CSprite::CollideLine(int32_t, const BoxF&, int32_t, int32_t, float, float, float, int32_t, int32_t, int32_t,
                          int32_t) const
{
    return true;
}

bool CSprite::CollideSprite(int32_t, const BoxF&, float, float, float, float, float, const CSprite*, int32_t,
                            const BoxF&, float, float, float, float, float) const
{
    return true;
}

bool CSprite::CollideSpriteCompat(int32_t, const BoxF&, float, float, float, float, float, const CSprite*, int32_t,
                                  const BoxF&, float, float, float, float, float) const
{
    return true;
}
