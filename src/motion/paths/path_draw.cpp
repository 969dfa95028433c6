#include "motion/paths/path_draw.h"

#include "draw/shapes/path_drawing.h"
#include "gfx/batch/vertex_builder.h"
#include "gfx/device/graphics_device.h"
#include "gfx/state/draw_state.h"
#include "motion/paths/path_table.h"

#include <algorithm>
#include <cmath>

namespace {

// The batch takes at most this many vertices in one reservation.
constexpr int64_t MaxStripVertices = 16384;
// Keeps a path of absurd length (coordinates near the float limit) from drawing for ever.
constexpr int64_t MaxPathVertices = int64_t(1) << 24;

}  // namespace

// A path needing more vertices than one reservation holds is drawn as consecutive strips, each
// starting at the previous strip's last vertex.
void Path_Draw(const CPath& path, float x, float y, bool absolute)
{
    const PathPoint start = path.GetPosition(0);
    const float offsetX = absolute ? x : x - start.x;
    const float offsetY = absolute ? y : y - start.y;
    const double wanted = std::nearbyint(double(path.GetLength()) / 4);
    if (!(wanted >= 1)) return;  // a NaN length draws nothing too
    int64_t count = int64_t(std::min(wanted, double(MaxPathVertices)));
    const float step = 1.0f / float(count);
    if (path.GetClosed()) ++count;
    float fraction = 0;
    ColourVertex last{};
    for (int64_t drawn = 0; drawn < count;) {
        const bool continues = drawn > 0;
        const int64_t fresh = std::min(count - drawn, MaxStripVertices - (continues ? 1 : 0));
        auto* out = static_cast<ColourVertex*>(VertexBuilder_Alloc(PrimitiveKind_LineStrip, GR_WhiteTexture,
                                                                   VertexFormat_Colour, int32_t(fresh + (continues ? 1 : 0))));
        if (out == nullptr) return;
        if (continues) *out++ = last;
        for (int64_t k = 0; k < fresh; ++k) {
            const PathPoint at = path.GetPosition(fraction);
            last = {at.x + offsetX, at.y + offsetY, GR_DrawDepth, GR_DrawColour};
            *out++ = last;
            fraction += step;
        }
        drawn += fresh;
    }
}

bool Path_DrawIndex(int32_t index, float x, float y, bool absolute)
{
    const CPath* path = Path_Get(index);
    if (path == nullptr) return false;
    // draw_path draws an absolute path at its own coordinates.
    Path_Draw(*path, absolute ? 0 : x, absolute ? 0 : y, absolute);
    return true;
}
