#include "draw/shapes/primitives.h"

#include "gfx/batch/render_target_clear.h"
#include "gfx/batch/vertex_builder.h"

void GR_Draw_Clear(uint32_t colour)
{
    // What was batched before the clear belongs under it, not over it.
    VertexBuilder_Flush();
    GR_Clear(colour, 1.0f, 0, ClearFlag_Colour | ClearFlag_DepthStencil);
}
