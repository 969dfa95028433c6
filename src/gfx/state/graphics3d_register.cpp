#include "gfx/state/graphics3d_register.h"

#include "core/data_image/game_header.h"
#include "gfx/state/light_builtins.h"
#include "gfx/state/matrix_builtins.h"

void Graphics3D_Register()
{
    Matrix_Register();
    if (!NewRuntime) return;
    MatrixStack_Register();
    Light_Register();
}
