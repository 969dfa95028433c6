/*
 * Empties the vertex batcher when a script asks, with the texture variant flushing the textures as
 * well, and enters the module's builtins in the function table.
 */
#include "gfx/state/graphics3d_register.h"

#include "core/builtins/builtin_function_table.h"
#include "core/consoles/debug_messages.h"
#include "core/data_image/game_header.h"
#include "gfx/batch/vertex_builder.h"
#include "gfx/state/builtin_values.h"
#include "gfx/state/draw_state.h"
#include "gfx/state/gpu_state_builtins.h"
#include "gfx/state/light_builtins.h"
#include "gfx/state/matrix_builtins.h"
#include "gfx/textures/d3d_texture.h"

namespace {

constexpr int32_t DebugMessage_TexturesFlushed = 4;

void F_DrawFlush(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue*)
{
    BuiltinResult_Real(result, 0.0);
    VertexBuilder_Flush();
}

// Render targets are marked to stay on flush, so surfaces keep their pixels.
void F_DrawTextureFlush(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue*)
{
    BuiltinResult_Real(result, 0.0);
    // Batched draws go out first, as they may still refer to textures that the next call flushes.
    VertexBuilder_Flush();
    GR_Texture_FlushAll(false);
    if (NewRuntime && !LoadedGameHeader.debuggingDisabled)
        DebugQueueMessage(DebugMessage_TexturesFlushed, "Flushed all textures");
}

}  // namespace

void Graphics3D_Register()
{
    Matrix_Register();
    Builtin_Register("draw_texture_flush", F_DrawTextureFlush, 0);
    Builtin_Register("draw_flush", F_DrawFlush, 0);
    // With the old runtime the function ends here, so the draw colour and alpha keep whatever
    // values they already had.
    if (!NewRuntime) return;
    GR_DrawColour = 0xFFFFFFFFu;
    GR_DrawAlpha = 255;
    MatrixStack_Register();
    GpuState_Register();
    Light_Register();
}
