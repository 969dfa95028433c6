// Registration of the 3D module's builtins ("3D.."), called once by the builtin registration at
// start-up after the game header is read. The matrix builtins always exist; the matrix-stack
// and light builtins only with the new runtime.
#pragma once

void Graphics3D_Register();
