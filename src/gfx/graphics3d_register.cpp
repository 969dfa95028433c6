/*
 * Registers the matrix builtins, and the matrix stack's only under NewRuntime.
 */
#include "gfx/graphics3d_register.h"

#include "gfx/matrix_builtins.h"
#include "shell/game_header.h"

void Graphics3D_Register()
{
    Matrix_Register();
    if (!NewRuntime) return;
    MatrixStack_Register();
}
