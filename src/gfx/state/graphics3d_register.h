// Registration of the 3D module's builtins ("3D.."), called once by the builtin registration at
// start-up after the game header is read, and the module's own draw_flush and draw_texture_flush.
// The matrix builtins and the flushes always exist; the matrix-stack, gpu_* and light builtins
// only with the new runtime, which also starts the draw colour as opaque white.
#pragma once

void Graphics3D_Register();
