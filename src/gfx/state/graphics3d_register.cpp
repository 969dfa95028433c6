#include "gfx/state/graphics3d_register.h"

#include "gfx/state/matrix_builtins.h"
#include "shell/datafile/game_header.h"

void Graphics3D_Register()
{
    Matrix_Register();
    if (!NewRuntime) return;
    MatrixStack_Register();
}
